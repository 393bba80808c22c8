// The firmware image kinds: which file names the splicer accepts as firmware, and the kind code
// each one is announced with. The upload, the package staging and the dry run all ask here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly {

inline constexpr int kFirmwareKindCount = 5;
// In index order; the index is the kind code's offset from kFirmwareKindCodeBase.
inline constexpr std::array<std::string_view, kFirmwareKindCount> kFirmwareBaseNames = {
    "MLO", "R8V1", "R8V2", "R8V3", "R8V4"};
// Each base name is also accepted with this prefix, with the same kind code.
inline constexpr std::string_view kNandPrefix = "Nand_";
inline constexpr uint8_t kFirmwareKindCodeBase = 0xAB;

// The kind index 0..4 of a file name (the part after the last '/'; exact, case-sensitive), or
// -1 when the name is no firmware name.
int ClassifyFirmwareName(std::string_view fileName);

// 0xAB + index, for an index from ClassifyFirmwareName.
inline constexpr uint8_t FirmwareKindCode(int index) {
    return static_cast<uint8_t>(kFirmwareKindCodeBase + index);
}

// The part of a path after its last '/' (the whole path when it has none). A path ending in '/'
// (a folder) has an empty file name, which no kind accepts.
std::string_view FileNameOf(std::string_view path);

// What a path names when it is no regular file ("a folder", "a FIFO (named pipe)", "a socket",
// "a character device", "a block device"); empty for a regular file, and for a path that
// cannot be looked at (its opener says why). Nothing is opened, so a FIFO cannot block.
std::string DescribeNonFile(const std::string& path);

}  // namespace tessaly
