// UTF-8 encoding of one code point, for the text decoders of the link and the archive.
#pragma once

#include <cstdint>
#include <string>

namespace tessaly {

// Appends `cp` (at most U+10FFFF, no surrogate) to `out` as UTF-8.
inline void AppendUtf8(uint32_t cp, std::string* out) {
    auto put = [out](uint32_t v) { out->push_back(static_cast<char>(static_cast<uint8_t>(v))); };
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0 | (cp >> 6));
        put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        put(0xE0 | (cp >> 12));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | (cp >> 18));
        put(0x80 | ((cp >> 12) & 0x3F));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
}

}  // namespace tessaly
