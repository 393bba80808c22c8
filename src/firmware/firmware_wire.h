// The firmware write (command 2) on the wire: the start packet that announces a file, the data
// packets, and the acknowledgement the splicer answers each of them with. Framing and checksums
// are the link's (packet.h); this is only what command 2 puts inside.
#pragma once

#include <cstdint>

namespace tessaly {

// Start packet payload: block number 0, file size (32 bits), kind code.
inline constexpr int kStartPayloadSize = 7;
inline constexpr int kStartSizeOffset = 2;
inline constexpr int kStartKindOffset = 6;

// Data packet payload: the block number (1, 2, ...) then up to 504 file bytes.
inline constexpr int kBlockNumberSize = 2;
// File bytes per data packet, and the largest file the 16-bit block number can carry
// (33,029,640 bytes).
inline constexpr int kFirmwareBlockBytes = 504;
inline constexpr uint32_t kMaxFirmwareFileBytes = 65535u * kFirmwareBlockBytes;

// Acknowledgement: one read of up to 20 bytes; good only when exactly 16 arrive.
inline constexpr int kAckReadSize = 20;
inline constexpr int kAckSize = 16;
inline constexpr int kAckCommandOffset = 2;
inline constexpr int kAckBlockOffset = 5;
inline constexpr int kAckChecksumOffset = 15;  // XOR of bytes 2 .. 14

// Lays out the start packet's payload for a file of `size` bytes and the given kind code.
void BuildStartPayload(uint32_t size, uint8_t kindCode, uint8_t out[kStartPayloadSize]);

// True when `n` bytes read into `reply` are the good acknowledgement of block `expected`.
// Bytes 3, 4 (length) and 7 .. 14 are not examined.
bool AckIsGood(const uint8_t* reply, int n, uint16_t expected);

}  // namespace tessaly
