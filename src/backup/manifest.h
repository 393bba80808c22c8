// A backup's MANIFEST: who and when at the top ("key: value" lines), an empty line, then one
// line per file: its SHA-256 in hex, its size in bytes and its name, two spaces apart. Plain
// text, so that `sha256sum` users and administrators can read it without this program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessaly::backup {

inline constexpr const char* kManifestName = "MANIFEST";
// The first line; a later layout would change its number.
inline constexpr const char* kManifestTitle = "tessaly backup manifest 1";

struct ManifestFile {
    std::string sha256;  // 64 lower-case hex digits
    uint64_t size = 0;
    std::string name;    // a plain name inside the backup's folder
};

struct Manifest {
    std::vector<std::pair<std::string, std::string>> fields;  // in order: serial, model, ...
    std::vector<ManifestFile> files;

    // The field's value, or empty.
    std::string Field(const std::string& key) const;
};

std::string FormatManifest(const Manifest& manifest);

// The manifest in `text`, or nothing when it is not one (wrong title, a bad file line, a name
// that leaves the folder); `why` says which line.
std::optional<Manifest> ParseManifest(const std::string& text, std::string* why = nullptr);

// Reads and parses `folder`/MANIFEST.
std::optional<Manifest> ReadManifest(const std::string& folder, std::string* why = nullptr);

}  // namespace tessaly::backup
