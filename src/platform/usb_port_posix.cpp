// Port paths from sysfs: each device is a folder /sys/bus/usb/devices/<port path> whose files
// busnum and devnum hold its bus and device number. Interfaces ("1-2:1.0") and root hubs
// ("usb1") sit beside them and are passed over.
#include "platform/usb_port.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tessaly::platform {
namespace {

// A small decimal number from a sysfs attribute file; -1 when it cannot be read.
int ReadNumber(const std::string& file) {
    std::FILE* f = std::fopen(file.c_str(), "r");
    if (f == nullptr) return -1;
    int value = -1;
    if (std::fscanf(f, "%d", &value) != 1) value = -1;
    std::fclose(f);
    return value;
}

}  // namespace

bool UsbPortPathsKnown() { return true; }

std::vector<UsbPort> UsbPorts() {
    const char* root = std::getenv(kSysfsRootVariable);
    const std::string folder = std::string(root != nullptr && *root != '\0' ? root : "/sys") + "/bus/usb/devices";
    std::vector<UsbPort> ports;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return ports;
    while (const struct dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        // A device's name starts with its bus number and holds a '-' but no ':'.
        if (name[0] < '1' || name[0] > '9' || std::strchr(name, '-') == nullptr || std::strchr(name, ':') != nullptr)
            continue;
        const std::string at = folder + "/" + name;
        const int bus = ReadNumber(at + "/busnum");
        const int device = ReadNumber(at + "/devnum");
        if (bus > 0 && device > 0) ports.push_back({bus, device, name});
    }
    closedir(dir);
    return ports;
}

}  // namespace tessaly::platform
