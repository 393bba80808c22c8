// The 24-bit BMP file a splice image is saved as, and the checks that keep an image's announced
// size inside what was received and inside the receive buffer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessaly::history {

inline constexpr size_t kBmpHeaderSize = 54;     // file header and the 40-byte information header
inline constexpr size_t kImageObjectHeader = 4;  // W and H, 16 bits each, ahead of the pixels
inline constexpr size_t kRowGap = 512;           // rows are assembled this far behind the pixels

// Bytes per row in the file: 3 x W raised to a multiple of 4.
inline uint32_t BmpStride(uint32_t width) { return (3 * width + 3) & ~3u; }

// The 54-byte header of a W x H picture stored top row first (negative height).
std::array<uint8_t, kBmpHeaderSize> BmpHeader(uint32_t width, uint32_t height);

// True when a W x H image can be saved from an object of `received` bytes in a buffer of
// `bufferSize`: the object holds W, H and all 3 x W x H pixel bytes, the picture is not empty,
// and the rows assembled behind the pixels stay inside the buffer.
bool ImageFits(uint32_t width, uint32_t height, uint64_t received, uint64_t bufferSize);

// Where the rows are assembled in the buffer, and their total size.
inline uint64_t RowsOffset(uint32_t width, uint32_t height) { return 3ull * width * height + kRowGap; }
inline uint64_t RowsSize(uint32_t width, uint32_t height) { return uint64_t{BmpStride(width)} * height; }

// Copies the pixel rows of the object in `buffer` to RowsOffset, each padded with zero bytes to
// the stride. Only for an image that ImageFits.
void AssembleRows(uint8_t* buffer, uint32_t width, uint32_t height);

}  // namespace tessaly::history
