// Where a USB device is plugged in: its port path ("1-3.2": the bus, then the port at each hub
// from the root hub down), the name Linux's sysfs and `lsusb -t` give it. Unlike the device
// number, it stays the same when the device is plugged in again at the same place. libusb 0.1
// has no call for it, so it is read from the system by the bus and device number.
#pragma once

#include <string>
#include <vector>

namespace tessaly::platform {

// The root of the sysfs tree the lookup reads ("/sys" when unset or empty). Only the virtual
// splicer's drop-in library sets it, to the small tree it keeps of its own devices.
inline constexpr const char* kSysfsRootVariable = "TESSALY_SYSFS";

// False where the system does not tell port paths (Windows).
bool UsbPortPathsKnown();

struct UsbPort {
    int bus = 0;     // as libusb's bus folder names it, from 1
    int device = 0;  // the device number on that bus
    std::string path;
};

// Every USB device the system lists with its port path, in no particular order; empty where
// port paths are not known. One pass over the system's list: look several devices up at once.
std::vector<UsbPort> UsbPorts();

}  // namespace tessaly::platform
