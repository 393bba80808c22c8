/*
 * Draws the upload picture into a private work image and publishes it as frames. DrawRect and
 * DrawText paint into the work image and widen a dirty rectangle. Present copies only the dirty
 * rows into the shared bitmap under the lock and then signals frameReady. PaintFrame and Frame
 * read that bitmap under the same lock.
 */
#include "window/firmware_page/page_canvas.h"

#include <QFontMetrics>
#include <QPainter>

#include <cstring>

namespace tessaly {
namespace {

QColor ToColor(Rgb c) { return QColor(c.r, c.g, c.b); }

}  // namespace

CPageCanvas::CPageCanvas(const QFont& font, std::function<void()> frameReady)
    : m_font(font), m_frameReady(std::move(frameReady)) {}

QImage CPageCanvas::BlankImage() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(ToColor(CUploadPicture::kBackground));
    return image;
}

// The work image is created blank on the first draw.
QImage& CPageCanvas::Work() {
    if (m_work.isNull()) m_work = BlankImage();
    return m_work;
}

// Clipped to the canvas, so Present never copies outside either image; it accumulates until
// Present clears it.
void CPageCanvas::Touch(const QRect& area) { m_dirty |= area.intersected(QRect(0, 0, kWidth, kHeight)); }

void CPageCanvas::DrawRect(const PixelRect& rect, Rgb outline, int outlineWidth, Rgb fill) {
    // A progress fill is drawn again after every block, mostly with the same right edge: the
    // same rectangle drawn twice in a row changes no pixel.
    const LastRect call{rect, outline, outlineWidth, fill};
    if (m_lastRect && m_lastRect->rect == rect && m_lastRect->outline == outline &&
        m_lastRect->outlineWidth == outlineWidth && m_lastRect->fill == fill) {
        return;
    }
    m_lastRect = call;
    // Right and bottom are exclusive: {left 2, top 3, right 12, bottom 7} gives a 10×4 area, and
    // right ≤ left draws nothing.
    const QRect area(QPoint(rect.left, rect.top), QPoint(rect.right - 1, rect.bottom - 1));
    if (area.isEmpty()) return;
    QPainter painter(&Work());
    painter.fillRect(area, ToColor(fill));
    // The band width is clamped to the area, so an outline of 5 on a bar 3 pixels high fills it in
    // the outline colour.
    const int w = std::min({outlineWidth, area.width(), area.height()});
    if (w > 0) {
        const QColor c = ToColor(outline);
        painter.fillRect(QRect(area.left(), area.top(), area.width(), w), c);
        painter.fillRect(QRect(area.left(), area.bottom() - w + 1, area.width(), w), c);
        painter.fillRect(QRect(area.left(), area.top(), w, area.height()), c);
        painter.fillRect(QRect(area.right() - w + 1, area.top(), w, area.height()), c);
    }
    Touch(area);
}

void CPageCanvas::DrawText(int x, int y, const std::string& utf8, Rgb colour, Rgb background) {
    // Text may cover the last rectangle, so an identical DrawRect after it must not be skipped.
    m_lastRect.reset();
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    const QFontMetrics metrics(m_font);
    // Advance width by font height; empty text gives zero width and draws nothing.
    const QRect cell(x, y, metrics.horizontalAdvance(text), metrics.height());
    if (cell.isEmpty()) return;
    QPainter painter(&Work());
    painter.setFont(m_font);
    painter.fillRect(cell, ToColor(background));
    painter.setPen(ToColor(colour));
    painter.drawText(QPoint(x, y + metrics.ascent()), text);
    Touch(cell);
}

void CPageCanvas::Present() {
    if (m_dirty.isEmpty()) return;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        if (m_bitmap.isNull()) m_bitmap = BlankImage();
        // RGB32 holds 4 bytes per pixel: with dirty left 10 and width 5, bytes 40 to 59 of each
        // row are copied.
        const qsizetype offset = m_dirty.left() * 4;
        const auto bytes = static_cast<size_t>(m_dirty.width()) * 4;
        for (int row = m_dirty.top(); row <= m_dirty.bottom(); ++row) {
            std::memcpy(m_bitmap.scanLine(row) + offset, m_work.constScanLine(row) + offset, bytes);
        }
    }
    m_dirty = QRect();
    // frameReady is called only when the pending mark was clear; later Presents while it stays set
    // do not call it again.
    if (!m_bFramePending.exchange(true)) m_frameReady();
}

void CPageCanvas::PaintFrame(QPainter& painter, QPoint at) const {
    const std::lock_guard<std::mutex> lock(m_lock);
    if (!m_bitmap.isNull()) painter.drawImage(at, m_bitmap);
}

QImage CPageCanvas::Frame() const {
    const std::lock_guard<std::mutex> lock(m_lock);
    return m_bitmap.isNull() ? BlankImage() : m_bitmap.copy();
}

}  // namespace tessaly
