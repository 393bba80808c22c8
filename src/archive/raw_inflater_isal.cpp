// The ISA-L back end of RawInflater.
#include "archive/raw_inflater.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <climits>

namespace tessaly::zip {

struct RawInflater::State {
    inflate_state s;
};

RawInflater::RawInflater() : m_state(std::make_unique<State>()) {
    isal_inflate_init(&m_state->s);
    m_state->s.crc_flag = ISAL_DEFLATE;  // raw deflate: no header, no trailer
}

RawInflater::~RawInflater() = default;

RawInflater::Result RawInflater::Step(const uint8_t* in, size_t inLength, size_t& consumed, uint8_t* out,
                                      size_t outLength, size_t& produced) {
    inflate_state& s = m_state->s;
    // ISA-L's input and output counters are 32-bit, so a larger buffer is offered only in part;
    // the caller sees a smaller consumed or produced count and calls again with the rest.
    const size_t inTaken = std::min<size_t>(inLength, UINT32_MAX);
    const size_t room = std::min<size_t>(outLength, UINT32_MAX);
    s.next_in = const_cast<uint8_t*>(in);  // ISA-L's field is not const; it never writes there
    s.avail_in = static_cast<uint32_t>(inTaken);
    s.next_out = out;
    s.avail_out = static_cast<uint32_t>(room);
    const int status = isal_inflate(&s);
    // Both counts come from what the library left unused, and they are reported even when the step
    // fails.
    consumed = inTaken - s.avail_in;
    produced = room - s.avail_out;
    if (status != ISAL_DECOMP_OK) return Result::Damaged;
    // ISAL_BLOCK_FINISH is reached only after the stream's final block; any earlier stop,
    // including one for more input or more room, is Progress.
    return s.block_state == ISAL_BLOCK_FINISH ? Result::End : Result::Progress;
}

uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t length) {
    return crc32_gzip_refl(crc, data, length);
}

}  // namespace tessaly::zip
