// Inner state of one virtual splicer: what it holds, its reply queue and its armed faults.
// Shared by the device model (splicer.cpp) and the virtual bus (bus.cpp).
#pragma once

#include "vsplicer/replay.h"
#include "vsplicer/vsplicer.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <optional>
#include <set>

namespace vsplicer {

using Clock = std::chrono::steady_clock;

struct Splicer::Impl {
    // One bulk write to endpoint 0x02, handled at once (the reply becomes due `latency` after
    // `writtenAt`). Returns true when an armed Unplug fault takes the device off the bus now.
    bool Receive(const uint8_t* bytes, size_t size, Clock::time_point writtenAt);
    // One bulk read from endpoint 0x81: the oldest queued reply, cut to `size` bytes (the rest
    // is dropped). Waits until the reply is due (spinning its last stretch); -ETIMEDOUT at once
    // when nothing is queued, or after `timeoutMs` (when above 0) if the reply is due later;
    // -ENODEV when `alive` drops while waiting.
    int Deliver(uint8_t* out, size_t size, const std::atomic<bool>& alive, int timeoutMs);
    // Deliver for front ends that do their own waiting (the usbfs one): the oldest reply, whole,
    // when it is due by `now`; otherwise false, with `nextDue` set to when it will be (max()
    // when nothing is queued). Never waits.
    bool TakeDue(Clock::time_point now, std::vector<uint8_t>& out, Clock::time_point* nextDue);
    // Returns when a reply is queued, the device power-cycles, or at `until`.
    void WaitForReply(Clock::time_point until);
    bool WaitingReads() const { return waitingReads.load(std::memory_order_relaxed); }
    // Once the host has read the acknowledgement that completes the upload the restart counts,
    // and only once: the splicer takes on its new identity and the delay before it is back is
    // returned; the front end then takes it off the bus. Otherwise nothing.
    std::optional<std::chrono::milliseconds> TakeRestart();
    // Device lost power (unplugged or plugged again): queued replies and transfer state go.
    void PowerCycle();
    void PowerCycleLocked();

    enum class ReplyKind { Header, Data, Ack };
    enum class Source { None, Identity, History, Image };
    struct Reply {
        std::vector<uint8_t> bytes;
        Clock::time_point due;
        bool restarts = false;  // read by the host, it sets restartDue
    };
    struct Armed {
        Fault fault;
        int64_t target;  // absolute reply (or, for Unplug, exchange) number
    };

    void HandleRead(const uint8_t* payload, size_t n, Clock::time_point due);
    void HandleFirmware(const uint8_t* payload, size_t n, Clock::time_point due);
    void SendAck(uint16_t block, bool accepted, Clock::time_point due, bool restarts = false);
    // Counts a file just completed; true when it is the one the restart waits for.
    bool CountsToRestart();
    std::vector<uint8_t> TakeBuffer();
    void Emit(std::vector<uint8_t> frame, ReplyKind kind, Clock::time_point due, bool restarts = false);
    void Taken(const Reply& reply) { restartDue = restartDue || reply.restarts; }
    const std::vector<uint8_t>& SourceBytes() const;
    std::vector<uint8_t> BuildIdentity() const;

    mutable std::mutex mutex;
    std::condition_variable replyQueued;  // also told at power cycles
    std::atomic<bool> waitingReads{false};

    Identity identity;
    std::vector<uint8_t> history;
    // A history of this size is made when first asked for (HistoryLocked): a configuration of
    // several splicers costs nothing for those whose history nobody reads.
    std::optional<size_t> historyToMake;
    std::vector<uint8_t>& HistoryLocked();
    uint16_t imageWidth = 320;
    uint16_t imageHeight = 240;
    std::set<uint32_t> removedImages;
    int modelCode = -1;
    std::vector<ReceivedFirmware> firmware;
    bool firmwareOpen = false;    // a file is being received
    uint16_t firmwareNext = 0;    // block number expected next

    Source source = Source::None;  // object chosen by the last header request
    std::vector<uint8_t> identityObject;
    std::vector<uint8_t> imageCache;
    uint32_t imageCacheNumber = 0;  // 0: cache empty

    std::vector<uint8_t> lastAck;  // clean copy, re-queued by a zero-length write
    bool lastAckRestarts = false;  // and whether it is the one a restart waits for
    std::deque<Reply> queue;
    std::vector<std::vector<uint8_t>> spare;  // recycled reply buffers: no allocation per reply
    std::vector<Armed> faults;
    int64_t replies = 0;
    int64_t exchanges = 0;
    int64_t powerCycles = 0;
    std::chrono::nanoseconds latency{0};
    std::chrono::nanoseconds startAckDelay{0};
    int silentAfterBlock = -1;
    bool silent = false;  // set once silentAfterBlock was acknowledged; cleared by power loss
    Restart restart;
    int filesSincePlug = 0;    // complete firmware files since the last power cycle
    bool restartDue = false;   // the acknowledgement that completes the upload was read
    std::vector<std::vector<uint8_t>> requests;
    // Set once, before the splicer is plugged; then read by the transfers without the lock.
    std::shared_ptr<Replay> replay;
};

}  // namespace vsplicer
