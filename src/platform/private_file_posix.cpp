#include "platform/private_file.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace tessaly::platform {

PrivateFile::~PrivateFile() { ::close(static_cast<int>(m_handle)); }

bool PrivateFile::Write(const void* bytes, size_t size, std::string* error) {
    const auto* at = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = ::write(static_cast<int>(m_handle), at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *error = std::strerror(n < 0 ? errno : ENOSPC);
            return false;
        }
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool PrivateFile::CutBack(uint64_t size) {
    const int fd = static_cast<int>(m_handle);
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0 && ::lseek(fd, static_cast<off_t>(size), SEEK_SET) >= 0;
}

namespace {

bool IsOneOf(const struct stat& file, const std::vector<std::string>& inputs) {
    for (const std::string& input : inputs) {
        struct stat st {};
        if (::stat(input.c_str(), &st) == 0 && st.st_dev == file.st_dev && st.st_ino == file.st_ino) return true;
    }
    return false;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A new file of its own in the folder of `path`, moved over the name: the old file is never
// opened, so nothing of ours reaches whoever still reads it.
int ReplaceByNewFile(const std::string& path, std::string* error) {
    std::string name = FolderOf(path) + "/.tessaly-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return -1;
    }
    // 0600 whatever the umask; the rename comes last, so a failure leaves the old file as it was.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || ::rename(name.c_str(), path.c_str()) != 0) {
        *error = std::strerror(errno);
        ::unlink(name.c_str());
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::unique_ptr<PrivateFile> CreatePrivateFile(const std::string& path, const std::vector<std::string>& inputs,
                                               std::string* error) {
    // A name made or taken by someone else between the look and the creation is looked at
    // again; the bound keeps a hostile loop from holding the program.
    for (int attempt = 0; attempt < 8; ++attempt) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode)) {
                *error = "it is a symbolic link";
            } else if (!S_ISREG(st.st_mode)) {
                *error = "it is not a regular file";
            } else if (st.st_uid != ::geteuid()) {
                *error = "it belongs to another user";
            } else if (IsOneOf(st, inputs)) {
                *error = "it is one of this run's input files";
            } else {
                const int fd = ReplaceByNewFile(path, error);
                if (fd < 0) return nullptr;
                return std::make_unique<PrivateFile>(fd);
            }
            return nullptr;
        }
        if (errno != ENOENT) {
            *error = std::strerror(errno);
            return nullptr;
        }
        // O_EXCL with O_CREAT: never an existing file, never through a link planted meanwhile.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                              S_IRUSR | S_IWUSR);
        if (fd >= 0) {
            // A umask cannot widen the mode; this only makes it exact.
            if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
                *error = std::strerror(errno);
                ::unlink(path.c_str());
                ::close(fd);
                return nullptr;
            }
            return std::make_unique<PrivateFile>(fd);
        }
        if (errno != EEXIST) {
            *error = std::strerror(errno);
            return nullptr;
        }
    }
    *error = "the name keeps changing";
    return nullptr;
}

}  // namespace tessaly::platform
