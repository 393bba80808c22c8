// SHA-256 (FIPS 180-4), for the backup's manifests: a file's digest, written and checked as 64
// lower-case hex digits. Small and dependency-free; the digests are compared, never trusted
// for secrecy.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tessaly {

class Sha256 {
public:
    using Digest = std::array<uint8_t, 32>;

    Sha256();
    void Update(std::span<const uint8_t> bytes);
    // The digest of everything given; the object is spent afterwards.
    Digest Finish();

    static Digest Of(std::span<const uint8_t> bytes);
    static std::string Hex(const Digest& digest);

private:
    void Block(const uint8_t* block);

    std::array<uint32_t, 8> m_state;
    std::array<uint8_t, 64> m_pending{};
    size_t m_pendingSize = 0;
    uint64_t m_length = 0;  // bytes given so far
};

}  // namespace tessaly
