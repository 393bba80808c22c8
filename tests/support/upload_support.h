// Fixtures of the firmware tests: file contents, recording fakes of the upload's canvas and
// message boxes, and one run of a list of paths.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "firmware/firmware_upload.h"
#include "firmware/upload_picture.h"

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

// Every canvas call as one line of text, e.g. "rect 152,2,493,22 o204,204,204/2 f240,240,240".
class RecordingCanvas final : public UploadCanvas {
public:
    void DrawRect(const PixelRect& r, Rgb outline, int width, Rgb fill) override {
        Add("rect " + Four(r.left, r.top, r.right, r.bottom) + " o" + Colour(outline) + "/" +
            std::to_string(width) + " f" + Colour(fill));
    }
    void DrawText(int x, int y, const std::string& text, Rgb colour, Rgb background) override {
        Add("text " + std::to_string(x) + "," + std::to_string(y) + " '" + text + "' c" +
            Colour(colour) + " b" + Colour(background));
    }
    void Present() override { Add("present"); }

    std::vector<std::string> Calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    static std::string Four(int a, int b, int c, int d) {
        return std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," +
               std::to_string(d);
    }
    static std::string Colour(Rgb c) {
        return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
    }
    void Add(std::string s) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(s));
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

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
