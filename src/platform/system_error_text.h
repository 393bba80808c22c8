// The system's own text for a Windows error code (GetLastError), UTF-8, without the final
// full stop and line end FormatMessage adds. Windows side only, like wide_text.h.
#pragma once

#include <string>

namespace tessaly::platform {

std::string SystemErrorText(unsigned long code);

}  // namespace tessaly::platform
