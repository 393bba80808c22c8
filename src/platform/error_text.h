// The text for an error number, the same on both systems: Windows' C library knows only the
// classic numbers and says "Unknown error" for a time-out, so a user there would read that.
#pragma once

#include <string>

namespace tessaly::platform {

std::string ErrorText(int error);

}  // namespace tessaly::platform
