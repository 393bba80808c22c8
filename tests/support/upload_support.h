// Fixtures of the firmware tests: file contents, a recording fake of the upload's message boxes
// (the canvas's is in recording_canvas.h), and one run of a list of paths.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "firmware/firmware_package.h"
#include "firmware/firmware_upload.h"
#include "firmware/upload_picture.h"
#include "recording_canvas.h"

namespace tessaly::testing {

using Bytes = std::vector<uint8_t>;

// Bytes that differ from block to block, so a block sent twice or out of order shows.
inline Bytes Pattern(size_t size, uint8_t seed = 1) {
    Bytes b(size);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& v : b) {
        x = x * 1103515245u + 12345u;
        v = static_cast<uint8_t>(x >> 16);
    }
    return b;
}

// The message boxes a front end shows at the end of a run, recorded.
class RecordingHost {
public:
    virtual ~RecordingHost() = default;
    virtual void ShowMessage(const std::string& text) {
        std::lock_guard lock(m_mutex);
        m_messages.push_back(text);
    }
    std::vector<std::string> Messages() const {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_messages;
};

// A test's run: the upload host's fields, and where the message box of its end goes.
struct TestRun {
    JobObserver& events;
    RecordingHost& ui;
    const StopToken* stop = nullptr;
    int ackTimeoutMs = kAckTimeoutMs;
    std::function<void()> betweenWriteAndRead{};
    bool holdOffSleep = false;
    UploadHost Host() const { return UploadHost{events, stop, ackTimeoutMs, betweenWriteAndRead, holdOffSleep}; }
};

// A run of `paths` as the front ends make one: planned, uploaded on this thread, and an early
// end told in a message box.
inline UploadResult RunUpload(CLibUSB& link, const std::vector<std::string>& paths, bool packageMode,
                              const TestRun& run) {
    const UploadResult result = Upload(link, PlanUpload(paths), packageMode, run.Host());
    if (EndedEarly(result.outcome)) run.ui.ShowMessage(EndingText(result));
    return result;
}

// The job of chosen files as the page runs it: its message box, if any, once it has ended.
inline FilesResult RunFilesAsPage(OpenedPaths opened, const std::vector<std::string>& paths, CLibUSB& link,
                                  const TestRun& run) {
    FilesResult result = RunFiles(std::move(opened), paths, link, run.Host());
    if (const std::string message = FilesMessage(result); !message.empty()) run.ui.ShowMessage(message);
    return result;
}

}  // namespace tessaly::testing
