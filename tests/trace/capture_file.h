// A trace file read back whole, and whether its records end exactly where the file does.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tessaly::testing {

inline std::string Contents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A classic pcap file (this machine's byte order, as the trace writes it) whose records end
// exactly where the file ends: none cut short, nothing after the last.
inline bool WholeRecords(const std::filesystem::path& p) {
    const std::string b = Contents(p);
    size_t at = 24;
    while (at + 16 <= b.size()) {
        uint32_t captured;
        std::memcpy(&captured, b.data() + at + 8, sizeof captured);
        at += 16 + captured;
    }
    return b.size() >= 24 && at == b.size();
}

}  // namespace tessaly::testing
