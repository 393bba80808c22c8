// The text for an error number, the same on both systems: Windows' C library knows only the
// classic numbers and says "Unknown error" for a time-out, so a user there would read that.
#pragma once

#include <string>

namespace tessaly::platform {

// Not an errno value: the name is one Windows keeps for a device (files.h, IsDeviceName).
// Only Windows meets it.
inline constexpr int kErrorDeviceName = 0x7E51;

std::string ErrorText(int error);

}  // namespace tessaly::platform
