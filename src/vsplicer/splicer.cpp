// The device model: how the virtual splicer answers each packet the host writes, and how
// armed faults spoil its replies.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "vsplicer/content.h"
#include "vsplicer/splicer_impl.h"

namespace vsplicer {
namespace {

// Command bytes sit at frame byte 2; the selectors are the third payload byte of a read request
// for block 0. Any other command is ignored, and any other selector gets a header reporting length
// 0.
constexpr uint8_t kCmdSetting = 1;
constexpr uint8_t kCmdFirmware = 2;
constexpr uint8_t kCmdRead = 3;
constexpr uint8_t kSelHistory = 1;
constexpr uint8_t kSelIdentity = 4;
constexpr uint8_t kSelImage = 5;
// Only history and image data replies are capped at this size; an identity data reply carries as
// much as `remaining` asks for, up to the end of the object.
constexpr size_t kMaxData = 504;     // data bytes per history/image reply
constexpr size_t kIdentitySize = 42;
// Once the queue holds more than this, Emit moves the oldest reply's buffer to the spare pool, so
// a host that writes without reading finds only the last 32 replies.
constexpr size_t kMaxQueued = 32;    // a real endpoint buffers little; oldest replies fall off

// Multi-byte fields are little-endian; Put32 writes the low half and then the high half through
// Put16.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}
uint8_t Xor(const uint8_t* p, size_t n) {
    uint8_t x = 0;
    for (size_t i = 0; i < n; ++i) x ^= p[i];
    return x;
}
// Writes the length field and the checksum of a frame whose payload is already in place.
void Seal(std::vector<uint8_t>& f) {
    // Layout is FE EF, cmd, a two-byte length, the payload, then a checksum, so the payload is
    // size - 6. The checksum covers cmd, length and payload (size - 3 bytes from index 2), so the
    // length must be written first. Example: a 12-byte header reply gets length 6 and an XOR of
    // f[2..10].
    Put16(&f[3], static_cast<uint32_t>(f.size() - 6));
    f.back() = Xor(&f[2], f.size() - 3);
}
// Recomputes only the checksum and keeps the length field, for faults that edit a sealed frame in
// place.
void Reseal(std::vector<uint8_t>& f) { f.back() = Xor(&f[2], f.size() - 3); }
bool PassesChecksum(const std::vector<uint8_t>& f) {
    // Eight bytes is the smallest frame built here (an empty data reply: six framing bytes plus
    // the two-byte block echo), so anything shorter counts as not whole.
    return f.size() >= 8 && Xor(&f[2], f.size() - 3) == f.back();
}
// Start of a frame of `payload` bytes: FE EF cmd len len, payload zeroed, checksum slot.
void Frame(std::vector<uint8_t>& f, uint8_t cmd, size_t payload) {
    // Every buffer passed in is empty (TakeBuffer clears it), so resize zero-fills the payload.
    // Seal fills the length and checksum later; Frame(f, 3, 6) gives 12 bytes.
    f.resize(payload + 6);
    f[0] = 0xFE;
    f[1] = 0xEF;
    f[2] = cmd;
}

}  // namespace

// ---------------------------------------------------------------- wire

bool Splicer::Impl::Receive(const uint8_t* bytes, size_t size, Clock::time_point writtenAt) {
    // `exchanges` counts every write, including empty, malformed or ignored ones, and Unplug
    // faults are targeted at it. Each write is also copied into `requests`.
    std::lock_guard lock(mutex);
    ++exchanges;
    requests.emplace_back(bytes, bytes + size);
    const Clock::time_point due = writtenAt + latency;

    // Even while silent, the write is counted and recorded, and armed Unplug faults below still
    // fire.
    if (silent) {
        // Hung: takes what it is sent and says nothing.
    } else if (size == 0) {
        // The host saw a bad acknowledgement: say the last one again.
        if (!lastAck.empty()) {
            // lastAck was saved before faults touched it, so the repeat starts clean. It still
            // passes through Emit as a new reply number, where faults armed on that number apply.
            // It keeps the original restart flag.
            std::vector<uint8_t> f = TakeBuffer();
            f.assign(lastAck.begin(), lastAck.end());
            Emit(std::move(f), ReplyKind::Ack, due, lastAckRestarts);
        }
    } else if (size >= 6 && bytes[0] == 0xFE && bytes[1] == 0xEF &&
               size == static_cast<size_t>(U16(bytes + 3)) + 6 &&
               Xor(bytes + 2, size - 3) == bytes[size - 1]) {
        // Packets with bad framing or checksum are dropped silently, as the device does.
        const uint8_t* payload = bytes + 5;
        // Reached only when the length field equals size - 6 and the checksum matches. n is the
        // payload length; a 13-byte read request gives n = 7.
        const size_t n = size - 6;
        switch (bytes[2]) {
        case kCmdSetting:
            // A setting packet whose first payload byte is 0x05 stores its second byte as the
            // model code; other settings are accepted without effect.
            if (n >= 2 && payload[0] == 0x05) modelCode = payload[1];
            break;
        case kCmdFirmware: HandleFirmware(payload, n, due); break;
        case kCmdRead: HandleRead(payload, n, due); break;
        default: break;  // unknown commands are ignored
        }
    }

    // Unplug faults match the exchange count just incremented. The reply this write produced has
    // already been queued and is discarded with the rest. Returning right after erase means the
    // invalidated iterator is never used again.
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (it->fault.kind == Fault::Kind::Unplug && it->target == exchanges) {
            faults.erase(it);
            PowerCycleLocked();  // whatever it had queued is lost with it
            return true;
        }
    }
    return false;
}

void Splicer::Impl::HandleRead(const uint8_t* payload, size_t n, Clock::time_point due) {
    // Shorter requests get no reply. Block 0 is a header request: it chooses the object later data
    // requests read and answers with that object's length.
    if (n < 3) return;
    const uint16_t block = U16(payload);
    std::vector<uint8_t> f = TakeBuffer();
    if (block == 0) {
        int64_t length = 0;
        // Reset first, so an unknown selector, an empty history or a refused image number leaves
        // data requests reading nothing.
        source = Source::None;
        if (payload[2] == kSelIdentity) {
            identityObject = BuildIdentity();
            // A declaredLength of -1 announces the full 42 bytes. Any other value is announced as
            // given, and BuildIdentity resizes the object to it.
            length = identity.declaredLength == -1 ? static_cast<int64_t>(kIdentitySize)
                                                   : identity.declaredLength;
            source = Source::Identity;
        } else if (payload[2] == kSelHistory) {
            length = static_cast<int64_t>(HistoryLocked().size());
            if (length > 0) source = Source::History;
        } else if (payload[2] == kSelImage && n >= 7) {
            const uint32_t number = U32(payload + 3);
            // Images 1 to 500 that were not removed are built once and kept until a different
            // number is asked for. SetImageSize or RemoveImage force a rebuild by zeroing
            // imageCacheNumber.
            if (number >= 1 && number <= 500 && !removedImages.count(number)) {
                if (imageCacheNumber != number) {
                    imageCache = MakeImage(imageWidth, imageHeight, number);
                    imageCacheNumber = number;
                }
                length = static_cast<int64_t>(imageCache.size());
                source = Source::Image;
            }
        }
        // The length field is 32 bits; the clamp keeps the announced length within int32 range.
        length = std::min<int64_t>(length, INT32_MAX);
        Frame(f, kCmdRead, 6);
        Put16(&f[5], 0);
        Put32(&f[7], static_cast<uint32_t>(length));
        Seal(f);
        Emit(std::move(f), ReplyKind::Header, due);
        return;
    }
    // A nonzero block without offset and remaining gets no reply; the unused buffer goes back to
    // the pool.
    if (n < 10) {  // not a data request
        spare.push_back(std::move(f));
        return;
    }
    // Data request: serve from the object the last header request chose. The device trusts
    // neither offset nor remaining: an offset past the object gives a reply with no data.
    const size_t offset = U32(payload + 2);
    const size_t remaining = U32(payload + 6);
    const std::vector<uint8_t>& object = SourceBytes();
    // Example: for a 1000-byte image, offset 900 and remaining 504 give 100 bytes. Offset 1000
    // gives a reply holding only the block echo. Offset 0 with remaining 800 is cut to 504 by the
    // cap below.
    size_t count = offset < object.size() ? std::min(remaining, object.size() - offset) : 0;
    if (source != Source::Identity) count = std::min(count, kMaxData);
    Frame(f, kCmdRead, 2 + count);
    Put16(&f[5], block);
    if (count) std::memcpy(&f[7], object.data() + offset, count);
    Seal(f);
    Emit(std::move(f), ReplyKind::Data, due);
}

void Splicer::Impl::HandleFirmware(const uint8_t* payload, size_t n, Clock::time_point due) {
    if (n < 2) return;
    const uint16_t block = U16(payload);
    if (block == 0) {
        // The start packet is block 0, a 32-bit announced size, and a kind byte.
        if (n < 7) return;  // a start packet without size and kind is not understood
        ReceivedFirmware file;
        file.size = U32(payload + 2);
        file.kind = payload[6];
        // A zero-size file is complete at once, so it counts toward the restart on its start
        // packet.
        file.complete = file.size == 0;
        const bool restarts = file.complete && CountsToRestart();
        // Growing by doubling would copy megabytes between two blocks and stall the exchange
        // the host is timing; no more than 65,535 blocks can follow, whatever size is announced.
        file.data.reserve(std::min<size_t>(file.size, size_t{65535} * 504));
        // Every started file is kept, including one left unfinished when a new start packet
        // arrives. Block numbering restarts at 1.
        firmware.push_back(std::move(file));
        firmwareOpen = !firmware.back().complete;
        firmwareNext = 1;
        // Only the start acknowledgement waits startAckDelay on top of the latency.
        SendAck(0, true, due + startAckDelay, restarts);
        return;
    }
    // firmwareNext does not advance here, so the host can resend the expected block. Example:
    // expecting 5 and receiving 7, the model acknowledges 4 as not accepted.
    if (!firmwareOpen || block != firmwareNext || n == 2) {
        // Out of step: repeat the last block taken, which the host sees as a bad reply.
        SendAck(static_cast<uint16_t>(firmwareNext > 0 ? firmwareNext - 1 : 0), false, due);
        return;
    }
    ReceivedFirmware& file = firmware.back();
    // Bytes beyond the announced size are discarded, so data never outgrows size. Example: size
    // 1000 with 504 held takes 496 of a 504-byte block and completes the file.
    const size_t room = file.size - file.data.size();
    file.data.insert(file.data.end(), payload + 2, payload + 2 + std::min(n - 2, room));
    file.complete = file.data.size() >= file.size;
    firmwareOpen = !file.complete;
    ++firmwareNext;
    SendAck(block, true, due, file.complete && CountsToRestart());
}

bool Splicer::Impl::CountsToRestart() {
    // Counts every completed file since the last power cycle. Only the file whose count equals
    // restart.files (at least 1) triggers, and only when restart.after is not negative; with files
    // = 2, the second file triggers.
    ++filesSincePlug;
    return restart.after.count() >= 0 && filesSincePlug == std::max(1, restart.files);
}

void Splicer::Impl::SendAck(uint16_t block, bool accepted, Clock::time_point due, bool restarts) {
    std::vector<uint8_t> f = TakeBuffer();
    Frame(f, kCmdFirmware, 10);
    Put16(&f[5], block);
    f[7] = accepted ? 0x00 : 0x01;  // status; the host does not look at it
    Seal(f);
    // Kept before Emit applies any fault, so a zero-length write can repeat it unspoiled.
    lastAck.assign(f.begin(), f.end());
    lastAckRestarts = restarts;
    Emit(std::move(f), ReplyKind::Ack, due, restarts);
    // Silence starts after this acknowledgement is queued: the ack for silentAfterBlock still
    // reaches the host, and every later write is left unanswered until a power cycle or
    // SetSilentAfterBlock.
    if (accepted && silentAfterBlock >= 0 && block == silentAfterBlock) silent = true;
}

std::vector<uint8_t> Splicer::Impl::TakeBuffer() {
    // An empty pool yields a fresh vector. A recycled one is cleared but keeps its capacity.
    if (spare.empty()) return {};
    std::vector<uint8_t> b = std::move(spare.back());
    spare.pop_back();
    b.clear();
    return b;
}

// Counts the reply and spoils it as the faults armed on it say, then queues it.
void Splicer::Impl::Emit(std::vector<uint8_t> f, ReplyKind kind, Clock::time_point due, bool restarts) {
    // Dropped replies are counted too. Faults target absolute reply numbers; each match applies
    // once and is erased, and several can spoil the same reply.
    ++replies;
    bool drop = false;
    int cut = -1;
    size_t extra = 0;
    bool flip = false;
    for (auto it = faults.begin(); it != faults.end();) {
        if (it->fault.kind == Fault::Kind::Unplug || it->target != replies) {
            ++it;
            continue;
        }
        const Fault& fault = it->fault;
        switch (fault.kind) {
        case Fault::Kind::BadChecksum: flip = true; break;
        case Fault::Kind::ShortReply: cut = std::max(0, fault.length); break;
        case Fault::Kind::LongReply: extra = static_cast<size_t>(std::max(0, fault.length)); break;
        case Fault::Kind::NoReply: drop = true; break;
        // WrongEcho, WrongCommand and BadLength reseal, so the frame still passes its checksum and
        // only the named field is wrong. BadLength on a non-header reply is used up without
        // effect.
        case Fault::Kind::WrongEcho:
            Put16(&f[5], static_cast<uint32_t>(fault.value));
            Reseal(f);
            break;
        case Fault::Kind::WrongCommand:
            f[2] = static_cast<uint8_t>(fault.value);
            Reseal(f);
            break;
        case Fault::Kind::BadLength:
            if (kind == ReplyKind::Header) {
                Put32(&f[7], static_cast<uint32_t>(fault.value));
                Reseal(f);
            }
            break;
        case Fault::Kind::Unplug: break;
        }
        it = faults.erase(it);
    }
    // Order matters. The flip happens before any cut, so a cut frame's last byte is whatever lay
    // there. Padding happens after the cut.
    if (flip) f.back() ^= 0xFF;
    if (cut >= 0 && static_cast<size_t>(cut) < f.size()) f.resize(static_cast<size_t>(cut));
    if (extra > 0) {
        f.insert(f.end(), extra, 0xA5);
        // Padding can by chance leave the XOR test passing; flipping the last byte then makes sure
        // the long frame fails it.
        if (PassesChecksum(f)) f.back() ^= 0x5A;  // a long reply must not look whole
    }
    // A dropped reply still used its reply number; only its buffer is recycled.
    if (drop) {
        spare.push_back(std::move(f));
        return;
    }
    queue.push_back({std::move(f), due, restarts});
    replyQueued.notify_all();
    if (queue.size() > kMaxQueued) {
        spare.push_back(std::move(queue.front().bytes));
        queue.pop_front();
    }
}

const std::vector<uint8_t>& Splicer::Impl::SourceBytes() const {
    // Source::None reads from this shared empty vector, so data requests after a refused header
    // get empty replies.
    static const std::vector<uint8_t> kNothing;
    switch (source) {
    case Source::Identity: return identityObject;
    case Source::History: return history;
    case Source::Image: return imageCache;
    case Source::None: break;
    }
    return kNothing;
}

std::vector<uint8_t> Splicer::Impl::BuildIdentity() const {
    // Layout: marker, model, up to 24 serial bytes at 2, a 32-bit version at 26, then extra bytes
    // from 30. A short serial leaves zeros.
    std::vector<uint8_t> b(kIdentitySize, 0);
    b[0] = identity.marker;
    b[1] = identity.model;
    std::memcpy(&b[2], identity.serial.data(), std::min<size_t>(identity.serial.size(), 24));
    Put32(&b[26], identity.version);
    std::copy(identity.extra.begin(), identity.extra.end(), b.begin() + 30);
    // The declared length cuts the object or zero-pads it; negative values give an empty object.
    if (identity.declaredLength != -1) b.resize(static_cast<size_t>(std::max(0, identity.declaredLength)));
    return b;
}

int Splicer::Impl::Deliver(uint8_t* out, size_t size, const std::atomic<bool>& alive,
                           int timeoutMs) {
    // Taken before the lock, so the timeout runs from the call and includes any wait for the
    // mutex.
    const Clock::time_point start = Clock::now();
    std::unique_lock lock(mutex);
    for (;;) {
        // With nothing queued the read fails at once and does not wait out timeoutMs.
        if (queue.empty()) return -ETIMEDOUT;
        const Clock::time_point due = queue.front().due;
        if (Clock::now() >= due) break;
        // Example: with a 100 ms timeout and a reply due in 150 ms, the read waits 100 ms and
        // returns -ETIMEDOUT; the reply stays queued for a later read.
        const bool timesOut = timeoutMs > 0 && due > start + std::chrono::milliseconds(timeoutMs);
        const Clock::time_point until = timesOut ? start + std::chrono::milliseconds(timeoutMs) : due;
        // Wait without the lock so that the device stays reachable. Long waits sleep in short
        // steps (an unplug must end them quickly); the last stretch spins, since sleeping
        // would oversleep the latency.
        lock.unlock();
        for (Clock::time_point now = Clock::now(); now < until; now = Clock::now()) {
            if (!alive.load(std::memory_order_relaxed)) return -ENODEV;
            if (until - now > std::chrono::milliseconds(2))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (timesOut) return alive.load() ? -ETIMEDOUT : -ENODEV;
        // The queue may have changed while unlocked (a power cycle empties it), so the loop checks
        // it again under the lock.
        lock.lock();
    }
    if (!alive.load(std::memory_order_relaxed)) return -ENODEV;
    // Reading the reply that completes the restart's upload sets restartDue for TakeRestart.
    Taken(queue.front());
    std::vector<uint8_t> r = std::move(queue.front().bytes);
    queue.pop_front();
    // A reply longer than `size` is cut, and its rest is lost with the buffer.
    const size_t n = std::min(size, r.size());
    if (n) std::memcpy(out, r.data(), n);
    spare.push_back(std::move(r));
    return static_cast<int>(n);
}

bool Splicer::Impl::TakeDue(Clock::time_point now, std::vector<uint8_t>& out,
                            Clock::time_point* nextDue) {
    std::lock_guard lock(mutex);
    // Same rule as Deliver, except the whole reply is copied out and the call never waits.
    if (queue.empty() || queue.front().due > now) {
        if (nextDue) *nextDue = queue.empty() ? Clock::time_point::max() : queue.front().due;
        return false;
    }
    Taken(queue.front());
    out.assign(queue.front().bytes.begin(), queue.front().bytes.end());
    spare.push_back(std::move(queue.front().bytes));
    queue.pop_front();
    return true;
}

void Splicer::Impl::WaitForReply(Clock::time_point until) {
    std::unique_lock lock(mutex);
    // The power-cycle count is snapshotted so a power cycle wakes the waiter even when the queue
    // stays empty; the predicate also absorbs spurious wakeups.
    const int64_t cycles = powerCycles;
    replyQueued.wait_until(lock, until, [&] { return !queue.empty() || powerCycles != cycles; });
}

std::optional<std::chrono::milliseconds> Splicer::Impl::TakeRestart() {
    std::lock_guard lock(mutex);
    // Cleared on return, so each restart is reported once. Only the identity fields the restart
    // sets are changed.
    if (!restartDue) return std::nullopt;
    restartDue = false;
    if (restart.version) identity.version = *restart.version;
    if (restart.serial) identity.serial = *restart.serial;
    if (restart.model) identity.model = *restart.model;
    return restart.after;
}

void Splicer::Impl::PowerCycle() {
    std::lock_guard lock(mutex);
    PowerCycleLocked();
}

void Splicer::Impl::PowerCycleLocked() {
    // The count wakes WaitForReply. Only transfer state goes: identity, history, received files,
    // armed faults and recorded requests stay.
    ++powerCycles;
    replyQueued.notify_all();
    while (!queue.empty()) {
        spare.push_back(std::move(queue.front().bytes));
        queue.pop_front();
    }
    lastAck.clear();
    lastAckRestarts = false;
    silent = false;
    filesSincePlug = 0;
    restartDue = false;
    source = Source::None;
    firmwareOpen = false;
    firmwareNext = 0;
}

// ---------------------------------------------------------------- test interface

Splicer::Splicer() : m_impl(std::make_unique<Impl>()) { SetHistorySize(65536); }
Splicer::~Splicer() = default;

void Splicer::SetIdentity(const Identity& id) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->identity = id;
}
Identity Splicer::GetIdentity() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->identity;
}
void Splicer::SetHistorySize(size_t bytes) {
    std::lock_guard lock(m_impl->mutex);
    // The old history is discarded now; the new one is made on its first read through
    // HistoryLocked.
    m_impl->history.clear();
    m_impl->historyToMake = bytes;
}
void Splicer::SetHistoryFile(std::vector<uint8_t> exportFile) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->history = std::move(exportFile);
    m_impl->historyToMake.reset();
}
std::vector<uint8_t> Splicer::HistoryFile() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->HistoryLocked();
}

std::vector<uint8_t>& Splicer::Impl::HistoryLocked() {
    // Callers hold the mutex. A pending size is turned into a history once; SetHistoryFile cancels
    // it.
    if (historyToMake) {
        history = MakeHistoryFile(*historyToMake);
        historyToMake.reset();
    }
    return history;
}
void Splicer::SetImageSize(uint16_t width, uint16_t height) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->imageWidth = width;
    m_impl->imageHeight = height;
    // Zeroing the cache number forces the next image header to rebuild at the new size.
    m_impl->imageCacheNumber = 0;
}
void Splicer::RemoveImage(uint32_t number) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->removedImages.insert(number);
    if (m_impl->imageCacheNumber == number) m_impl->imageCacheNumber = 0;
}
std::vector<uint8_t> Splicer::ImageObject(uint32_t number) const {
    std::lock_guard lock(m_impl->mutex);
    // Same acceptance rule as a header request, but built fresh each call without touching the
    // cache.
    if (number < 1 || number > 500 || m_impl->removedImages.count(number)) return {};
    return MakeImage(m_impl->imageWidth, m_impl->imageHeight, number);
}
int Splicer::ModelCode() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->modelCode;
}
std::vector<ReceivedFirmware> Splicer::ReceivedFiles() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->firmware;
}
void Splicer::Arm(const Fault& fault) {
    std::lock_guard lock(m_impl->mutex);
    // `at` is relative to the current count and at least 1. Example: with 7 replies so far, at = 0
    // or 1 targets reply 8, the next one. Unplug counts writes instead.
    const int64_t base = fault.kind == Fault::Kind::Unplug ? m_impl->exchanges : m_impl->replies;
    m_impl->faults.push_back({fault, base + std::max(1, fault.at)});
}
// An atomic flag, so no lock is taken.
void Splicer::SetWaitingReads(bool wait) { m_impl->waitingReads = wait; }
void Splicer::ClearFaults() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->faults.clear();
}
void Splicer::SetLatency(std::chrono::nanoseconds perExchange) {
    std::lock_guard lock(m_impl->mutex);
    // A negative latency is clamped to zero.
    m_impl->latency = std::max(perExchange, std::chrono::nanoseconds{0});
}
void Splicer::SetStartAckDelay(std::chrono::nanoseconds delay) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->startAckDelay = std::max(delay, std::chrono::nanoseconds{0});
}
void Splicer::SetSilentAfterBlock(int block) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->silentAfterBlock = block;
    // Clearing `silent` lets a new threshold start over even on a model that already went quiet.
    m_impl->silent = false;
}
void Splicer::SetRestart(const Restart& restart) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->restart = restart;
}
std::vector<std::vector<uint8_t>> Splicer::Requests() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->requests;
}
bool Splicer::LoadReplay(const std::string& path, std::string* error) {
    // Loading runs outside the lock. The replay is installed even when Load fails, and its result
    // is returned.
    auto replay = std::make_shared<Replay>();
    const bool loaded = replay->Load(path, error);
    std::lock_guard lock(m_impl->mutex);
    m_impl->replay = std::move(replay);
    return loaded;
}
void Splicer::ClearRequests() {
    std::lock_guard lock(m_impl->mutex);
    m_impl->requests.clear();
}

}  // namespace vsplicer
