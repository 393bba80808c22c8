// What each in-process usbfs test program does first: restart itself under the umockdev
// preload (its device nodes exist only there), and have the link load the system's
// libusb-0.1.so.4 rather than look for one. False, with the reason on stderr, when it cannot.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "link/usb_api.h"
#include "vsplicer/usbfs_bed.h"

namespace tessaly::testing {

inline bool UseSystemLibusb(char** argv) {
    std::string error;
    if (!vsplicer::RelaunchPreloaded(argv, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    setenv(kUsbLibraryVariable, TESSALY_SYSTEM_LIBUSB, 1);
    return true;
}

}  // namespace tessaly::testing
