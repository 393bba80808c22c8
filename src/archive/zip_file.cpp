// Opening and positional reading of the archive file.
#include "archive/zip_file.h"

namespace tessaly::zip {

ArchiveFile::OpenResult ArchiveFile::Open(const std::string& path) {
    // Closing first drops any earlier handle and resets the size and identity, so nothing from a
    // previous archive outlives a reopen.
    Close();
    switch (platform::OpenSharedForReading(path, &m_file, &m_size, &m_identity)) {
        case platform::ReadOpen::kOk: return OpenResult::kOk;
        case platform::ReadOpen::kCannotOpen: return OpenResult::kCannotOpen;
        case platform::ReadOpen::kNotDiskFile: return OpenResult::kNotDiskFile;
    }
    // Reached only for a value outside the three listed, which counts as a failure to open.
    return OpenResult::kCannotOpen;
}

void ArchiveFile::Close() {
    m_file.Close();
    m_size = 0;
    m_identity = {};
}

bool ArchiveFile::ReadAt(uint64_t position, void* buffer, size_t length) const {
    return platform::ReadAt(m_file, position, buffer, length);
}

}  // namespace tessaly::zip
