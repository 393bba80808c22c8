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

// Calls `each` with every whole record of a classic pcap file (this machine's byte order, as
// the trace writes it): its captured bytes and their length. Returns where the last whole record
// ends.
template <typename Each>
size_t ForEachRecord(const std::string& b, Each each) {
    size_t at = 24;
    while (at + 16 <= b.size()) {
        uint32_t captured;
        std::memcpy(&captured, b.data() + at + 8, sizeof captured);
        if (b.size() - at - 16 < captured) break;
        each(b.data() + at + 16, captured);
        at += 16 + captured;
    }
    return at;
}

// A trace file whose records end exactly where the file ends: none cut short, nothing after the
// last.
inline bool WholeRecords(const std::filesystem::path& p) {
    const std::string b = Contents(p);
    return b.size() >= 24 && ForEachRecord(b, [](const char*, uint32_t) {}) == b.size();
}

// The bulk records of a trace, in order, as "S01 C01 S81 C81 ...": each record's usbmon type
// ('S'ubmission, 'C'ompletion) and endpoint; other records are left out.
inline std::string BulkRecords(const std::filesystem::path& p) {
    std::string kinds;
    ForEachRecord(Contents(p), [&](const char* usbmon, uint32_t captured) {
        if (captured < 11 || usbmon[9] != 3) return;
        char kind[8];
        std::snprintf(kind, sizeof kind, "%s%c%02x", kinds.empty() ? "" : " ", usbmon[8],
                      static_cast<unsigned char>(usbmon[10]));
        kinds += kind;
    });
    return kinds;
}

}  // namespace tessaly::testing
