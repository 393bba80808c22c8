/*
 * Converts Windows-1252 bytes to UTF-8 one byte at a time. Bytes below 0x80 and from 0xA0 on keep
 * their value as the code point. Bytes 0x80..0x9F go through the table, and its zero entries
 * become U+FFFD.
 */
#include "link/text_codec.h"

#include "base/utf8.h"

namespace tessaly {
namespace {

// 0x80..0x9F; 0 where the code page leaves the byte undefined (shown as U+FFFD).
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::string Windows1252ToUtf8(const uint8_t* bytes, size_t count) {
    std::string out;
    // This is exact for plain ASCII; each byte of 0x80 or more takes two or three UTF-8 bytes, so
    // the string grows.
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        char32_t c = b;
        if (b >= 0x80 && b < 0xA0) c = kHighControls[b - 0x80] ? kHighControls[b - 0x80] : 0xFFFD;
        AppendUtf8(c, &out);
    }
    return out;
}

}  // namespace tessaly
