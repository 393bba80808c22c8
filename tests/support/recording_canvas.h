// A canvas that records what a picture draws, for the tests of the pictures and of the jobs
// that drive them. Calls may come from a job's thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "base/canvas.h"

namespace tessaly::testing {

// Every canvas call as one line of text, e.g. "rect 152,2,493,22 o204,204,204/2 f240,240,240".
class RecordingCanvas final : public Canvas {
public:
    void Fill(Rgb colour) override { Add("fill " + Colour(colour)); }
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
    void Clear() {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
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

}  // namespace tessaly::testing
