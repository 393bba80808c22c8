// One shape for the long jobs (the history and image downloads, the firmware upload): what
// happens is told as events to one observer, and a stop token asks the job to end at its next
// exchange. Front ends turn the events into pictures or terminal lines; the procedures never
// draw or print. Events come from the thread that runs the job.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

namespace tessaly {

enum class JobKind {
    HistoryDownload,
    ImageDownload,
    FirmwareFiles,    // firmware images, one row each
    FirmwarePackage,  // the members of a package, one overall bar
};

// The texts a job gives for its progress area (not its message boxes), by identity: a picture
// decides by it where to draw, a terminal prints the text that comes with it.
enum class JobText {
    Waiting,         // the history or image request is out
    ExportNotFound,  // the splicer holds no history export
    ImageNotFound,
    Complete,        // the upload's closing texts
    InvalidFile,
    Timeout,
};

// How a job ended; the procedure's own result tells the details.
enum class JobStatus {
    Done,
    Failed,
    Cancelled,  // the user declined to save what arrived
    Stopped,    // a stop request ended it between two exchanges
};

// One unit of a job: a firmware file, or the one object a download reads.
struct JobItem {
    int index = 0;
    int count = 1;
    std::string name;
    uint64_t size = 0;  // bytes, where known when the item starts
    uint8_t code = 0;   // the firmware kind code; 0 for downloads
};

// Every event is optional to observe. A job that reported JobStarted reports JobEnded last.
class JobObserver {
public:
    virtual ~JobObserver() = default;
    virtual void JobStarted(JobKind /*kind*/) {}
    // Before any item starts, each item the job will take, in order.
    virtual void ItemListed(int /*index*/, const std::string& /*name*/) {}
    virtual void ItemStarted(const JobItem& /*item*/) {}
    // `done` of `total` bytes of item `index`.
    virtual void Progress(int /*index*/, uint64_t /*done*/, uint64_t /*total*/) {}
    // `failed`: the item was given up or its transfer failed.
    virtual void ItemEnded(int /*index*/, int /*count*/, bool /*failed*/) {}
    virtual void Message(JobText /*id*/, const std::string& /*text*/) {}
    virtual void JobEnded(JobStatus /*status*/) {}
};

// Set from any thread (also from a signal handler), seen by the job at its next check.
class StopToken {
public:
    void RequestStop() { m_bStop.store(true); }
    bool StopRequested() const { return m_bStop.load(); }
    void Reset() { m_bStop.store(false); }

private:
    std::atomic<bool> m_bStop{false};
    static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
};

}  // namespace tessaly
