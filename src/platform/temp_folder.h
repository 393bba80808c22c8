// The user's own folder for staged files, beneath the system's temporary folder.
#pragma once

#include <string>
#include <string_view>

namespace tessaly::platform {

// The folder `name` for this user's staged files, always ending in a separator.
// Linux: "$TMPDIR/<name>/" when TMPDIR is set and not empty; else "$XDG_RUNTIME_DIR/<name>/"
// when that folder is set and is this user's; else "/tmp/<name>-<uid>/", so that users (root
// after sudo among them) never share one.
// Windows: "<name>\" in the folder GetTempPathW gives (%TMP%, %TEMP%, the profile's own); empty
// when that folder cannot be had.
std::string StagingFolder(std::string_view name);

// Checks that the staging folder is safe to write into: a real folder (no symbolic link or
// junction), owned by this user, writable by nobody else. With `create`, a missing folder is
// made (for this user alone); without it a missing folder is fine. On refusal returns false and
// `why` says what is wrong.
bool PrepareStagingFolder(const std::string& folder, std::string* why, bool create);

}  // namespace tessaly::platform
