// The upload: layout pass, then each accepted file announced and sent in acknowledged blocks,
// then the closing text.
#include "firmware/firmware_upload.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/bytes.h"
#include "platform/error_text.h"
#include "platform/files.h"
#include "platform/sleep_inhibitor.h"
#include "firmware/firmware_kinds.h"
#include "firmware/firmware_texts.h"
#include "firmware/firmware_wire.h"
#include "base/log.h"
#include "link/protocol.h"

namespace tessaly {

namespace {

// Reads exactly `count` bytes unless the file ends or fails first; returns the bytes read, or
// -1 on a read error.
int64_t ReadFully(const platform::File& file, uint8_t* out, size_t count) {
    size_t got = 0;
    while (got < count) {
        const int64_t r = platform::Read(file, out + got, count - got);
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<int64_t>(got);
}

// Reads a file's blocks ahead in chunks of whole blocks: a system call for every block would
// cost about one per cent of each exchange. Reads no further than the size announced.
class BlockReader {
public:
    BlockReader(const platform::File& file, uint32_t size) : m_file(file), m_unread(size) {}

    // The next `count` bytes into `out`; false when the file fails or ends before them.
    bool Next(uint8_t* out, size_t count) {
        if (m_pos + count > m_filled) {
            const size_t want = std::min<size_t>(m_chunk.size(), m_unread);
            if (ReadFully(m_file, m_chunk.data(), want) != static_cast<int64_t>(want)) return false;
            m_unread -= want;
            m_filled = want;
            m_pos = 0;
            if (count > m_filled) return false;
        }
        std::memcpy(out, m_chunk.data() + m_pos, count);
        m_pos += count;
        return true;
    }

private:
    static constexpr size_t kChunkBlocks = 130;  // just under 64 KiB
    const platform::File& m_file;
    size_t m_unread;
    std::vector<uint8_t> m_chunk = std::vector<uint8_t>(kChunkBlocks * kFirmwareBlockBytes);
    size_t m_filled = 0;
    size_t m_pos = 0;
};

// A failed transfer means the splicer has gone when the link says so or the library does.
bool DeviceGone(const CLibUSB& link, int result) {
    return result == -ENODEV || !link.IsOpen();
}

}  // namespace

// ---------------------------------------------------------------- plan

UploadPlan PlanUpload(const std::vector<std::string>& paths, const std::vector<uint64_t>* sizes) {
    UploadPlan plan;
    plan.empty = paths.empty();
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        PlannedFile file;
        file.path = path;
        file.name = std::string(FileNameOf(path));
        file.kind = ClassifyFirmwareName(file.name);
        if (file.kind < 0) {
            Log(LogLevel::Info, "upload: %s is not a firmware image name: not sent", file.name.c_str());
            plan.dropped.push_back(path);
            continue;
        }
        file.code = FirmwareKindCode(file.kind);
        if (sizes != nullptr && i < sizes->size()) {
            file.size = (*sizes)[i];
        } else if (file.notAFile = DescribeNonFile(path); !file.notAFile.empty()) {
            file.state = PlannedState::NotAFile;
        } else {
            // The size by stat, which needs no read permission: a file too large is refused
            // however it opens. Opened as the send opens it (non-blocking) to tell if it can be.
            const platform::FileStatus st = platform::StatusOf(path, true);
            const bool known = st.kind == platform::FileKind::Regular;
            file.size = known ? st.size : 0;
            if (!known || !platform::OpenForReading(path).Valid()) file.state = PlannedState::Unopenable;
        }
        if (file.size > kMaxFirmwareFileBytes) file.state = PlannedState::TooLarge;
        plan.accepted.push_back(std::move(file));
    }
    return plan;
}

const PlannedFile* UploadPlan::Refusal() const {
    // A file the block numbers cannot carry is refused before anything is sent, so a set of
    // images is never cut off half-way for this reason; so is a FIFO, whose opening would wait
    // for a writer for good, or anything else that is no file.
    for (const PlannedFile& file : accepted)
        if (file.state == PlannedState::TooLarge || file.state == PlannedState::NotAFile) return &file;
    return nullptr;
}

UploadOutcome UploadPlan::Outcome() const {
    if (const PlannedFile* refusal = Refusal())
        return refusal->state == PlannedState::TooLarge ? UploadOutcome::FileTooLarge : UploadOutcome::AccessDenied;
    for (const PlannedFile& file : accepted)
        if (file.state == PlannedState::Unopenable) return UploadOutcome::AccessDenied;
    return accepted.empty() ? UploadOutcome::InvalidFile : UploadOutcome::Complete;
}

std::string EndingText(const UploadResult& result) {
    switch (result.outcome) {
    case UploadOutcome::Empty: return {};
    case UploadOutcome::Complete: return kTextComplete;
    case UploadOutcome::InvalidFile: return kTextInvalidFile;
    case UploadOutcome::Timeout: return kTextTimeout;
    case UploadOutcome::AccessDenied:
        return result.notAFile.empty() ? kTextAccessDenied : FillIn(FillIn(kTextNotAFile, result.file), result.notAFile);
    case UploadOutcome::NotConnected: return kTextNotConnected;
    case UploadOutcome::FileTooLarge: return FileTooLargeText(result.file);
    case UploadOutcome::ReadError: return FillIn(kTextReadError, result.file);
    case UploadOutcome::Stopped: return kTextStopped;
    }
    return {};
}

// ---------------------------------------------------------------- run

namespace {

// One run's state: the link, the host and the block buffers.
class UploadRun {
public:
    UploadRun(CLibUSB& link, const UploadHost& host) : m_link(link), m_host(host) {}
    UploadResult Run(const UploadPlan& plan, bool packageMode);

private:
    bool StopRequested() const { return m_host.stop != nullptr && m_host.stop->StopRequested(); }
    // Sends one file; returns Complete, Timeout (given up) or the outcome that ends the run.
    UploadOutcome SendFile(int row, int fileCount, const PlannedFile& file);
    // One exchange under the link's lock: `length` bytes of payload (or a zero-length packet
    // when `zeroLength`), then the acknowledgement read into m_ack. Returns the read's result.
    int Exchange(const uint8_t* payload, int length, bool zeroLength);
    // Before the run's first packet: asks the system once to stay awake, when the host wants it.
    void KeepAwake();

    CLibUSB& m_link;
    const UploadHost& m_host;
    bool m_bAwakeAsked = false;
    // Let go as soon as nothing more is sent, before the run's last events: what a front end
    // shows at the end (a message box that waits for the user) must not keep the PC awake.
    platform::SleepInhibitor m_awake;
    // The block being built: block number, then up to 504 file bytes; acknowledgements are read
    // into a buffer of their own so a bad one never spoils a block.
    uint8_t m_block[2 + kFirmwareBlockBytes]{};
    uint8_t m_ack[32]{};
};

int UploadRun::Exchange(const uint8_t* payload, int length, bool zeroLength) {
    auto lock = m_link.LockExchange();
    const int written = zeroLength ? m_link.WriteZeroLengthPacket()
                                   : m_link.SendPacket(kCommandFirmware, payload, length);
    if (m_host.betweenWriteAndRead) m_host.betweenWriteAndRead();
    // A write that fails is seen as a missing acknowledgement, unless the device has gone.
    if (written < 0 && DeviceGone(m_link, written)) return -ENODEV;
    return m_link.ReadReply(m_ack, kAckReadSize, m_host.ackTimeoutMs);
}

void UploadRun::KeepAwake() {
    if (!m_host.holdOffSleep || m_bAwakeAsked) return;
    m_bAwakeAsked = true;
    std::string why;
    m_awake = platform::HoldOffSleep(kSleepHeldOffWhy, &why);
    if (m_awake.Held()) {
        Log(LogLevel::Debug, "upload: sleep, shutdown and idle held off until the upload ends");
    } else {
        Log(LogLevel::Info, "upload: sleep and shutdown not held off (%s); the upload goes on", why.c_str());
    }
}

UploadResult UploadRun::Run(const UploadPlan& plan, bool packageMode) {
    UploadResult result;
    if (plan.empty) return result;
    JobObserver& events = m_host.events;
    events.JobStarted(packageMode ? JobKind::FirmwarePackage : JobKind::FirmwareFiles);

    const std::vector<PlannedFile>& accepted = plan.accepted;
    for (size_t row = 0; row < accepted.size(); ++row) events.ItemListed(static_cast<int>(row), accepted[row].name);
    const int count = static_cast<int>(accepted.size());

    auto endEarly = [&](UploadOutcome outcome, const PlannedFile& file) {
        m_awake.Release();
        result.outcome = outcome;
        result.file = file.name;
        result.notAFile = file.notAFile;
        events.JobEnded(outcome == UploadOutcome::Stopped ? JobStatus::Stopped : JobStatus::Failed);
        return result;
    };
    if (const PlannedFile* refusal = plan.Refusal()) return endEarly(plan.Outcome(), *refusal);

    bool givenUp = false;
    for (int row = 0; row < count; ++row) {
        const PlannedFile& file = accepted[static_cast<size_t>(row)];
        const UploadOutcome outcome = SendFile(row, count, file);
        if (outcome == UploadOutcome::Timeout) {
            givenUp = true;
            ++result.filesGivenUp;
        } else if (outcome == UploadOutcome::Complete) {
            ++result.filesSent;
        } else {
            return endEarly(outcome, file);
        }
        events.ItemEnded(row, count, outcome == UploadOutcome::Timeout);
    }
    m_awake.Release();

    JobText closing = JobText::Complete;
    if (count == 0) {
        result.outcome = UploadOutcome::InvalidFile;
        closing = JobText::InvalidFile;
    } else if (givenUp) {
        result.outcome = UploadOutcome::Timeout;
        closing = JobText::Timeout;
    } else {
        result.outcome = UploadOutcome::Complete;
    }
    events.Message(closing, EndingText(result));
    events.JobEnded(result.outcome == UploadOutcome::Complete ? JobStatus::Done : JobStatus::Failed);
    return result;
}

UploadOutcome UploadRun::SendFile(int row, int fileCount, const PlannedFile& file) {
    // Non-blocking: a FIFO put in the file's place since the check must not hang the run.
    const platform::File handle = platform::OpenForReading(file.path);
    const platform::FileStatus st = handle.Valid() ? platform::StatusOf(handle) : platform::FileStatus{};
    if (st.kind != platform::FileKind::Regular) return UploadOutcome::AccessDenied;
    if (st.size > kMaxFirmwareFileBytes) return UploadOutcome::FileTooLarge;  // grew since the check
    const auto size = static_cast<uint32_t>(st.size);
    const uint8_t kindCode = FirmwareKindCode(file.kind);
    m_host.events.ItemStarted(JobItem{row, fileCount, file.name, size, kindCode});

    if (StopRequested()) return UploadOutcome::Stopped;
    if (!m_link.IsOpen()) return UploadOutcome::NotConnected;

    KeepAwake();
    uint8_t start[kStartPayloadSize];
    BuildStartPayload(size, kindCode, start);
    int n = Exchange(start, kStartPayloadSize, false);

    BlockReader reader(handle, size);
    uint32_t sent = 0;
    int bad = 0;
    uint16_t expected = 0;
    for (;;) {
        if (n < 0 && DeviceGone(m_link, n)) {
            Log(LogLevel::Error, "upload: %s: the splicer has gone", file.name.c_str());
            return UploadOutcome::NotConnected;
        }
        if (AckIsGood(m_ack, n, expected)) {
            if (sent == size) return UploadOutcome::Complete;
            if (StopRequested()) return UploadOutcome::Stopped;
            ++expected;
            PutLe16(m_block, expected);
            const size_t want = std::min<size_t>(kFirmwareBlockBytes, size - sent);
            // The splicer was promised `size` bytes: a file that fails or shrinks meanwhile
            // must not end as if it were complete.
            if (!reader.Next(m_block + kBlockNumberSize, want)) return UploadOutcome::ReadError;
            n = Exchange(m_block, kBlockNumberSize + static_cast<int>(want), false);
            sent += static_cast<uint32_t>(want);
            m_host.events.Progress(row, sent, size);
        } else {
            if (StopRequested()) return UploadOutcome::Stopped;
            if (!m_link.IsOpen()) return UploadOutcome::NotConnected;
            Log(LogLevel::Warning, "upload: %s block %u: %s (bad reply %d of %d)", file.name.c_str(), expected, n < 0 ? platform::ErrorText(-n).c_str() : "bad acknowledgement", bad + 1, kBadRepliesPerFile);
            // Every bad reply is answered, the one that gives the file up too.
            if (++bad >= kBadRepliesPerFile) {
                Log(LogLevel::Error, "upload: %s given up after %d bad replies", file.name.c_str(), bad);
                m_link.WriteZeroLengthPacket();
                return UploadOutcome::Timeout;
            }
            n = Exchange(nullptr, 0, true);
        }
    }
}

}  // namespace

UploadResult Upload(CLibUSB& link, const UploadPlan& plan, bool packageMode, const UploadHost& host) {
    return UploadRun(link, host).Run(plan, packageMode);
}

}  // namespace tessaly
