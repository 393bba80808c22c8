// Firmware file names and kind codes.
#include "firmware/firmware_kinds.h"

#include "platform/files.h"

namespace tessaly {

std::string_view FileNameOf(std::string_view path) {
    // Scans back for the last separator. "a/b.bin" gives "b.bin", a path with no separator is
    // returned whole, and one ending in a separator gives an empty name.
    for (size_t i = path.size(); i > 0; --i) {
        if (platform::IsPathSeparator(path[i - 1])) return path.substr(i);
    }
    return path;
}

int ClassifyFirmwareName(std::string_view fileName) {
    const std::string_view name = FileNameOf(fileName);
    for (int i = 0; i < kFirmwareKindCount; ++i) {
        const std::string_view base = kFirmwareBaseNames[static_cast<size_t>(i)];
        if (name == base) return i;
        // The length test means nothing may lie between the prefix and the base name, so the name
        // must be exactly the prefix followed by the base.
        if (name.size() == kNandPrefix.size() + base.size() && name.starts_with(kNandPrefix) &&
            name.ends_with(base)) {
            return i;
        }
    }
    // Returns -1 when no kind matches, otherwise the index of the matching kind.
    return -1;
}

std::string DescribeNonFile(const std::string& path) {
    // An empty result means no objection: a missing path and a regular file both return nothing,
    // and any other kind gets a phrase for the error message.
    switch (platform::StatusOf(path, true).kind) {
        case platform::FileKind::Missing:
        case platform::FileKind::Regular: return {};
        case platform::FileKind::Folder: return "a folder";
        case platform::FileKind::Fifo: return "a FIFO (named pipe)";
        case platform::FileKind::Socket: return "a socket";
        case platform::FileKind::CharDevice: return "a character device";
        case platform::FileKind::BlockDevice: return "a block device";
        default: return "not a regular file";
    }
}

}  // namespace tessaly
