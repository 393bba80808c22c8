// What the fuzz targets share: a scratch folder of the process's own, removed at exit, and the
// few file steps the targets take inside it. std::filesystem only, so every target builds for
// both systems.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

namespace tessaly::fuzzing {

// A new, empty folder under the system's temporary folder, named `prefix` and a random number;
// it and everything in it are removed when the process exits normally. Aborts when none can
// be made: a target must not run anywhere else.
std::filesystem::path MakeScratchFolder(const std::string& prefix);

// Writes `size` bytes to `path`, replacing it; aborts when it cannot.
void WriteInput(const std::filesystem::path& path, const uint8_t* data, size_t size);

std::string ReadAll(const std::filesystem::path& path);

// The names in `folder`, not descending.
std::set<std::string> Listing(const std::filesystem::path& folder);

// Prints "<target>: <what>" and aborts: a broken promise counts as a crash.
[[noreturn]] void Fail(const char* target, const std::string& what);

}  // namespace tessaly::fuzzing
