// Reading a usbmon capture (classic pcap) and serving its transfers in order.
#include "replay.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "linux_errno.h"

namespace vsplicer {
namespace {

// Classic pcap: a 24-byte file header, then a 16-byte header before each record, every field in
// the byte order of the machine that wrote the file, which the magic number tells.
constexpr uint32_t kMagicMicroseconds = 0xA1B2C3D4;
constexpr uint32_t kMagicNanoseconds = 0xA1B23C4D;
constexpr uint32_t kMagicPcapng = 0x0A0D0D0A;
constexpr uint32_t kLinkTypeUsbmon = 220;  // Linux usbmon, 64-byte memory-mapped header
constexpr uint32_t kMaxRecord = 256 * 1024;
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
    explicit FileOrder(bool swapped) : m_swapped(swapped) {}
    uint32_t U32(const uint8_t* at) const {
        uint32_t v;
        std::memcpy(&v, at, sizeof v);
        return m_swapped ? Swapped32(v) : v;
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

bool Replay::Load(const std::string& path, std::string* error) {
    std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
    if (!in) {
        *error = std::strerror(errno);
        return false;
    }
    uint8_t fileHeader[24];
    if (!in.read(reinterpret_cast<char*>(fileHeader), sizeof fileHeader)) {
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
    const FileOrder order(swapped);
    // The link type's upper bits may carry an FCS length, which a USB capture does not use.
    const uint32_t linkType = order.U32(fileHeader + 20) & 0x03FFFFFFu;
    if (linkType != kLinkTypeUsbmon) {
        *error = "not a USB capture (link type " + std::to_string(linkType) + ")";
        return false;
    }
    std::lock_guard lock(m_lock);
    m_path = path;
    m_steps.clear();
    std::map<uint64_t, size_t> pending;  // URB id -> step waiting for its completion
    std::vector<uint8_t> record;
    uint64_t number = 0;
    // A file cut mid-record ends the list where the whole records end.
    for (uint8_t recordHeader[16]; in.read(reinterpret_cast<char*>(recordHeader), sizeof recordHeader);) {
        const uint32_t caplen = order.U32(recordHeader + 8);
        if (caplen > kMaxRecord) break;
        record.resize(caplen);
        if (!in.read(reinterpret_cast<char*>(record.data()), caplen)) break;
        ++number;
        if (caplen < kHeaderSize) continue;
        const uint64_t id = order.U64(&record[0]);
        const char type = static_cast<char>(record[8]);
        const uint8_t xfer = record[9];
        const uint8_t endpoint = record[10];
        if (xfer != kBulk || (endpoint != kEndpointOut && endpoint != kEndpointIn)) continue;
        const auto status = static_cast<int32_t>(order.U32(&record[28]));
        const uint32_t length = order.U32(&record[32]);
        const size_t captured = std::min<size_t>(order.U32(&record[36]), caplen - kHeaderSize);
        const uint8_t* data = record.data() + kHeaderSize;
        if (type == 'S') {
            Step step;
            step.out = endpoint == kEndpointOut;
            if (step.out) step.bytes.assign(data, data + captured);
            step.record = number;
            pending[id] = m_steps.size();
            m_steps.push_back(std::move(step));
        } else if (type == 'C') {
            const auto it = pending.find(id);
            if (it == pending.end()) continue;
            Step& step = m_steps[it->second];
            pending.erase(it);
            // The capture numbers errors as Linux does; the link compares them with this system's.
            // A status past Linux's errors (a damaged capture) cannot even be negated safely: it
            // replays as an I/O error.
            step.result = status >= 0           ? static_cast<int>(length)
                          : status >= -kMaxErrno ? -tessaly::platform::FromLinuxErrno(-status)
                                                 : -EIO;
            if (!step.out) step.bytes.assign(data, data + captured);
            step.completed = true;
        }
    }
    // A transfer the run never saw the end of (it was killed during it) cannot be answered.
    std::erase_if(m_steps, [](const Step& s) { return !s.completed; });
    m_next = 0;
    m_diverged = false;
    return true;
}

Replay::~Replay() {
    if (!m_diverged && m_next < m_steps.size())
        std::fprintf(stderr, "TESSALY_VSPLICER: replay: record %llu: not asked for; %zu recorded transfers left\n",
                     static_cast<unsigned long long>(m_steps[m_next].record), m_steps.size() - m_next);
}

Replay::Outcome Replay::Diverge(const std::string& actual) {
    m_diverged = true;
    if (m_next < m_steps.size()) {
        const Step& step = m_steps[m_next];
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
    if (m_next >= m_steps.size() || !m_steps[m_next].out || m_steps[m_next].bytes != actual) {
        Diverge(Hex(actual));
        return {static_cast<int>(size), false};
    }
    const Step& step = m_steps[m_next++];
    return {step.result, step.result == -ENODEV};
}

Replay::Outcome Replay::Read(uint8_t* out, size_t size) {
    std::lock_guard lock(m_lock);
    if (m_diverged) return {-ETIMEDOUT, false};
    if (m_next >= m_steps.size() || m_steps[m_next].out) return Diverge("a read");
    const Step& step = m_steps[m_next++];
    if (step.result < 0) return {step.result, step.result == -ENODEV};
    const size_t n = std::min(size, step.bytes.size());
    if (n) std::memcpy(out, step.bytes.data(), n);
    return {static_cast<int>(n), false};
}

size_t Replay::Transfers() const {
    std::lock_guard lock(m_lock);
    return m_steps.size();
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
