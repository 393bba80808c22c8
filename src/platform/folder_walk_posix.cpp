/*
 * Walks folders by descriptor, opening each component with openat relative to the one before, so a
 * rename or link planted above a folder already reached cannot redirect later steps. The resulting
 * Folder holds only the last descriptor. CreateFreshFile checks the name with fstatat, unlinks an
 * acceptable regular file, runs the test hook, then creates with O_EXCL, so anything planted
 * meanwhile makes it fail.
 */
#include "platform/folder_walk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

namespace tessaly::platform {

struct Folder::State {
    File fd;
};

namespace {

// O_PATH descriptors serve only as anchors for the *at calls, so passing through a folder needs no
// read permission on it.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::atomic<BetweenCheckAndCreate> g_betweenCheckAndCreate{nullptr};

// Precondition: folder is Valid, since Get dereferences its state.
int Fd(const Folder& folder) { return static_cast<int>(folder.Get().fd.Native()); }

// Opens one component of a walk; a link is refused, whatever the kernel makes of the flags.
File OpenComponent(int folder, const std::string& name) {
    File fd(::openat(folder, name.c_str(), kFolderFlags));
    if (!fd.Valid()) return fd;
    struct stat st {};
    if (::fstat(static_cast<int>(fd.Native()), &st) != 0 || !S_ISDIR(st.st_mode)) {
        errno = ENOTDIR;
        return File();
    }
    return fd;
}

}  // namespace

Folder::Folder() = default;
Folder::Folder(std::unique_ptr<State> state) : m_state(std::move(state)) {}
Folder::~Folder() = default;
Folder::Folder(Folder&&) noexcept = default;
Folder& Folder::operator=(Folder&&) noexcept = default;

Folder OpenFolderBeneath(const std::string& trusted, std::string_view below, bool create) {
    File folder(::open(trusted.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    size_t start = 0;
    // For example, below "a//b/./c" opens a, b and c, skipping the empty and "." pieces, and an
    // empty below returns the trusted folder itself. A failed open leaves folder invalid, which
    // ends the loop.
    while (folder.Valid() && start <= below.size()) {
        size_t end = below.find('/', start);
        if (end == std::string_view::npos) end = below.size();
        const std::string name(below.substr(start, end - start));
        start = end + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") return Folder();
        const int at = static_cast<int>(folder.Native());
        File next = OpenComponent(at, name);
        if (!next.Valid() && errno == ENOENT && create) {
            // EEXIST covers a folder made meanwhile by another process; the second OpenComponent
            // still refuses it if it is a link.
            if (::mkdirat(at, name.c_str(), 0755) != 0 && errno != EEXIST) return Folder();
            next = OpenComponent(at, name);
        }
        // This closes the parent descriptor; each step depends only on the one held.
        folder = std::move(next);
    }
    if (!folder.Valid()) return Folder();
    return Folder(std::make_unique<Folder::State>(Folder::State{std::move(folder)}));
}

void SetBetweenCheckAndCreate(BetweenCheckAndCreate hook) {
    g_betweenCheckAndCreate.store(hook, std::memory_order_relaxed);
}

File CreateFreshFile(const Folder& folder, const std::string& name, bool readOnly, const FileIdentity& keep) {
    const int at = Fd(folder);
    struct stat st {};
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        const bool isKept = FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)} == keep;
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || isKept) return File();
        if (::unlinkat(at, name.c_str(), 0) != 0) return File();
    } else if (errno != ENOENT) {
        return File();
    }
    if (const BetweenCheckAndCreate hook = g_betweenCheckAndCreate.load(std::memory_order_relaxed))
        hook(folder, name);
    // The mode is given at creation, so the user's umask applies to it, as to any file they make.
    const mode_t mode = readOnly ? 0444 : 0644;
    // Exclusive: whatever appeared at the name since it was checked is refused, not followed.
    return File(::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode));
}

bool PlantFile(const Folder& folder, const std::string& name, std::string_view bytes) {
    // O_CREAT with O_EXCL fails on anything already at the name, a link included.
    const File file(::openat(Fd(folder), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    return file.Valid() &&
           WriteAll(file, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) == 0;
}

}  // namespace tessaly::platform
