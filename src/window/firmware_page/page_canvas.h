// CPageCanvas: the Firmware page's 495 x 190 progress image for the upload. The job
// draws into an image of its own; Present copies what changed into the image the page shows,
// under a lock, and asks the window thread (once per batch of frames) to repaint. So the window
// never shows a half-drawn frame, and a job presenting after every block neither floods the
// window's event queue nor copies the whole image each time.
#pragma once

#include <QFont>
#include <QImage>
#include <QPoint>
#include <QRect>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include "firmware/firmware_upload.h"

class QPainter;

namespace tessaly {

class CPageCanvas final : public UploadCanvas {
public:
    // `frameReady` is called on the job thread after a Present that changed something, at
    // most once until FrameTaken: it must hand the news to the window thread (queued).
    CPageCanvas(const QFont& font, std::function<void()> frameReady);

    void DrawRect(const PixelRect& rect, Rgb outline, int outlineWidth, Rgb fill) override;
    void DrawText(int x, int y, const std::string& utf8, Rgb colour, Rgb background) override;
    void Present() override;

    // Window thread: the news of a frame has arrived; later frames call frameReady again.
    void FrameTaken() { m_bFramePending.store(false); }
    // Window thread: draws the shown image with its top-left at `at`. Until the first frame is
    // presented the image is a plain field of the background colour, which is the page's own
    // face: then nothing is drawn.
    void PaintFrame(QPainter& painter, QPoint at) const;
    // A copy of the shown image.
    QImage Frame() const;

private:
    void Touch(const QRect& area);
    // The images exist from the first drawing on; a page that never uploads makes neither.
    static QImage BlankImage();
    QImage& Work();

    QFont m_font;
    std::function<void()> m_frameReady;
    // Worker side.
    QImage m_work;  // null until the first drawing
    QRect m_dirty;  // what changed in m_work since the last Present
    struct LastRect {
        PixelRect rect;
        Rgb outline;
        int outlineWidth;
        Rgb fill;
    };
    std::optional<LastRect> m_lastRect;  // the latest drawing, when it was a rectangle
    // Shown side.
    mutable std::mutex m_lock;
    QImage m_bitmap;  // null until the first frame is presented
    std::atomic<bool> m_bFramePending{false};
};

}  // namespace tessaly
