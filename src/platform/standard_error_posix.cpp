#include "platform/standard_error.h"

#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <streambuf>

#include "platform/interrupt.h"

namespace tessaly::platform {
namespace {

// How often a write that waits for room looks whether a stop has come meanwhile.
constexpr int kWaitSliceMs = 50;

// std::cerr's bytes, each insertion one WriteStandardError: no buffer, so threads share it safely.
class StandardErrorBuffer final : public std::streambuf {
protected:
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        WriteStandardError(std::string_view(text, static_cast<size_t>(count)));
        return count;
    }
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char one = traits_type::to_char_type(c);
        WriteStandardError(std::string_view(&one, 1));
        return c;
    }
};

}  // namespace

void WriteStandardError(std::string_view text) {
    // A pipe nobody reads would block a plain write for good, and a stop signal only interrupts
    // the thread it lands on: the write waits for room in slices, and gives up once a stop has
    // come and there is no room left. A piece of at most PIPE_BUF bytes never blocks once poll
    // has found room for it, and a line that short is never torn by another thread's.
    for (size_t done = 0; done < text.size();) {
        pollfd stream{STDERR_FILENO, POLLOUT, 0};
        const bool stopping = StopRequestArrived();
        const int ready = ::poll(&stream, 1, stopping ? 0 : kWaitSliceMs);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) {
            if (stopping) break;
            continue;
        }
        const size_t piece = std::min<size_t>(text.size() - done, PIPE_BUF);
        const ssize_t n = ::write(STDERR_FILENO, text.data() + done, piece);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
}

void RouteErrorStream() {
    // Never destroyed: the C++ library flushes std::cerr after every static object has gone.
    static StandardErrorBuffer* const buffer = new StandardErrorBuffer();
    std::cerr.rdbuf(buffer);
}

}  // namespace tessaly::platform
