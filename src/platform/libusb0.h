// The libusb 0.1 C API's records (bus, device, descriptors) as the system's library lays them
// out, and the name the library is loaded by. Linux takes them from libusb's own <usb.h>;
// Windows has no such header, and its libusb0.dll packs every record to one byte and gives
// names a longer buffer, so its layout is written out in libusb0_windows.h. The link reads the
// records and the virtual splicer builds them, both through this header only.
#pragma once

#if defined(_WIN32)
#include "platform/libusb0_windows.h"
#else
#include <usb.h>
#endif

namespace tessaly::platform {

// The file the USB library is loaded from when nothing else is named: a soname the dynamic
// loader resolves on Linux, a DLL the Windows search order finds (beside the .exe first).
// Whether the library exports its bus list's head as the variable usb_busses as well.
#if defined(_WIN32)
inline constexpr const char* kUsbLibraryFile = "libusb0.dll";
inline constexpr bool kUsbLibraryExportsBusList = false;
#else
inline constexpr const char* kUsbLibraryFile = "libusb-0.1.so.4";
inline constexpr bool kUsbLibraryExportsBusList = true;
#endif

}  // namespace tessaly::platform
