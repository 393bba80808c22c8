#include "platform/whole_file_steps.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <vector>

namespace tessaly::platform {
namespace {

// Following a chain of links gives up where the kernel would.
constexpr int kMaxLinkHops = 40;

std::string FolderPart(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

int FollowLinks(const std::string& named, std::string* out) {
    std::string path = named;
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

bool MayReplace(const std::string& path) {
    struct stat st {};
    // A file without any write bit is read-only to its owner's eyes, root's too.
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0222) != 0 &&
           ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

File CreateTemporaryIn(const std::string& folder, std::string* temporary) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint32_t random = 0;
        if (::getrandom(&random, sizeof random, GRND_NONBLOCK) != sizeof random) {
            random = static_cast<uint32_t>(::getpid()) * 2654435761u + counter++;
        }
        char name[32];
        std::snprintf(name, sizeof name, ".tessaly-%08x", random);
        *temporary = folder + name;
        File file(::open(temporary->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (file.Valid() || errno != EEXIST) return file;
    }
    errno = EEXIST;
    return File();
}

int TakeOverAccess(const File& file, const std::string& original) {
    const int fd = static_cast<int>(file.Native());
    struct stat st {};
    if (::stat(original.c_str(), &st) != 0) return errno;
    // Only root may hand it back to another owner; anyone else's copy stays theirs. The mode
    // comes after, as a change of owner clears the set-id bits.
    if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
        if (::fchown(fd, st.st_uid, st.st_gid) != 0) errno = 0;
    }
    return ::fchmod(fd, st.st_mode & 07777) == 0 ? 0 : errno;
}

int ReplaceName(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int ClaimName(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system that cannot rename without replacing: a hard link claims the name.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    ::unlink(from.c_str());
    return 0;
}

}  // namespace tessaly::platform
