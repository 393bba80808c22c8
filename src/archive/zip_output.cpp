// Link-proof folder walks and fresh destination files for extraction.
#include "zip_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace tessaly::zip {
namespace {

// O_PATH opens the folder for walking, not for reading its contents; O_NOFOLLOW keeps a final link
// from being followed.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Holds only a function pointer and publishes no other data, so relaxed ordering suffices.
std::atomic<BetweenCheckAndCreate> g_betweenCheckAndCreate{nullptr};

// Opens one component of a walk; a link is refused, whatever the kernel makes of the flags.
UniqueFd OpenComponent(int folder, const std::string& name) {
    UniqueFd fd(openat(folder, name.c_str(), kFolderFlags));
    if (!fd.Valid()) return fd;
    struct stat st {};
    // A handle to anything but a folder, including a link itself, is refused with ENOTDIR, so
    // OpenFolderBeneath does not take it for a missing folder and create one.
    if (fstat(fd.Get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return UniqueFd();
    }
    return fd;
}

}  // namespace

UniqueFd::~UniqueFd() {
    if (m_fd >= 0) close(m_fd);
}

UniqueFd::UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this check, self-assignment would close the descriptor it keeps.
    if (this != &other) {
        if (m_fd >= 0) close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

UniqueFd OpenFolderBeneath(const std::string& trusted, std::string_view below, bool create) {
    UniqueFd folder(open(trusted.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    size_t start = 0;
    // An empty `below` still runs one pass with an empty name; "a/b/" yields "a", "b" and an empty
    // last name, which is skipped.
    while (folder.Valid() && start <= below.size()) {
        size_t end = below.find('/', start);
        if (end == std::string_view::npos) end = below.size();
        const std::string name(below.substr(start, end - start));
        start = end + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") return UniqueFd();
        UniqueFd next = OpenComponent(folder.Get(), name);
        // Only a missing name is created; any other failure, such as a link or a regular file at
        // the name, ends the walk with an invalid handle.
        if (!next.Valid() && errno == ENOENT && create) {
            // New folders get 0755 less the umask; EEXIST covers a folder made meanwhile by
            // another process or a link left at the name, and the second open still refuses the
            // link.
            if (mkdirat(folder.Get(), name.c_str(), 0755) != 0 && errno != EEXIST) return UniqueFd();
            next = OpenComponent(folder.Get(), name);
        }
        folder = std::move(next);
    }
    return folder;
}

void SetBetweenCheckAndCreate(BetweenCheckAndCreate hook) {
    g_betweenCheckAndCreate.store(hook, std::memory_order_relaxed);
}

UniqueFd CreateFreshFile(int folder, const std::string& name, mode_t mode,
                         const FileIdentity& keep) {
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW makes a link report itself, so it fails the regular-file test instead of
    // passing as its target.
    if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        const bool isKept = st.st_dev == keep.device && st.st_ino == keep.inode;
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || isKept) return UniqueFd();
        // Only the name is removed; another hard link to the same data keeps its content.
        if (unlinkat(folder, name.c_str(), 0) != 0) return UniqueFd();
    } else if (errno != ENOENT) {
        return UniqueFd();
    }
    if (const BetweenCheckAndCreate hook = g_betweenCheckAndCreate.load(std::memory_order_relaxed))
        hook(folder, name.c_str());
    // Exclusive: whatever appeared at the name since it was checked is refused, not followed.
    return UniqueFd(openat(folder, name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode));
}

}  // namespace tessaly::zip
