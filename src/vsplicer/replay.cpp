// Reading a usbmon capture with libpcap and serving its transfers in order.
#include "replay.h"

#include <errno.h>
#include <pcap/pcap.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace vsplicer {
namespace {

// The parts of usbmon's 64-byte memory-mapped header a replay needs (libpcap hands it over in
// the host's byte order, whatever machine wrote the file).
constexpr size_t kHeaderSize = 64;
constexpr uint8_t kBulk = 3;
constexpr uint8_t kEndpointOut = 0x02;
constexpr uint8_t kEndpointIn = 0x81;

template <typename T>
T Field(const u_char* record, size_t offset) {
    T v;
    std::memcpy(&v, record + offset, sizeof v);
    return v;
}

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
    char why[PCAP_ERRBUF_SIZE] = "";
    pcap_t* capture = pcap_open_offline(path.c_str(), why);
    if (capture == nullptr) {
        *error = why;
        return false;
    }
    if (pcap_datalink(capture) != DLT_USB_LINUX_MMAPPED) {
        *error = "not a USB capture (link type " + std::to_string(pcap_datalink(capture)) + ")";
        pcap_close(capture);
        return false;
    }
    std::lock_guard lock(m_lock);
    m_path = path;
    m_steps.clear();
    std::map<uint64_t, size_t> pending;  // URB id -> step waiting for its completion
    pcap_pkthdr* header = nullptr;
    const u_char* record = nullptr;
    uint64_t number = 0;
    // A read error (a file cut mid-record) ends the list where the whole records end.
    while (pcap_next_ex(capture, &header, &record) == 1) {
        ++number;
        if (header->caplen < kHeaderSize) continue;
        const auto id = Field<uint64_t>(record, 0);
        const char type = static_cast<char>(record[8]);
        const uint8_t xfer = record[9];
        const uint8_t endpoint = record[10];
        if (xfer != kBulk || (endpoint != kEndpointOut && endpoint != kEndpointIn)) continue;
        const auto status = Field<int32_t>(record, 28);
        const auto length = Field<uint32_t>(record, 32);
        const size_t captured = std::min<size_t>(Field<uint32_t>(record, 36), header->caplen - kHeaderSize);
        const u_char* data = record + kHeaderSize;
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
            step.result = status < 0 ? status : static_cast<int>(length);
            if (!step.out) step.bytes.assign(data, data + captured);
            step.completed = true;
        }
    }
    pcap_close(capture);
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
