// Raw deflate decoding and the ZIP CRC-32, from the library the build chose: ISA-L where it is
// found (it decodes about 1.6 times as fast as zlib), zlib otherwise (mingw-w64 has no ISA-L).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tessaly::zip {

class RawInflater {
public:
    RawInflater();
    ~RawInflater();
    RawInflater(const RawInflater&) = delete;
    RawInflater& operator=(const RawInflater&) = delete;

    enum class Result { Progress, End, Damaged };

    // Decodes what it can of `in` into `out`, telling how many bytes it took and made. End once
    // the stream's last block is decoded; Damaged when the data is not valid deflate.
    Result Step(const uint8_t* in, size_t inLength, size_t& consumed, uint8_t* out, size_t outLength,
                size_t& produced);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// The CRC-32 of ZIP (and gzip) over `length` more bytes, continuing from `crc` (0 to start).
uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t length);

}  // namespace tessaly::zip
