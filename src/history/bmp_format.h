// The 24-bit BMP file a splice image is saved as, and the check that keeps an image's announced
// size inside what was received.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tessaly::history {

inline constexpr size_t kBmpHeaderSize = 54;     // file header and the 40-byte information header
inline constexpr size_t kImageObjectHeader = 4;  // W and H, 16 bits each, ahead of the pixels

// Bytes per row in the file: 3 x W raised to a multiple of 4.
inline uint32_t BmpStride(uint32_t width) { return (3 * width + 3) & ~3u; }

// The 54-byte header of a W x H picture stored top row first (negative height).
std::array<uint8_t, kBmpHeaderSize> BmpHeader(uint32_t width, uint32_t height);

// True when a W x H image can be saved from an object of `received` bytes: the object holds W,
// H and all 3 x W x H pixel bytes, and the picture is not empty.
bool ImageFits(uint32_t width, uint32_t height, uint64_t received);

// The total size of the rows in the file.
inline uint64_t RowsSize(uint32_t width, uint32_t height) { return uint64_t{BmpStride(width)} * height; }

// Copies the pixel rows of the image object to `rows` (RowsSize bytes), each padded with zero
// bytes to the stride. Only for an image that ImageFits. The rows live outside the receive
// buffer, so any image that arrived whole can be saved.
void AssembleRows(const uint8_t* object, uint32_t width, uint32_t height, uint8_t* rows);

}  // namespace tessaly::history
