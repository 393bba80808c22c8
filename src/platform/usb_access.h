// What the system says about USB access, read without the USB library, for `tessaly-cli doctor`:
// the devices the kernel lists, a device node's owner, mode and age, the udev rule files that
// name a device, the processes that hold a node open, and (Windows) the system folder's copy of
// the USB library. Everything here only reads; nothing changes the system.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaly::platform {

// When set and not empty, the folders (separated by ':') read for udev rules instead of udev's
// own; tests point it at a folder of their own.
inline constexpr const char* kUdevRulesVariable = "TESSALY_UDEV_RULES";
// When set and not empty, the folder read instead of /proc; tests point it at a small tree.
inline constexpr const char* kProcRootVariable = "TESSALY_PROC";

// A USB device as the kernel lists it (sysfs; the root of TESSALY_SYSFS when set).
struct KernelUsbDevice {
    int bus = 0;
    int device = 0;
    std::string port;  // "1-3.2"
    uint16_t vendor = 0;
    uint16_t product = 0;
};

// False where the system has no such list to read (Windows): the USB library's list is all.
bool KernelUsbListKnown();
std::vector<KernelUsbDevice> KernelUsbDevices();

// A device's node (/dev/bus/usb/BBB/DDD) as this user meets it. Empty path where devices have
// no node (Windows).
struct UsbNode {
    std::string path;
    bool exists = false;
    bool writable = false;  // this user may open it for reading and writing
    std::string owner;      // "root:plugdev"
    std::string mode;       // "rw-rw-r--"
    bool aclNamesUser = false;  // an access list entry names this user
    int64_t changed = 0;    // when udev last set it up (status change time, seconds)
};
UsbNode UsbNodeOf(int bus, int device);

// The folders udev reads rules from, in its order (or TESSALY_UDEV_RULES's); empty on Windows.
std::vector<std::string> UdevRuleFolders();

struct RuleFile {
    std::string path;
    int64_t modified = 0;  // seconds
};
// The rule files in those folders that name both the vendor and the product number (hex, any
// case), as "03eb" and "6124".
std::vector<RuleFile> UsbRuleFiles(uint16_t vendor, uint16_t product);

// Processes that have `node` open (from /proc, or TESSALY_PROC's tree), this one left out;
// empty where that cannot be told.
struct NodeHolder {
    int pid = 0;
    std::string name;  // the program's name as the system gives it
};
std::vector<NodeHolder> ProcessesHolding(const std::string& node);

// Windows: the path of the USB library in the system folder, which the program loads, and
// whether it is there. Empty path elsewhere.
struct SystemUsbLibrary {
    std::string path;
    bool present = false;
};
SystemUsbLibrary SystemFolderUsbLibrary();

// What grants access to the splicer here, said after a permission failure: on Linux the
// package's udev rule; empty on Windows, where the driver decides.
std::string UsbAccessHint();
// The command that installs the USB library.
std::string UsbLibraryInstallFix();
// The command that removes a folder (and what is in it); `administrator`: as the
// administrator, for a folder of another user's.
std::string RemoveFolderCommand(const std::string& folder, bool administrator);

}  // namespace tessaly::platform
