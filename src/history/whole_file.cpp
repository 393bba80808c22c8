// The temporary-name-then-rename save.
#include "whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace tessaly::history {
namespace {

int WriteAll(int fd, std::span<const uint8_t> bytes) {
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return ENOSPC;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

// A name in the target's folder that no other file has, created exclusively. Hidden, and with
// the target's name in it, so that a file left by a crash says what it was for.
int CreateTemporary(const std::string& path, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[40];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.part", static_cast<long>(::getpid()), counter++);
        temporary = folder + "." + name + suffix;
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

int WriteWholeFile(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts) {
    if (path.empty() || path.back() == '/') return EISDIR;
    std::string temporary;
    const int fd = CreateTemporary(path, temporary);
    if (fd < 0) return errno;
    int error = 0;
    for (std::span<const uint8_t> part : parts) {
        if ((error = WriteAll(fd, part)) != 0) break;
    }
    // A customer's record must survive a power cut right after it was reported saved.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temporary.c_str());
    return error;
}

}  // namespace tessaly::history
