// Where extracted data lands: folders walked and created one component at a time without
// following links, and destination files always created fresh, so that nothing planted on the
// disk (a symbolic link, a junction, a hard link, a pipe, the archive itself) can lead a write
// elsewhere.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace tessaly::platform {

// A folder reached by OpenFolderBeneath, held open so that it stays the folder that was checked.
class Folder {
public:
    struct State;
    Folder();
    explicit Folder(std::unique_ptr<State> state);
    ~Folder();
    Folder(Folder&&) noexcept;
    Folder& operator=(Folder&&) noexcept;

    bool Valid() const { return m_state != nullptr; }
    const State& Get() const { return *m_state; }

private:
    std::unique_ptr<State> m_state;
};

// Opens the folder `trusted` as the caller named it (links in it are the caller's business and
// are followed), then each '/'-separated component of `below` without following a link (nor, on
// Windows, any other reparse point), creating a missing folder first when `create` is set. Empty
// and "." components are skipped; ".." is refused. Components below a folder this call created
// cannot be links, so a refusal never leaves anything behind. Invalid on any failure.
Folder OpenFolderBeneath(const std::string& trusted, std::string_view below, bool create);

// Creates `name` in `folder` as a new, empty file open for writing; `readOnly` makes it a file
// without write bits (less the process's umask on Linux) or with the read-only attribute, the
// handle being writable all the same. A regular file of that name is replaced by removing the
// name first, so another hard link to its data keeps its content. Refused, with nothing changed:
// anything but a regular file at the name (a link, folder, pipe, socket or device, which are
// never opened), a file without any write bit or with the read-only attribute (even for root),
// and the file `keep`. Invalid when refused or when creation fails.
File CreateFreshFile(const Folder& folder, const std::string& name, bool readOnly, const FileIdentity& keep);

// Creates `name` in `folder` exclusively and writes `bytes` into it: what another process could
// plant there. For tests of the hook below.
bool PlantFile(const Folder& folder, const std::string& name, std::string_view bytes);

// Called, when set, between the check of a destination name and its creation: lets a test plant
// what another process could put there meanwhile. Unset in the program.
using BetweenCheckAndCreate = void (*)(const Folder& folder, const std::string& name);
void SetBetweenCheckAndCreate(BetweenCheckAndCreate hook);

}  // namespace tessaly::platform
