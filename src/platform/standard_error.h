// Writing to the standard error stream below the C library's buffers.
#pragma once

#include <string_view>

namespace tessaly::platform {

// Writes `text` with as few system calls as the stream takes (one, in practice), so that lines
// written this way by several threads never interleave; bytes as given, no line-end
// translation. Errors are ignored: there is nowhere left to report them. On Linux a stream that
// takes no more (a full pipe nobody reads) is waited for only until a stop request comes
// (StopRequestArrived): then what does not fit is dropped, so the stop is never held up.
void WriteStandardError(std::string_view text);

// Sends what the program writes to std::cerr through WriteStandardError (Linux; on Windows
// std::cerr stays as the C library has it).
void RouteErrorStream();

}  // namespace tessaly::platform
