// Reading an entry's data: copying stored bytes or inflating a raw deflate stream.
#include "archive/zip_stream.h"

#include <algorithm>
#include <cstring>

namespace tessaly::zip {

EntryStream::EntryStream() = default;
EntryStream::~EntryStream() = default;

// An unsupported method is refused before the buffer is allocated. m_buffer then stays null, which
// makes every Read return -1. The inflater exists only for deflated entries.
bool EntryStream::Open(const ArchiveFile* file, uint64_t dataStart, const CentralHeader& header) {
    if (header.method != kMethodStored && header.method != kMethodDeflated) return false;
    m_buffer = std::make_unique<uint8_t[]>(kBlockSize);
    if (header.method == kMethodDeflated) {
        m_inflater = std::make_unique<RawInflater>();
    }
    m_file = file;
    m_method = header.method;
    m_nextIn = dataStart;
    m_remainingIn = header.compressedSize;
    m_remainingOut = header.uncompressedSize;
    return true;
}

bool EntryStream::FillInput() {
    // Reads at most one block. With 20000 compressed bytes left, the first call takes 16384 and
    // the next call takes 3616.
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(kBlockSize, m_remainingIn));
    if (!m_file->ReadAt(m_nextIn, m_buffer.get(), chunk)) return false;
    m_nextIn += chunk;
    m_remainingIn -= chunk;
    m_inPos = 0;
    m_inAvail = chunk;
    return true;
}

int64_t EntryStream::Read(uint8_t* out, size_t length) {
    if (!m_buffer) return -1;
    if (m_ended) return 0;
    // Output is capped by the declared size still owed. A request for 16384 bytes with 1000 left
    // produces at most 1000.
    const size_t space = static_cast<size_t>(std::min<uint64_t>(length, m_remainingOut));
    size_t produced = 0;
    while (produced < space) {
        // The buffer is refilled only when it is used up and compressed bytes remain. Once input
        // runs out, deflate still calls Step, so the inflater can finish output it holds from
        // earlier input.
        if (m_inAvail == 0 && m_remainingIn > 0 && !FillInput()) return -1;
        size_t made = 0;
        if (m_method == kMethodStored) {
            if (m_inAvail == 0) break;  // the stored data ends before its declared size
            made = std::min(space - produced, m_inAvail);
            std::memcpy(out + produced, m_buffer.get() + m_inPos, made);
            m_inPos += made;
            m_inAvail -= made;
        } else {
            size_t consumed = 0;
            const RawInflater::Result result = m_inflater->Step(m_buffer.get() + m_inPos, m_inAvail, consumed,
                                                                out + produced, space - produced, made);
            // Once End has been seen, m_ended makes every later Read return 0 before any work is
            // done.
            if (result == RawInflater::Result::Damaged) return -1;
            m_inPos += consumed;
            m_inAvail -= consumed;
            if (result == RawInflater::Result::End) m_ended = true;
            // Without progress the compressed bytes have run out before the end of the stream.
            if (m_ended || (made == 0 && consumed == 0)) {
                produced += made;
                m_remainingOut -= made;
                break;
            }
        }
        produced += made;
        m_remainingOut -= made;
    }
    return static_cast<int64_t>(produced);
}

}  // namespace tessaly::zip
