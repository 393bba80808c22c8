// Reading a usbmon capture (classic pcap) and serving its transfers in order.
#include "vsplicer/replay.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>

#include "platform/files.h"

#include "platform/linux_errno.h"

namespace vsplicer {
namespace {

// Classic pcap: a 24-byte file header, then a 16-byte header before each record, every field in
// the byte order of the machine that wrote the file, which the magic number tells.
constexpr uint32_t kMagicMicroseconds = 0xA1B2C3D4;
constexpr uint32_t kMagicNanoseconds = 0xA1B23C4D;
constexpr uint32_t kMagicPcapng = 0x0A0D0D0A;
constexpr uint32_t kLinkTypeUsbmon = 220;  // Linux usbmon, 64-byte memory-mapped header
constexpr uint32_t kMaxRecord = 256 * 1024;
// Submissions read ahead of the one served, waiting for their completions. A trace puts each
// completion right after its submission; a longer wait means one that never comes, and the
// bound keeps the memory a capture can claim small.
constexpr size_t kMaxAhead = 64;
constexpr size_t kReadChunk = 64 * 1024;
constexpr int32_t kMaxErrno = 4095;  // Linux's errors are 1..4095

// The parts of usbmon's 64-byte memory-mapped header a replay needs, in the file's byte order.
constexpr size_t kHeaderSize = 64;
constexpr uint8_t kBulk = 3;
constexpr uint8_t kEndpointOut = 0x02;
constexpr uint8_t kEndpointIn = 0x81;

uint32_t Swapped32(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

class FileOrder {
public:
    explicit FileOrder(bool swapped = false) : m_swapped(swapped) {}
    uint32_t U32(const uint8_t* at) const {
        uint32_t v;
        std::memcpy(&v, at, sizeof v);
        return m_swapped ? Swapped32(v) : v;
    }
    uint16_t U16(const uint8_t* at) const {
        uint16_t v;
        std::memcpy(&v, at, sizeof v);
        return m_swapped ? static_cast<uint16_t>(v >> 8 | v << 8) : v;
    }
    uint64_t U64(const uint8_t* at) const {
        const uint64_t low = U32(at), high = U32(at + 4);
        return m_swapped ? (low << 32) | high : (high << 32) | low;
    }

private:
    bool m_swapped;
};

std::string Hex(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return "(nothing)";
    std::string s;
    char b[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
        s += b;
    }
    return s;
}

}  // namespace

// The capture read front to back, record by record, in chunks: the completed bulk transfers of
// the device it follows, in the order of their submissions.
class Replay::Stream {
public:
    bool Open(const std::string& path, std::string* error) {
        m_file = tessaly::platform::OpenForReading(path);
        if (!m_file.Valid()) {
            *error = std::strerror(errno);
            return false;
        }
        // A FIFO or a device would make the replay wait for bytes that may never come.
        if (tessaly::platform::StatusOf(m_file).kind != tessaly::platform::FileKind::Regular) {
            *error = "not a regular file";
            return false;
        }
        uint8_t fileHeader[24];
        if (!Take(fileHeader, sizeof fileHeader)) {
            *error = "not a pcap capture (shorter than its header)";
            return false;
        }
        uint32_t magic;
        std::memcpy(&magic, fileHeader, sizeof magic);
        const bool swapped = magic == Swapped32(kMagicMicroseconds) || magic == Swapped32(kMagicNanoseconds);
        if (magic == kMagicPcapng) {
            *error = "a pcapng capture: save it in the pcap format";
            return false;
        }
        if (!swapped && magic != kMagicMicroseconds && magic != kMagicNanoseconds) {
            *error = "not a pcap capture";
            return false;
        }
        m_order = FileOrder(swapped);
        // The link type's upper bits may carry an FCS length, which a USB capture does not use.
        const uint32_t linkType = m_order.U32(fileHeader + 20) & 0x03FFFFFFu;
        if (linkType != kLinkTypeUsbmon) {
            *error = "not a USB capture (link type " + std::to_string(linkType) + ")";
            return false;
        }
        return true;
    }

    // The next transfer whose completion the capture holds; false at the end.
    bool Next(Step* step) {
        for (;;) {
            // A transfer the run never saw the end of (it was killed during it) cannot be answered.
            while (!m_ahead.empty() && !m_ahead.front().completed && (m_end || m_ahead.size() > kMaxAhead))
                m_ahead.pop_front();
            if (!m_ahead.empty() && m_ahead.front().completed) {
                *step = std::move(m_ahead.front());
                m_ahead.pop_front();
                return true;
            }
            if (m_end) return false;
            if (!ReadRecord()) m_end = true;
        }
    }

private:
    // Exactly `size` bytes from the file; false at its end or on an error.
    bool Take(uint8_t* out, size_t size) {
        while (size > 0) {
            if (m_at == m_buffer.size()) {
                m_buffer.resize(kReadChunk);
                const int64_t n = tessaly::platform::Read(m_file, m_buffer.data(), m_buffer.size());
                if (n <= 0) {
                    m_buffer.clear();
                    m_at = 0;
                    return false;
                }
                m_buffer.resize(static_cast<size_t>(n));
                m_at = 0;
            }
            const size_t n = std::min(size, m_buffer.size() - m_at);
            std::memcpy(out, m_buffer.data() + m_at, n);
            m_at += n;
            out += n;
            size -= n;
        }
        return true;
    }

    // One record into the steps ahead; false at the end of the capture, or where it is cut.
    bool ReadRecord() {
        uint8_t recordHeader[16];
        if (!Take(recordHeader, sizeof recordHeader)) return false;
        const uint32_t caplen = m_order.U32(recordHeader + 8);
        if (caplen > kMaxRecord) return false;
        m_record.resize(caplen);
        if (!Take(m_record.data(), caplen)) return false;
        ++m_number;
        if (caplen < kHeaderSize) return true;
        const std::vector<uint8_t>& record = m_record;
        const uint64_t id = m_order.U64(&record[0]);
        const char type = static_cast<char>(record[8]);
        const uint8_t xfer = record[9];
        const uint8_t endpoint = record[10];
        if (xfer != kBulk || (endpoint != kEndpointOut && endpoint != kEndpointIn)) return true;
        // Bus (16 bits) and device number: the first device seen is the one followed.
        const uint32_t address = static_cast<uint32_t>(m_order.U16(&record[12])) << 8 | record[11];
        if (!m_followed) {
            m_followed = true;
            m_address = address;
        }
        if (address != m_address) return true;
        const auto status = static_cast<int32_t>(m_order.U32(&record[28]));
        const uint32_t length = m_order.U32(&record[32]);
        const size_t captured = std::min<size_t>(m_order.U32(&record[36]), caplen - kHeaderSize);
        const uint8_t* data = record.data() + kHeaderSize;
        if (type == 'S') {
            Step step;
            step.out = endpoint == kEndpointOut;
            if (step.out) step.bytes.assign(data, data + captured);
            step.record = m_number;
            step.id = id;
            m_ahead.push_back(std::move(step));
        } else if (type == 'C') {
            // The latest submission of that id still waiting.
            auto it = std::find_if(m_ahead.rbegin(), m_ahead.rend(),
                                   [id](const Step& s) { return s.id == id && !s.completed; });
            if (it == m_ahead.rend()) return true;
            // The capture numbers errors as Linux does; the link compares them with this system's.
            // A status past Linux's errors (a damaged capture) cannot even be negated safely: it
            // replays as an I/O error.
            it->result = status >= 0           ? static_cast<int>(length)
                         : status >= -kMaxErrno ? -tessaly::platform::FromLinuxErrno(-status)
                                                : -EIO;
            if (!it->out) it->bytes.assign(data, data + captured);
            it->completed = true;
        }
        return true;
    }

    tessaly::platform::File m_file;
    FileOrder m_order;
    std::vector<uint8_t> m_buffer;
    size_t m_at = 0;
    std::vector<uint8_t> m_record;
    uint64_t m_number = 0;
    bool m_end = false;
    bool m_followed = false;
    uint32_t m_address = 0;
    std::deque<Step> m_ahead;
};

Replay::Replay() = default;

bool Replay::Load(const std::string& path, std::string* error) {
    // Counted first, on a stream of its own, so that a report can say how many are left.
    Stream counting;
    if (!counting.Open(path, error)) return false;
    size_t total = 0;
    for (Step step; counting.Next(&step);) ++total;
    auto stream = std::make_unique<Stream>();
    if (!stream->Open(path, error)) return false;
    std::lock_guard lock(m_lock);
    m_path = path;
    m_stream = std::move(stream);
    m_total = total;
    m_haveStep = false;
    m_next = 0;
    m_diverged = false;
    return true;
}

const Replay::Step* Replay::Next() {
    if (!m_haveStep && m_stream != nullptr && m_next < m_total) m_haveStep = m_stream->Next(&m_step);
    return m_haveStep ? &m_step : nullptr;
}

Replay::~Replay() {
    std::lock_guard lock(m_lock);
    if (!m_diverged && Next() != nullptr)
        std::fprintf(stderr, "TESSALY_VSPLICER: replay: record %llu: not asked for; %zu recorded transfers left\n",
                     static_cast<unsigned long long>(m_step.record), m_total - m_next);
}

Replay::Outcome Replay::Diverge(const std::string& actual) {
    m_diverged = true;
    if (const Step* next = Next()) {
        const Step& step = *next;
        std::fprintf(stderr, "TESSALY_VSPLICER: replay: record %llu: expected %s, got %s\n",
                     static_cast<unsigned long long>(step.record),
                     step.out ? Hex(step.bytes).c_str() : "a read", actual.c_str());
    } else {
        std::fprintf(stderr, "TESSALY_VSPLICER: replay: end of %s: expected nothing more, got %s\n",
                     m_path.c_str(), actual.c_str());
    }
    return {-ETIMEDOUT, false};
}

Replay::Outcome Replay::Write(const uint8_t* bytes, size_t size) {
    std::lock_guard lock(m_lock);
    const std::vector<uint8_t> actual(bytes, bytes + size);
    // Diverged: takes what it is sent and says nothing.
    if (m_diverged) return {static_cast<int>(size), false};
    const Step* step = Next();
    if (step == nullptr || !step->out || step->bytes != actual) {
        Diverge(Hex(actual));
        return {static_cast<int>(size), false};
    }
    ++m_next;
    m_haveStep = false;
    return {step->result, step->result == -ENODEV};
}

Replay::Outcome Replay::Read(uint8_t* out, size_t size) {
    std::lock_guard lock(m_lock);
    if (m_diverged) return {-ETIMEDOUT, false};
    const Step* step = Next();
    if (step == nullptr || step->out) return Diverge("a read");
    ++m_next;
    m_haveStep = false;
    if (step->result < 0) return {step->result, step->result == -ENODEV};
    const size_t n = std::min(size, step->bytes.size());
    if (n) std::memcpy(out, step->bytes.data(), n);
    return {static_cast<int>(n), false};
}

size_t Replay::Transfers() const {
    std::lock_guard lock(m_lock);
    return m_total;
}

size_t Replay::Served() const {
    std::lock_guard lock(m_lock);
    return m_next;
}

bool Replay::Diverged() const {
    std::lock_guard lock(m_lock);
    return m_diverged;
}

}  // namespace vsplicer
