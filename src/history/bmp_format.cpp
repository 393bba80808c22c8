// BMP header layout and row assembly.
#include "history/bmp_format.h"

#include <cstring>

#include "base/bytes.h"

namespace tessaly::history {

std::array<uint8_t, kBmpHeaderSize> BmpHeader(uint32_t width, uint32_t height) {
    std::array<uint8_t, kBmpHeaderSize> h{};
    // A width of 10 gives a stride of 32 (30 raised to a multiple of 4), so 5 rows take 160 bytes.
    const uint32_t rowsSize = BmpStride(width) * height;
    h[0] = 'B';
    h[1] = 'M';
    PutLe32(&h[2], static_cast<uint32_t>(kBmpHeaderSize) + rowsSize);
    PutLe32(&h[10], static_cast<uint32_t>(kBmpHeaderSize));
    // Information header size 40, then 1 plane and 24 bits per pixel; compression and the other
    // fields stay zero from h{}.
    PutLe32(&h[14], 40);
    PutLe32(&h[18], width);
    PutLe32(&h[22], static_cast<uint32_t>(-static_cast<int32_t>(height)));  // top row first
    PutLe16(&h[26], 1);
    PutLe16(&h[28], 24);
    PutLe32(&h[34], rowsSize);
    return h;
}

bool ImageFits(uint32_t width, uint32_t height, uint64_t received) {
    if (width == 0 || height == 0) return false;
    // The product is taken in 64 bits so it cannot wrap: 100 x 100 needs at least 4 + 30,000 =
    // 30,004 bytes.
    return kImageObjectHeader + 3ull * width * height <= received;
}

void AssembleRows(const uint8_t* object, uint32_t width, uint32_t height, uint8_t* rows) {
    const size_t rowBytes = 3ull * width;
    const size_t stride = BmpStride(width);
    const uint8_t* from = object + kImageObjectHeader;
    uint8_t* to = rows;
    // Source rows are packed at 3 x W bytes, while destination rows advance by the stride.
    for (uint32_t row = 0; row < height; ++row, from += rowBytes, to += stride) {
        std::memcpy(to, from, rowBytes);
        std::memset(to + rowBytes, 0, stride - rowBytes);
    }
}

}  // namespace tessaly::history
