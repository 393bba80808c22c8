// CUploadDrawing: the upload's progress picture drawn on the Firmware page's job canvas, in the
// page's font. Rectangles and texts are painted into the job's image; Present shows the frame.
#pragma once

#include <QFont>

#include <optional>

#include "firmware/upload_picture.h"
#include "window/shell/job_runner.h"

namespace tessaly {

class CUploadDrawing final : public UploadCanvas {
public:
    // The canvas is set to the picture's size and ground here.
    CUploadDrawing(app::CJobCanvas& canvas, const QFont& font);

    void DrawRect(const PixelRect& rect, Rgb outline, int outlineWidth, Rgb fill) override;
    void DrawText(int x, int y, const std::string& utf8, Rgb colour, Rgb background) override;
    void Present() override { m_canvas.Present(); }

private:
    app::CJobCanvas& m_canvas;
    QFont m_font;
    struct LastRect {
        PixelRect rect;
        Rgb outline;
        int outlineWidth;
        Rgb fill;
    };
    std::optional<LastRect> m_lastRect;  // the latest drawing, when it was a rectangle
};

}  // namespace tessaly
