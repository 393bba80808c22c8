// The downloads' picture: a run's events drawn into the History page's status area ("Waiting...",
// the bar and percentage, the not-found texts). Its geometry and colours live here, with the
// picture; the page supplies the canvas. The command line paces its percentages alike.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "base/canvas.h"
#include "base/job.h"
#include "history/receive.h"

namespace tessaly::history {

inline constexpr Rgb kLightGrey{240, 240, 240};
inline constexpr Rgb kBarGrey{200, 200, 200};
inline constexpr Rgb kRed{255, 0, 0};

// The frame round the progress bar: 2 pixels wide, one pixel outside and one inside the bar's
// 500 x 30 at (20, 40). The status area holds it, with a pixel to spare, whatever a page's font
// makes of its layout.
inline constexpr PixelRect kBarFrame{19, 39, 521, 71};
inline constexpr int kStatusMinWidth = kBarFrame.right + 1, kStatusMinHeight = kBarFrame.bottom + 1;

// The progress is drawn at most once per frame of this length, and always at its end.
inline constexpr std::chrono::milliseconds kProgressFrame{15};

// Bar length (of 500 pixels) and percentage after `offset` of `length` bytes, cut toward zero.
struct Progress {
    int bar;
    int percent;
    bool operator==(const Progress&) const = default;
};
Progress ProgressOf(uint32_t offset, int32_t length);

// Draws a run's events into a status area's canvas: "Waiting..." and the empty frame when the request is
// out, the bar and percentage as data arrive, the not-found texts. A picture that would not
// change is not drawn, and a changed one waits for the next frame (kProgressFrame): presenting
// after each of ten thousand blocks, or faster than a screen shows, would slow the download.
// What still waits is drawn when the transfer ends, so the last picture is always the true one,
// also after a failure.
class CReceivePicture final : public JobObserver {
public:
    CReceivePicture(Canvas& status, Clock& clock) : m_status(status), m_clock(clock) {}
    void JobStarted(JobKind kind) override;
    void Progress(int index, uint64_t done, uint64_t total) override;
    void ItemEnded(int index, int count, bool failed) override;
    void Message(JobText id, const std::string& text) override;
    void JobEnded(JobStatus status) override;

private:
    void Flush();
    void Draw(std::chrono::steady_clock::time_point now);

    Canvas& m_status;
    Clock& m_clock;
    bool m_drawnOnce = false;
    bool m_waiting = false;
    history::Progress m_drawn{0, 0}, m_next{0, 0};
    std::chrono::steady_clock::time_point m_drawnAt{};
};

}  // namespace tessaly::history
