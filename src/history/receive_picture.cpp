/*
 * Draws a download's job events into the status canvas, pacing the progress. Progress keeps the
 * newest bar and percentage and draws them on the first update, at 100 per cent or after a full
 * frame; otherwise m_waiting marks them pending. Message draws anything pending before its own
 * text, and ItemEnded and JobEnded draw it too; JobStarted resets the pacing.
 */
#include "history/receive_picture.h"

#include <algorithm>
#include <climits>

#include "history/history_texts.h"

namespace tessaly::history {
namespace {

constexpr int kTextX = 20, kTextY = 15;
constexpr int kBarX = 20, kBarY = 40, kBarWidth = 500, kBarHeight = 30, kFramePen = 2;
// Ties the header's frame to this bar geometry, one pixel outside the bar on each side.
static_assert(kBarFrame == PixelRect{kBarX - 1, kBarY - 1, kBarX + kBarWidth + 1, kBarY + kBarHeight + 1});

}  // namespace

Progress ProgressOf(uint32_t offset, int32_t length) {
    if (length < 1) return {0, 0};
    // Integer arithmetic: cut toward zero exactly, where a float product can land just below a
    // whole number (29 per cent shown as 28).
    const uint64_t done = std::min<uint64_t>(offset, static_cast<uint64_t>(length));
    const uint64_t total = static_cast<uint64_t>(length);
    // For offset 300 of length 1000: bar 300 * 500 / 1000 = 150 pixels, percent 30; done is capped
    // at total, so neither passes 500 or 100.
    return {static_cast<int>(done * kBarWidth / total), static_cast<int>(done * 100 / total)};
}

void CReceivePicture::JobStarted(JobKind) {
    m_drawnOnce = false;
    m_waiting = false;
}

void CReceivePicture::Message(JobText id, const std::string& text) {
    Flush();
    if (id == JobText::Waiting) {
        m_status.Fill(kLightGrey);
        m_status.DrawText(kTextX, kTextY, text, kRed, kLightGrey);
        m_status.DrawRect(kBarFrame, kBarGrey, kFramePen, kLightGrey);
        m_status.Present();
    } else if (id == JobText::ExportNotFound || id == JobText::ImageNotFound) {
        m_status.DrawText(kTextX, kTextY, text, kRed, kLightGrey);
        m_status.Present();
    }
}

void CReceivePicture::Progress(int, uint64_t done, uint64_t total) {
    // A total past INT32_MAX cannot reach ProgressOf and is shown as an empty bar at 0 per cent.
    const history::Progress progress =
        total > static_cast<uint64_t>(INT32_MAX)
            ? history::Progress{0, 0}
            : ProgressOf(static_cast<uint32_t>(std::min(done, total)), static_cast<int32_t>(total));
    // An unchanged picture returns here, leaving the pending state and the frame timer as they
    // were.
    if (m_drawnOnce && progress == m_drawn) return;
    m_next = progress;
    m_waiting = true;
    const auto now = m_clock.MonotonicNow();
    if (!m_drawnOnce || progress.percent == 100 || now - m_drawnAt >= kProgressFrame) Draw(now);
}

void CReceivePicture::ItemEnded(int, int, bool) { Flush(); }

void CReceivePicture::JobEnded(JobStatus) { Flush(); }

void CReceivePicture::Flush() {
    if (m_waiting) Draw(m_clock.MonotonicNow());
}

void CReceivePicture::Draw(std::chrono::steady_clock::time_point now) {
    m_drawnOnce = true;
    m_waiting = false;
    m_drawn = m_next;
    m_drawnAt = now;
    // The bar is drawn over the frame's top, bottom and left edges (the same grey), as far as it
    // reaches.
    m_status.DrawRect({kBarFrame.left, kBarFrame.top, kBarX + m_drawn.bar + 1, kBarFrame.bottom}, kBarGrey, 0, kBarGrey);
    m_status.DrawText(kTextX, kTextY, kTextReceivingPrefix + std::to_string(m_drawn.percent) + "%", kRed,
                      kLightGrey);
    m_status.Present();
}

}  // namespace tessaly::history
