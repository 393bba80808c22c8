// The manifest's text, written and read.
#include "backup/manifest.h"

#include <cerrno>
#include <sstream>

#include "platform/error_text.h"
#include "platform/files.h"

namespace tessaly::backup {
namespace {

// True only for exactly 64 characters drawn from the lower-case hex digits, so a digest written in
// upper case fails the parse.
bool IsHex64(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A name the manifest may hold: one plain component, nothing that leads out of the folder.
bool IsPlainName(const std::string& name) {
    // Refuses the empty name, "." and "..", any name holding '/', '\\' or ':', and MANIFEST
    // itself, so a listed name can only be a plain entry inside the backup folder and never the
    // manifest.
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos &&
           name != kManifestName;
}

}  // namespace

std::string Manifest::Field(const std::string& key) const {
    // A linear scan that returns the first matching key's value; a later duplicate of the same key
    // is never returned, and an absent key gives an empty string.
    for (const auto& [k, v] : fields)
        if (k == key) return v;
    return {};
}

std::string FormatManifest(const Manifest& manifest) {
    std::string text = std::string(kManifestTitle) + "\n";
    for (const auto& [key, value] : manifest.fields) text += key + ": " + value + "\n";
    text += "\n";
    // Every line ends in '\n', the last included, and the empty line is always written, so even a
    // manifest with no files has the separator that ParseManifest needs before its file list.
    for (const ManifestFile& f : manifest.files) text += f.sha256 + "  " + std::to_string(f.size) + "  " + f.name + "\n";
    return text;
}

std::optional<Manifest> ParseManifest(const std::string& text, std::string* why) {
    const auto fail = [&](int line, const std::string& what) -> std::optional<Manifest> {
        if (why) *why = "line " + std::to_string(line) + ": " + what;
        return std::nullopt;
    };
    std::istringstream lines(text);
    std::string line;
    int number = 1;
    // The title must match exactly, so a manifest whose title carries a different layout number is
    // refused.
    if (!std::getline(lines, line) || line != kManifestTitle) return fail(1, "not a backup manifest");
    Manifest manifest;
    bool inFiles = false;
    while (std::getline(lines, line)) {
        ++number;
        if (!inFiles) {
            if (line.empty()) {
                inFiles = true;
                continue;
            }
            // Splits at the first ": ", so a value may itself hold ": " but a key cannot.
            const size_t colon = line.find(": ");
            if (colon == std::string::npos) return fail(number, "no \"key: value\"");
            manifest.fields.emplace_back(line.substr(0, colon), line.substr(colon + 2));
            continue;
        }
        // Splits at the first two double spaces, and the name is everything after the second, so a
        // name holding two spaces still parses. Example: a 64-digit digest, then "  1024
        // image-001.bmp", gives a = 64 and b = 70, size "1024", and the name starting at 72.
        const size_t a = line.find("  ");
        const size_t b = a == std::string::npos ? a : line.find("  ", a + 2);
        if (b == std::string::npos) return fail(number, "not \"SHA-256  size  name\"");
        ManifestFile file{line.substr(0, a), 0, line.substr(b + 2)};
        const std::string size = line.substr(a + 2, b - a - 2);
        if (!IsHex64(file.sha256)) return fail(number, "no SHA-256");
        // Nineteen digits at most keeps std::stoull inside uint64_t, since every 19-digit number
        // is below 2^64. The empty and non-digit checks rule out its other throw.
        if (size.empty() || size.size() > 19 || size.find_first_not_of("0123456789") != std::string::npos)
            return fail(number, "no size");
        file.size = std::stoull(size);
        if (!IsPlainName(file.name)) return fail(number, "no plain file name");
        manifest.files.push_back(std::move(file));
    }
    // Text that ends without the empty line has no file list and is refused. An empty line
    // followed by no file lines is a valid manifest with zero files.
    if (!inFiles) return fail(number, "the manifest ends before its file list");
    return manifest;
}

std::optional<Manifest> ReadManifest(const std::string& folder, std::string* why) {
    const std::string path = folder + "/" + kManifestName;
    platform::File file = platform::OpenForReading(path);
    if (!file.Valid()) {
        // errno is read right after the failed open, so `why` names that open's error.
        if (why) *why = platform::ErrorText(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const int64_t n = platform::Read(file, buffer, sizeof buffer);
        if (n < 0) {
            if (why) *why = platform::ErrorText(errno);
            return std::nullopt;
        }
        if (n == 0) break;
        text.append(buffer, static_cast<size_t>(n));
        // A manifest lists at most a few hundred files; anything far larger is not one.
        if (text.size() > (1u << 20)) {
            if (why) *why = "too large for a manifest";
            return std::nullopt;
        }
    }
    return ParseManifest(text, why);
}

}  // namespace tessaly::backup
