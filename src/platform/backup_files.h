// What a backup asks of the file system: new files written once, hard links to an earlier
// backup's identical files, a folder that takes its final name only when it is complete, and
// the flushes that make "complete" survive a power cut.
#pragma once

#include <string>

#include "platform/files.h"

namespace tessaly::platform {

// A new file at `path`, open for writing; fails (EEXIST) when anything has that name. Invalid,
// errno set, on failure.
File CreateNewFile(const std::string& path);

// A second name `link` for the existing file `existing`: 0 or the error (EXDEV across file
// systems, EPERM or ENOTSUP where the file system has no hard links, EMLINK at its link limit).
int HardLink(const std::string& existing, const std::string& link);

// Whether a HardLink error means "this file system will not link here", so that a copy is the
// answer, rather than a fault of the disk.
bool LinkRefused(int error);

// Renames the folder `from` to `to` only when nothing has that name: 0, EEXIST, or another error.
int ClaimFolderName(const std::string& from, const std::string& to);

// Puts a folder's entries (names created, renamed or removed in it) on the disk. 0 or the error;
// where the system keeps folders itself (Windows) there is nothing to do.
int FlushFolder(const std::string& path);

}  // namespace tessaly::platform
