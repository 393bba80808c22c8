// The upload's picture: a run's events drawn into the 495 x 190 progress image the Firmware page
// shows. Its geometry lives here, with the picture; the page supplies the canvas.
#pragma once

#include <cstdint>
#include <string>

#include "base/canvas.h"
#include "base/job.h"

namespace tessaly {

// Draws a run into a canvas of kWidth x kHeight: per-file rows of name and box, or one overall
// box for a package; fills as blocks go out (drawn and shown only when the bar grows by a
// pixel); the closing text in red.
class CUploadPicture final : public JobObserver {
public:
    static constexpr int kWidth = 495;
    static constexpr int kHeight = 190;
    static constexpr Rgb kBackground{240, 240, 240};
    static constexpr Rgb kOutline{204, 204, 204};  // outlines and fills
    static constexpr Rgb kNameColour{100, 100, 100};
    static constexpr Rgb kClosingColour{255, 0, 0};

    explicit CUploadPicture(Canvas& canvas) : m_canvas(canvas) {}
    void JobStarted(JobKind kind) override;
    void ItemListed(int row, const std::string& fileName) override;
    void ItemStarted(const JobItem& file) override;
    void Progress(int row, uint64_t sent, uint64_t size) override;
    void ItemEnded(int row, int fileCount, bool givenUp) override;
    // The closing text, below the last row (in a package, below the overall bar).
    void Message(JobText id, const std::string& text) override;

private:
    Canvas& m_canvas;
    bool m_bPackageMode = false;
    int m_rows = 0;            // files listed
    int m_lastFillRight = -1;  // a block that moves the bar by no pixel is not drawn again
};

}  // namespace tessaly
