// Writing to the standard error stream below the C library's buffers.
#pragma once

#include <string_view>

namespace tessaly::platform {

// Writes `text` with as few system calls as the stream takes (one, in practice), so that lines
// written this way by several threads never interleave; bytes as given, no line-end
// translation. Errors are ignored: there is nowhere left to report them.
void WriteStandardError(std::string_view text);

}  // namespace tessaly::platform
