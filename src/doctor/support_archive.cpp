// ustar headers by hand (a few fixed fields), the compression by zlib's gzip stream.
#include "doctor/support_archive.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace tessaly::doctor {
namespace {

// Every tar header and data area is a multiple of this size.
constexpr size_t kBlock = 512;

void Octal(char* field, size_t width, uint64_t value) {
    // width - 1 digits and a NUL, as tar writes them (the sizes here stay far below the limit).
    char digits[32];
    // The digits are zero-padded to width - 1. With width 8, 0644 becomes "0000644" followed by a
    // NUL.
    std::snprintf(digits, sizeof digits, "%0*llo", static_cast<int>(width - 1), static_cast<unsigned long long>(value));
    std::memcpy(field, digits, width - 1);
    field[width - 1] = '\0';
}

void Header(std::string& tar, const std::string& name, uint64_t size, int64_t when, char type) {
    char h[kBlock] = {};
    // Names are cut at 100 bytes; a name of exactly 100 bytes has no terminating NUL, which the
    // ustar format allows.
    std::memcpy(h, name.data(), std::min<size_t>(name.size(), 100));
    Octal(h + 100, 8, type == '5' ? 0755 : 0644);
    Octal(h + 108, 8, 0);
    Octal(h + 116, 8, 0);
    Octal(h + 124, 12, size);
    // A negative time is clamped to 0 before it is written as unsigned octal.
    Octal(h + 136, 12, static_cast<uint64_t>(std::max<int64_t>(when, 0)));
    h[156] = type;
    std::memcpy(h + 257, "ustar", 6);
    std::memcpy(h + 263, "00", 2);
    std::memcpy(h + 265, "root", 4);
    std::memcpy(h + 297, "root", 4);
    // The checksum counts its own field as spaces.
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    // The sum of 512 bytes is at most 512 × 255 = 130560, octal 377000, so six octal digits always
    // hold it.
    for (const char c : h) sum += static_cast<unsigned char>(c);
    std::snprintf(h + 148, 8, "%06o", sum);
    // snprintf puts its NUL at offset 154; the space after it completes the field in tar's "six
    // digits, NUL, space" form.
    h[155] = ' ';
    tar.append(h, kBlock);
}

std::string Gzip(const std::string& data) {
    z_stream z{};
    // A window size of 15 + 16 makes zlib write a gzip header and trailer instead of a zlib one.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib cannot start a gzip stream");
    // The buffer is sized by deflateBound, so a single deflate call with Z_FINISH can finish the
    // stream; the buffer is then trimmed to what was written.
    std::string out(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int r = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    // The stream is freed before a possible throw, so a failure does not leak zlib's state.
    deflateEnd(&z);
    if (r != Z_STREAM_END) throw std::runtime_error("zlib could not compress the report");
    return out;
}

}  // namespace

std::string TarGz(const std::string& folder, const std::vector<ArchiveMember>& members, int64_t when) {
    std::string tar;
    Header(tar, folder + "/", 0, when, '5');
    for (const ArchiveMember& m : members) {
        Header(tar, folder + "/" + m.name, m.data.size(), when, '0');
        tar += m.data;
        // Pads data to a block boundary. 700 bytes get 324 zeros, and an exact 1024 gets none
        // because of the outer modulo.
        tar.append((kBlock - m.data.size() % kBlock) % kBlock, '\0');
    }
    tar.append(2 * kBlock, '\0');  // the end: two empty blocks
    return Gzip(tar);
}

std::string CompressorVersion() { return std::string("zlib ") + zlibVersion(); }

}  // namespace tessaly::doctor
