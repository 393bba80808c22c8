// Fixtures of the firmware tests: file contents, a recording fake of the upload's message boxes
// (the canvas's is in recording_canvas.h), and one run of a list of paths.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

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

class RecordingHost final : public UploadUi {
public:
    void ShowMessage(const std::string& text) override {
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

// A run of `paths` as the front ends make one: planned, then uploaded on this thread.
inline UploadResult RunUpload(CLibUSB& link, const std::vector<std::string>& paths, bool packageMode,
                              const UploadHost& host) {
    return Upload(link, PlanUpload(paths), packageMode, host);
}

}  // namespace tessaly::testing
