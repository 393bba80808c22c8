// A trace file read back whole, and whether its records end exactly where the file does.
#pragma once

#include <cstdint>
#include <cstdio>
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

// The bulk records of a trace, in order, as "S01 C01 S81 C81 ...": each record's usbmon type
// ('S'ubmission, 'C'ompletion) and endpoint; other records are left out.
inline std::string BulkRecords(const std::filesystem::path& p) {
    const std::string b = Contents(p);
    std::string kinds;
    size_t at = 24;
    while (at + 16 + 11 <= b.size()) {
        uint32_t captured;
        std::memcpy(&captured, b.data() + at + 8, sizeof captured);
        const char* usbmon = b.data() + at + 16;
        if (usbmon[9] == 3) {
            char kind[8];
            std::snprintf(kind, sizeof kind, "%s%c%02x", kinds.empty() ? "" : " ", usbmon[8],
                          static_cast<unsigned char>(usbmon[10]));
            kinds += kind;
        }
        at += 16 + captured;
    }
    return kinds;
}

}  // namespace tessaly::testing
