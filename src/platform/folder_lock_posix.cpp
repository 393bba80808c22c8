#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tessaly::platform {

LockOutcome TryLockFile(const std::string& path, File* lock, std::string* holder, int* error) {
    // Non-blocking open: a FIFO at the name must not hold the run.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        *error = errno == ELOOP ? EMLINK : errno;
        return LockOutcome::Failed;
    }
    File file(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return LockOutcome::Failed;
    }
    // flock, not fcntl: its lock belongs to this open, so a second open in the same process
    // (the window's page and a test alike) is kept out too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            *error = errno;
            return LockOutcome::Failed;
        }
        char text[32] = {};
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        holder->assign(text, n > 0 ? static_cast<size_t>(n) : 0);
        return LockOutcome::Busy;
    }
    const std::string pid = std::to_string(::getpid());
    // Only a courtesy to the next comer: the lock holds without it.
    const bool told = ::ftruncate(fd, 0) == 0 && ::pwrite(fd, pid.data(), pid.size(), 0) > 0;
    static_cast<void>(told);
    *lock = std::move(file);
    return LockOutcome::Taken;
}

}  // namespace tessaly::platform
