// The temporary-name-then-rename save, and the cases where a name is not simply replaced.
#include "whole_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace tessaly::history {
namespace {

// Following a chain of links gives up where the kernel would.
constexpr int kMaxLinkHops = 40;
// Default names take a suffix up to this number before the save gives up.
constexpr int kMaxSuffix = 9999;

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

int WriteParts(int fd, std::initializer_list<std::span<const uint8_t>> parts) {
    for (std::span<const uint8_t> part : parts) {
        if (const int error = WriteAll(fd, part); error != 0) return error;
    }
    return 0;
}

std::string FolderPart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The path a chain of symbolic links ends at (the path itself when it is no link). The end
// need not exist: a dangling link is written through, creating its target.
int FollowLinks(std::string path, std::string* out) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return errno;
            *out = path;
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            *out = path;
            return 0;
        }
        std::vector<char> text(4096);
        const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
        if (n < 0) return errno;
        if (static_cast<size_t>(n) == text.size()) return ENAMETOOLONG;
        const std::string target(text.data(), static_cast<size_t>(n));
        path = !target.empty() && target.front() == '/' ? target : FolderPart(path) + target;
    }
    return ELOOP;
}

// A new file in `folder` under a short name no other file has: the final name may be as long
// as a name can be, so the temporary one must not grow with it. Hidden, and named after the
// program, so that one left by a crash says where it came from.
int CreateTemporary(const std::string& folder, std::string& temporary) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint32_t random = 0;
        if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
            random = static_cast<uint32_t>(::getpid()) * 2654435761u + counter++;
        }
        char name[32];
        std::snprintf(name, sizeof name, ".tessaly-%08x", random);
        temporary = folder + name;
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Gives the temporary file a name that nothing has: `path`, else `path` with -2, -3...
int TakeFreeName(const std::string& temporary, const std::string& path, std::string* taken) {
    for (int number = 1; number <= kMaxSuffix; ++number) {
        const std::string candidate = number == 1 ? path : WithNumberSuffix(path, number);
        if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) {
            *taken = candidate;
            return 0;
        }
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) return errno;
        // A file system that cannot rename without replacing: a hard link claims the name.
        if (::link(temporary.c_str(), candidate.c_str()) == 0) {
            ::unlink(temporary.c_str());
            *taken = candidate;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Pipes and character devices have no name to replace: they are written into as they are.
SaveOutcome WriteInto(const std::string& path, std::initializer_list<std::span<const uint8_t>> parts) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return {errno, path};
    int error = WriteParts(fd, parts);
    if (::close(fd) != 0 && error == 0) error = errno;
    return {error, path};
}

}  // namespace

std::string WithNumberSuffix(const std::string& path, int number) {
    const size_t nameStart = path.rfind('/') + 1;  // 0 when there is no folder part
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot <= nameStart) dot = path.size();  // ".profile" has none
    return path.substr(0, dot) + "-" + std::to_string(number) + path.substr(dot);
}

SaveOutcome SaveWholeFile(const SaveTarget& target, std::initializer_list<std::span<const uint8_t>> parts) {
    if (target.kind == SaveKind::StandardOutput) {
        int error = WriteParts(STDOUT_FILENO, parts);
        if (error == 0 && ::fsync(STDOUT_FILENO) != 0 && errno != EINVAL && errno != EROFS) error = errno;
        return {error, "-"};
    }
    const std::string& named = target.path;
    if (named.empty() || named.back() == '/') return {EISDIR, named};

    std::string path = named;
    struct stat st {};
    bool replacing = false;
    if (target.kind == SaveKind::Chosen) {
        // Where the name leads, links followed, decides what "saving there" means.
        if (::stat(named.c_str(), &st) == 0) {
            if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return WriteInto(named, parts);
            if (S_ISDIR(st.st_mode)) return {EISDIR, named};
            if (!S_ISREG(st.st_mode)) return {EEXIST, named};
            // A file without any write bit is read-only to its owner's eyes, root's too.
            if ((st.st_mode & 0222) == 0 || ::faccessat(AT_FDCWD, named.c_str(), W_OK, AT_EACCESS) != 0) {
                return {EACCES, named};
            }
            replacing = true;
        }
        if (const int error = FollowLinks(named, &path); error != 0) return {error, named};
    }

    std::string temporary;
    const int fd = CreateTemporary(FolderPart(path), temporary);
    if (fd < 0) return {errno, named};
    int error = 0;
    if (replacing) {
        // The replacement is the same file to its owner and to everyone else. Only root may
        // hand it back to another owner; anyone else's copy stays theirs. The mode comes after,
        // as a change of owner clears the set-id bits.
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            if (::fchown(fd, st.st_uid, st.st_gid) != 0) errno = 0;
        }
        if (::fchmod(fd, st.st_mode & 07777) != 0) error = errno;
    }
    if (error == 0) error = WriteParts(fd, parts);
    // A customer's record must survive a power cut right after it was reported saved.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    std::string taken = path;
    if (error == 0) {
        if (target.kind == SaveKind::Default) {
            error = TakeFreeName(temporary, path, &taken);
        } else if (::rename(temporary.c_str(), path.c_str()) != 0) {
            error = errno;
        }
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return {error, named};
    }
    // A link that was followed keeps the name the user gave.
    return {0, target.kind == SaveKind::Default ? taken : named};
}

}  // namespace tessaly::history
