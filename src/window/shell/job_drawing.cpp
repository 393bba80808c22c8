/*
 * Draws fills, rectangles and text onto the job canvas and marks each changed area as touched. The
 * last rectangle is remembered so that an identical repeat is skipped; a fill or text forgets it.
 */
#include "window/shell/job_drawing.h"

#include <QPainter>

#include <algorithm>

#include "window/shell/core_words.h"

namespace tessaly::app {

void CJobDrawing::Fill(Rgb colour) {
    // The fill covers the last rectangle, so a repeat of that rectangle must be drawn again.
    m_lastRect.reset();
    m_canvas.Image().fill(ToQColor(colour));
    m_canvas.TouchAll();
}

void CJobDrawing::DrawRect(const PixelRect& rect, Rgb outline, int outlineWidth, Rgb fill) {
    // A progress fill is drawn again after every block, mostly with the same right edge: the
    // same rectangle drawn twice in a row changes no pixel.
    const LastRect call{rect, outline, outlineWidth, fill};
    if (m_lastRect && m_lastRect->rect == rect && m_lastRect->outline == outline &&
        m_lastRect->outlineWidth == outlineWidth && m_lastRect->fill == fill) {
        return;
    }
    m_lastRect = call;
    // Right and bottom are exclusive: left 0 and right 10 give an area 10 pixels wide, and right
    // equal to left gives an empty area that draws nothing.
    const QRect area(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
    if (area.isEmpty()) return;
    QPainter painter(&m_canvas.Image());
    painter.fillRect(area, ToQColor(fill));
    // The outline is four bands inside the area, no thicker than the area, so a 3-pixel outline on
    // a 2-pixel-high area fills it.
    const int w = std::min({outlineWidth, area.width(), area.height()});
    if (w > 0) {
        const QColor c = ToQColor(outline);
        painter.fillRect(QRect(area.left(), area.top(), area.width(), w), c);
        painter.fillRect(QRect(area.left(), area.bottom() - w + 1, area.width(), w), c);
        painter.fillRect(QRect(area.left(), area.top(), w, area.height()), c);
        painter.fillRect(QRect(area.right() - w + 1, area.top(), w, area.height()), c);
    }
    m_canvas.Touch(area);
}

void CJobDrawing::DrawText(int x, int y, const std::string& utf8, Rgb colour, Rgb background) {
    // Text may cover the last rectangle, so drawing that rectangle again is no longer a no-op.
    m_lastRect.reset();
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    m_canvas.DrawText(m_font, QPoint(x, y), m_bCoreWords ? CoreWords(text) : text, ToQColor(colour),
                      ToQColor(background));
}

}  // namespace tessaly::app
