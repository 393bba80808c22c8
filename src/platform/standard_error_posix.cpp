#include "standard_error.h"

#include <errno.h>
#include <unistd.h>

namespace tessaly::platform {

void WriteStandardError(std::string_view text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

}  // namespace tessaly::platform
