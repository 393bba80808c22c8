// Loading the USB library: production takes the functions of the table (usb_functions.h) from
// the system's library at run time, by name (libusb-0.1.so.4 on Linux, libusb0.dll on Windows),
// so that any other implementation of the same C API found first (on LD_LIBRARY_PATH, or named
// by TESSALY_USB_LIBRARY) stands in for it (the virtual splicer does); tests fill the table
// directly.
#pragma once

#include "link/usb_functions.h"

#include <string>

namespace tessaly {

inline constexpr const char* kUsbLibrarySoname = platform::kUsbLibraryFile;
// When set and not empty, names the library file to load instead of the soname (a path, or a
// name the dynamic loader searches for).
inline constexpr const char* kUsbLibraryVariable = "TESSALY_USB_LIBRARY";

// What the user is told, by the window and by tessaly-cli, when the library cannot be loaded.
inline constexpr const char* kNoUsbLibraryText = "Connect the Fusion Splicer first!";

// Loads the USB library once per process and returns its table, or null when the library or
// one of its functions is missing; `error` then says which. Later calls return the same table.
// When a trace was asked for (usb_trace.h), the table records every call.
const UsbApi* LoadUsbLibrary(std::string* error);

// What LoadUsbLibrary loaded (all empty before it has, or when it failed): the name asked for,
// the file that came (links resolved), the version that file carries, and whether it is the
// virtual splicer's drop-in, which exports tessaly_vsplicer beside the libusb names.
struct UsbLibraryFacts {
    std::string asked;
    std::string file;
    std::string version;
    bool virtualSplicer = false;
};
UsbLibraryFacts LoadedUsbLibrary();

}  // namespace tessaly
