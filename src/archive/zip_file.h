// The archive file as the reader holds it: opened for reading with writers shut out, read at
// absolute positions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files.h"

namespace tessaly::zip {

class ArchiveFile {
public:
    enum class OpenResult { kOk, kCannotOpen, kNotDiskFile };

    ArchiveFile() = default;
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // Opens an existing file. A folder cannot be opened; a pipe or device opens but is not a disk
    // file, and is closed again. Writers are shut out while it is open (on Linux, those that
    // honour advisory locks).
    OpenResult Open(const std::string& path);
    void Close();

    uint64_t Size() const { return m_size; }
    // The file under any of its names: what extraction must never replace.
    const platform::FileIdentity& Identity() const { return m_identity; }

    // Reads exactly `length` bytes at `position`; false on a short read or a closed file.
    bool ReadAt(uint64_t position, void* buffer, size_t length) const;

private:
    platform::File m_file;
    uint64_t m_size = 0;
    platform::FileIdentity m_identity;
};

}  // namespace tessaly::zip
