// The zlib back end of RawInflater.
#include "archive/raw_inflater.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace tessaly::zip {

struct RawInflater::State {
    z_stream z{};
    bool ready = false;
};

RawInflater::RawInflater() : m_state(std::make_unique<State>()) {
    // A negative window size asks for raw deflate: no header, no trailer.
    m_state->ready = inflateInit2(&m_state->z, -MAX_WBITS) == Z_OK;
}

RawInflater::~RawInflater() {
    if (m_state->ready) inflateEnd(&m_state->z);
}

RawInflater::Result RawInflater::Step(const uint8_t* in, size_t inLength, size_t& consumed, uint8_t* out,
                                      size_t outLength, size_t& produced) {
    consumed = produced = 0;
    if (!m_state->ready) return Result::Damaged;
    z_stream& z = m_state->z;
    const size_t inTaken = std::min<size_t>(inLength, UINT_MAX);
    const size_t room = std::min<size_t>(outLength, UINT_MAX);
    z.next_in = const_cast<Bytef*>(in);  // zlib's field is not const; it never writes there
    z.avail_in = static_cast<uInt>(inTaken);
    z.next_out = out;
    z.avail_out = static_cast<uInt>(room);
    const int status = inflate(&z, Z_NO_FLUSH);
    consumed = inTaken - z.avail_in;
    produced = room - z.avail_out;
    if (status == Z_STREAM_END) return Result::End;
    // Z_BUF_ERROR only says no progress was possible with what was given.
    if (status == Z_OK || status == Z_BUF_ERROR) return Result::Progress;
    return Result::Damaged;
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t length) {
    uLong value = crc;
    while (length > 0) {
        const size_t chunk = std::min<size_t>(length, UINT_MAX);
        value = crc32(value, data, static_cast<uInt>(chunk));
        data += chunk;
        length -= chunk;
    }
    return static_cast<uint32_t>(value);
}

}  // namespace tessaly::zip
