#include "private_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace tessaly::platform {

std::FILE* CreatePrivateFile(const std::string& path, std::string* error) {
    // O_NOFOLLOW: a link planted at the name is never written through; O_NONBLOCK: a FIFO
    // put there cannot hang the program. Neither is kept past the checks.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                          S_IRUSR | S_IWUSR);
    if (fd < 0) {
        // ENXIO: a FIFO with no reader; EISDIR: a folder.
        *error = errno == ELOOP                     ? "it is a symbolic link"
                 : errno == ENXIO || errno == EISDIR ? "it is not a regular file"
                                                     : std::strerror(errno);
        return nullptr;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = "it is not a regular file";
        ::close(fd);
        return nullptr;
    }
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0 || ::ftruncate(fd, 0) != 0 ||
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        *error = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        *error = std::strerror(errno);
        ::close(fd);
    }
    return file;
}

}  // namespace tessaly::platform
