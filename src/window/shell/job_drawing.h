// CJobDrawing: a picture's calls drawn on a job runner's canvas, in the page's font. Rectangles
// and texts are painted into the job's image; Present shows the frame.
#pragma once

#include <QFont>

#include <optional>

#include "base/canvas.h"
#include "window/shell/job_runner.h"

namespace tessaly::app {

class CJobDrawing final : public Canvas {
public:
    // The page sets the canvas's size and ground (CJobCanvas::SetPicture).
    CJobDrawing(CJobCanvas& canvas, const QFont& font) : m_canvas(canvas), m_font(font) {}

    // Window thread, while no job draws.
    void SetFont(const QFont& font) { m_font = font; }
    // Texts are drawn in the user's language (CoreWords): for a picture that draws no names.
    void SetCoreWords(bool on) { m_bCoreWords = on; }

    void Fill(Rgb colour) override;
    void DrawRect(const PixelRect& rect, Rgb outline, int outlineWidth, Rgb fill) override;
    void DrawText(int x, int y, const std::string& utf8, Rgb colour, Rgb background) override;
    void Present() override { m_canvas.Present(); }

private:
    CJobCanvas& m_canvas;
    QFont m_font;
    bool m_bCoreWords = false;
    struct LastRect {
        PixelRect rect;
        Rgb outline;
        int outlineWidth;
        Rgb fill;
    };
    std::optional<LastRect> m_lastRect;  // the latest drawing, when it was a rectangle
};

}  // namespace tessaly::app
