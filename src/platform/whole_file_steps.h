// The steps of a save by a temporary name, as each system takes them: the procedure itself
// (what is replaced, what is written into, which name is taken) is the caller's.
#pragma once

#include <string>

#include "platform/files.h"

namespace tessaly::platform {

// The path a chain of symbolic links ends at (the path itself when it is no link). The end
// need not exist: a dangling link is written through, creating its target. 0 or the error.
int FollowLinks(const std::string& path, std::string* out);

// True when this user may replace the existing regular file at `path`: not read-only to its
// owner's eyes (no write bit, or the read-only attribute), root included, and writable by us.
bool MayReplace(const std::string& path);

// A new file in `folder` (empty, or ending in a separator) under a short name no other file
// has, hidden and named after the program. Invalid, errno set, on failure.
File CreateTemporaryIn(const std::string& folder, std::string* temporary);

// Gives the new file `file` the owner and permission bits of the file at `original`, so that
// the replacement is the same file to everyone (Linux; Windows files take their folder's).
int TakeOverAccess(const File& file, const std::string& original);

// Renames `from` to `to`, replacing what is there, written through to the disk.
int ReplaceName(const std::string& from, const std::string& to);
// Renames `from` to `to` only when nothing has that name: 0, EEXIST, or another error.
int ClaimName(const std::string& from, const std::string& to);

}  // namespace tessaly::platform
