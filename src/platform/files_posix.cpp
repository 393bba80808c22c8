/*
 * Implements the file calls with POSIX descriptors. A File holds the int from open, widened to
 * intptr_t, and each call narrows it back. Failures come out as errno values, either returned or
 * left in errno, and interrupted calls are retried instead of being reported. Reads and writes
 * loop until the whole request is done, and a write that takes nothing becomes ENOSPC. Times
 * arrive as 100 ns ticks and are converted for futimens. The device-name and read-only handling
 * have no work to do on this system.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <utility>

namespace tessaly::platform {
namespace {

// Narrows the stored intptr_t back to the int descriptor that open returned.
int Fd(const File& file) { return static_cast<int>(file.Native()); }

FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Folder;
    if (S_ISLNK(mode)) return FileKind::Link;
    if (S_ISFIFO(mode)) return FileKind::Fifo;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    if (S_ISCHR(mode)) return FileKind::CharDevice;
    if (S_ISBLK(mode)) return FileKind::BlockDevice;
    return FileKind::Other;
}

FileStatus FromStat(const struct stat& st) {
    FileStatus status;
    status.kind = KindOf(st.st_mode);
    status.size = static_cast<uint64_t>(st.st_size);
    // 0222 covers the owner, group and other write bits, so the flag is set only when all three
    // are clear: mode 0444 gives true, 0644 gives false.
    status.noWriteBit = (st.st_mode & 0222) == 0;
    return status;
}

// The kind stays Missing and the size 0, so a caller reads `error` to tell ENOENT from any other
// failed look.
FileStatus Failed(int error) {
    FileStatus status;
    status.error = error;
    return status;
}

// Ticks of 100 ns since 1601 as a time for futimens; 0 leaves the time as it is.
timespec TimespecOf(uint64_t ticks) {
    constexpr int64_t kTicksPerSecond = 10'000'000;
    constexpr int64_t kUnixEpochTicks = 116'444'736'000'000'000;
    // UTIME_OMIT in tv_nsec makes futimens skip that one time and leave it unchanged.
    if (ticks == 0) return timespec{0, UTIME_OMIT};
    // Ticks below the Unix epoch give negative seconds with a non-negative remainder.
    const int64_t sinceEpoch = static_cast<int64_t>(ticks) - kUnixEpochTicks;
    int64_t seconds = sinceEpoch / kTicksPerSecond;
    int64_t rest = sinceEpoch % kTicksPerSecond;
    // Adjusts for C++ division, which truncates toward zero. Example: one tick before the epoch
    // gives sinceEpoch -1, so seconds 0 and rest -1, which become seconds -1 and rest 9,999,999.
    if (rest < 0) {
        rest += kTicksPerSecond;
        --seconds;
    }
    // rest counts 100 ns ticks, so times 100 gives nanoseconds below 1,000,000,000.
    return timespec{static_cast<time_t>(seconds), static_cast<long>(rest * 100)};
}

int WriteFd(int fd, std::span<const uint8_t> bytes, size_t chunk) {
    const uint8_t* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // `chunk` caps each call. A partial write only advances p, and the loop sends the rest.
        const ssize_t n = ::write(fd, p, std::min(left, chunk));
        if (n < 0) {
            // An interrupted write stored nothing, so it is tried again with the same bytes.
            if (errno == EINTR) continue;
            return errno;
        }
        // A write that accepts no bytes would loop forever. It is reported as a full disk and also
        // set in errno.
        if (n == 0) return errno = ENOSPC;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return 0;
}

}  // namespace

bool IsPathSeparator(char c) { return c == '/'; }

bool IsAbsolutePath(std::u16string_view path) {
    // Both separators count here, unlike IsPathSeparator, so archive names written with '\' are
    // still seen as rooted.
    return !path.empty() && (path[0] == u'/' || path[0] == u'\\');
}

std::u16string FileNameKey(std::u16string_view name) { return std::u16string(name); }

int File::Close() {
    if (m_native == kInvalid) return 0;
    // The member is marked invalid before close runs, so a failed close is never retried by the
    // destructor on the same descriptor.
    const int fd = static_cast<int>(std::exchange(m_native, kInvalid));
    return ::close(fd) == 0 ? 0 : errno;
}

FileStatus StatusOf(const std::string& path, bool followLinks) {
    struct stat st {};
    const int result = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
    return result == 0 ? FromStat(st) : Failed(errno);
}

FileStatus StatusOf(const File& file) {
    struct stat st {};
    return ::fstat(Fd(file), &st) == 0 ? FromStat(st) : Failed(errno);
}

File OpenForReading(const std::string& path) {
    // A failed open returns -1, which equals kInvalid, and leaves errno set. O_NOCTTY keeps a
    // terminal from becoming the controlling terminal.
    return File(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
}

ReadOpen OpenSharedForReading(const std::string& path, File* out, uint64_t* size, FileIdentity* identity) {
    // Non-blocking, so that opening a pipe without a writer cannot hang.
    File file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!file.Valid()) return ReadOpen::kCannotOpen;
    struct stat st {};
    // A folder is refused. The shared flock fails at once, without waiting, while an exclusive
    // lock is held. On any of these returns `file` closes the descriptor as it leaves scope.
    if (::fstat(Fd(file), &st) != 0 || S_ISDIR(st.st_mode) || ::flock(Fd(file), LOCK_SH | LOCK_NB) != 0) {
        return ReadOpen::kCannotOpen;
    }
    // A pipe or device opened, but its descriptor is closed here when `file` goes out of scope.
    if (!S_ISREG(st.st_mode)) return ReadOpen::kNotDiskFile;
    *out = std::move(file);
    *size = static_cast<uint64_t>(st.st_size);
    *identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    return ReadOpen::kOk;
}

bool ReadAt(const File& file, uint64_t position, void* buffer, size_t length) {
    if (!file.Valid()) return false;
    auto* out = static_cast<char*>(buffer);
    while (length > 0) {
        // pread takes a signed off_t, and a position above INT64_MAX would turn negative.
        if (position > static_cast<uint64_t>(INT64_MAX)) return false;
        const ssize_t n = ::pread(Fd(file), out, length, static_cast<off_t>(position));
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 is the end of the file before `length` bytes came, so it counts as a short
        // read.
        if (n <= 0) return false;
        out += n;
        position += static_cast<uint64_t>(n);
        length -= static_cast<size_t>(n);
    }
    return true;
}

int64_t Read(const File& file, void* buffer, size_t length) {
    for (;;) {
        const ssize_t n = ::read(Fd(file), buffer, length);
        if (n < 0 && errno == EINTR) continue;
        // Returned as is: the count, 0 at the end, or -1 with errno left from read.
        return n;
    }
}

int WriteAll(const File& file, std::span<const uint8_t> bytes, size_t chunk) {
    return WriteFd(Fd(file), bytes, chunk);
}

int FlushToDisk(const File& file) { return ::fsync(Fd(file)) == 0 ? 0 : errno; }

File OpenForWritingInto(const std::string& path) {
    return File(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
}

int WriteToStandardOutput(std::span<const uint8_t> bytes) {
    return WriteFd(STDOUT_FILENO, bytes, SIZE_MAX);
}

int FlushStandardOutput() {
    // fsync on a pipe or terminal fails with EINVAL, and with EROFS on some systems. Neither
    // counts as an error, as the header promises.
    if (::fsync(STDOUT_FILENO) != 0 && errno != EINVAL && errno != EROFS) return errno;
    return 0;
}

// The mode the file was made with is left as it is.
void SetFileTimes(const File& file, uint64_t lastAccessTicks, uint64_t lastWriteTicks, bool /*readOnly*/) {
    // futimens takes the access time first and the modification time second. Its result is not
    // checked.
    const timespec both[2] = {TimespecOf(lastAccessTicks), TimespecOf(lastWriteTicks)};
    ::futimens(Fd(file), both);
}

std::optional<std::string> CurrentFolder() {
    // A folder path longer than this buffer makes getcwd fail, which gives nullopt.
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return std::nullopt;
    return std::string(cwd);
}

int RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int RemoveFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0 ? 0 : errno; }

bool IsDeviceName(const std::string&) { return false; }

// A full quota (EDQUOT) is treated like a full disk.
bool IsNoSpaceError(int error) { return error == ENOSPC || error == EDQUOT; }

std::optional<uint64_t> FreeSpace(const std::string& folder) {
    struct statvfs fs {};
    if (::statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
    // f_bavail counts blocks free to unprivileged users, in units of f_frsize. For example, 1000
    // blocks of 4096 give 4,096,000 bytes.
    return uint64_t{fs.f_bavail} * fs.f_frsize;
}

}  // namespace tessaly::platform
