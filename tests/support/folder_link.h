// Links to folders as each system makes them for any user: a symbolic link on Linux, a
// junction on Windows (what mklink /J makes).
#pragma once

#include <filesystem>

namespace tessaly::test {

// A link to the folder `target` at `link`: a symbolic link on Linux, a junction on Windows
// (what mklink /J makes, and what any user may make). False when the system refuses.
bool MakeFolderLink(const std::filesystem::path& target, const std::filesystem::path& link);

}  // namespace tessaly::test
