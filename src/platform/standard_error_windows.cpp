#include "platform/standard_error.h"

#include <windows.h>

#include <algorithm>
#include <climits>

namespace tessaly::platform {

void WriteStandardError(std::string_view text) {
    const HANDLE stream = GetStdHandle(STD_ERROR_HANDLE);
    if (stream == nullptr || stream == INVALID_HANDLE_VALUE) return;  // no console, no redirection
    for (size_t done = 0; done < text.size();) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, INT_MAX));
        DWORD n = 0;
        if (!WriteFile(stream, text.data() + done, chunk, &n, nullptr) || n == 0) break;
        done += n;
    }
}

// A console or pipe write here is not ended by Ctrl-C, which Windows delivers on a thread of
// its own; the C library's stream is kept.
void RouteErrorStream() {}

}  // namespace tessaly::platform
