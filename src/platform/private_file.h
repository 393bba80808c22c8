// A file only its owner may read, written from its start: the USB trace, which holds the
// splicer's serial number.
#pragma once

#include <cstdio>
#include <string>

namespace tessaly::platform {

// Opens `path` (UTF-8) for binary writing, created if missing, emptied if present, readable by
// its owner only (0600 on Linux, where an older file's wider mode goes too; the folder's
// per-user permissions on Windows). Refused, with `error` saying why and the file untouched,
// when the name is a symbolic link (on Windows any reparse point), a folder, a FIFO, a device
// or anything else that is not a regular file; a FIFO never makes the call wait. Null on failure.
std::FILE* CreatePrivateFile(const std::string& path, std::string* error);

}  // namespace tessaly::platform
