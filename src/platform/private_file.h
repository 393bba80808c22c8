// A file only its owner may read, written from its start: the USB trace, which holds the
// splicer's serial number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessaly::platform {

// The open file. Each Write is one system call in practice and goes to the file at once: a
// process killed afterwards keeps it, as nothing waits in a buffer of ours.
class PrivateFile {
public:
    explicit PrivateFile(intptr_t handle) : m_handle(handle) {}
    ~PrivateFile();
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;

    // Writes all `size` bytes at the end of what was written. False, with `error` saying why,
    // when the write failed or wrote less (a full disk, a file-size limit).
    bool Write(const void* bytes, size_t size, std::string* error);
    // Cuts the file back to its first `size` bytes; the next write goes after them.
    bool CutBack(uint64_t size);

private:
    intptr_t m_handle;  // the descriptor, or the Windows handle
};

// Opens a file at `path` (UTF-8) for binary writing, readable by its owner only (0600 on Linux;
// the folder's per-user permissions on Windows). A new file: one that exists is refused when
// the name is a symbolic link (on Windows any reparse point), a folder, a FIFO, a device or
// anything else that is not a regular file, when another user owns it, or when it is the same
// file as one of `inputs` (compared as files, whatever their names); otherwise it is replaced
// (on Linux by a new file put in its place, so that whoever had the old one open reads none of
// ours). Refused means untouched, with `error` saying why; a FIFO never makes the call wait.
std::unique_ptr<PrivateFile> CreatePrivateFile(const std::string& path, const std::vector<std::string>& inputs,
                                               std::string* error);

}  // namespace tessaly::platform
