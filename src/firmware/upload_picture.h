// The upload's picture: a run's events drawn into the 495 x 190 progress image the Firmware page
// shows. Its geometry lives here, with the picture; the page supplies the canvas.
#pragma once

#include <cstdint>
#include <string>

#include "base/colour.h"
#include "base/job.h"

namespace tessaly {

// left, top, right, bottom; right and bottom exclusive, as the device-context rectangles are.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The off-screen image the page shows, 495 x 190 pixels. The page implements it over QImage and
// QPainter; tests record the calls. Calls come from the thread that runs the upload: an
// implementation must never let the window thread copy the image while it is being drawn into
// (draw into a private image and hand a copy of it over in Present, or guard both with a lock).
class UploadCanvas {
public:
    static constexpr int kWidth = 495;
    static constexpr int kHeight = 190;
    virtual ~UploadCanvas() = default;
    // Fills `rect` with `fill`, then draws a border `outlineWidth` pixels wide (0: none) of
    // `outline` just inside its edge.
    virtual void DrawRect(const PixelRect& rect, Rgb outline, int outlineWidth, Rgb fill) = 0;
    // Draws `utf8` in the image's default font with the top-left of its cell at (x, y), on an
    // opaque `background`.
    virtual void DrawText(int x, int y, const std::string& utf8, Rgb colour, Rgb background) = 0;
    // The frame drawn so far is complete: show it (the page copies the whole image to
    // (123, 128) of itself and repaints at once).
    virtual void Present() = 0;
};

// Draws a run into an UploadCanvas: per-file rows of name and box, or one overall box for a
// package; fills as blocks go out (drawn and shown only when the bar grows by a pixel); the
// closing text in red.
class CUploadPicture final : public JobObserver {
public:
    static constexpr Rgb kBackground{240, 240, 240};
    static constexpr Rgb kOutline{204, 204, 204};  // outlines and fills
    static constexpr Rgb kNameColour{100, 100, 100};
    static constexpr Rgb kClosingColour{255, 0, 0};

    explicit CUploadPicture(UploadCanvas& canvas) : m_canvas(canvas) {}
    void JobStarted(JobKind kind) override;
    void ItemListed(int row, const std::string& fileName) override;
    void ItemStarted(const JobItem& file) override;
    void Progress(int row, uint64_t sent, uint64_t size) override;
    void ItemEnded(int row, int fileCount, bool givenUp) override;
    // The closing text, below the last row (in a package, below the overall bar).
    void Message(JobText id, const std::string& text) override;

private:
    UploadCanvas& m_canvas;
    bool m_bPackageMode = false;
    int m_rows = 0;            // files listed
    int m_lastFillRight = -1;  // a block that moves the bar by no pixel is not drawn again
};

}  // namespace tessaly
