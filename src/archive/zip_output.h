// Where extracted data lands: folders walked and created one component at a time without
// following links, and destination files always created fresh, so that nothing planted on the
// disk (a symlink, a hard link, a pipe, the archive itself) can lead a write elsewhere.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace tessaly::zip {

// A file descriptor, closed when it goes out of scope.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept;
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Opens the folder `trusted` as the caller named it (links in it are the caller's business and
// are followed), then each '/'-separated component of `below` without following a link, creating
// a missing folder first when `create` is set. Empty and "." components are skipped; ".." is
// refused. Components below a folder this call created cannot be links, so a refusal never
// leaves anything behind. An invalid handle on any failure.
UniqueFd OpenFolderBeneath(const std::string& trusted, std::string_view below, bool create);

// What a destination name must not be replaced by: the archive being read.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// Creates `name` in `folder` as a new, empty file open for writing, with `mode` less the
// process's umask (the descriptor is writable even when the mode is not). A regular file
// of that name is replaced by removing the name first, so another hard link to its data keeps
// its content. Refused, with nothing changed: anything but a regular file at the name (a link,
// folder, pipe, socket or device, which are never opened), a file without any write bit (even
// for root), and the file `keep`. An invalid handle when refused or when creation fails.
UniqueFd CreateFreshFile(int folder, const std::string& name, mode_t mode,
                         const FileIdentity& keep);

// Called, when set, between the check of a destination name and its creation: lets a test plant
// what another process could put there meanwhile. Unset in the program.
using BetweenCheckAndCreate = void (*)(int folder, const char* name);
void SetBetweenCheckAndCreate(BetweenCheckAndCreate hook);

}  // namespace tessaly::zip
