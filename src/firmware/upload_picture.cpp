/*
 * Draws the firmware upload's job events into a canvas. JobStarted clears it and, for a package,
 * outlines one overall bar; ItemListed adds one name and empty box per row, 30 pixels apart, in
 * file mode. Progress fills a row's box in file mode, ItemEnded fills the overall bar in package
 * mode, and Message writes the closing text below the last row. Every drawing step is followed by
 * Present.
 */
#include "firmware/upload_picture.h"

#include <algorithm>

namespace tessaly {

void CUploadPicture::JobStarted(JobKind kind) {
    const bool packageMode = kind == JobKind::FirmwarePackage;
    m_bPackageMode = packageMode;
    m_rows = 0;
    m_canvas.DrawRect({0, 0, kWidth, kHeight}, kBackground, 0,
                      kBackground);
    m_canvas.Present();
    if (packageMode) {
        m_canvas.DrawRect({2, 2, 493, 22}, kOutline, 2, kBackground);
        m_canvas.Present();
    }
}

void CUploadPicture::ItemListed(int row, const std::string& fileName) {
    // Rows are counted in package mode too, so m_rows tells how many files were listed, and
    // Message uses it in file mode to place its text.
    m_rows = row + 1;
    if (m_bPackageMode) return;
    // Row 2 starts at y = 62: a 20-pixel box and a 10-pixel gap per row.
    const int y = 2 + 30 * row;
    m_canvas.DrawText(2, y, fileName, kNameColour, kBackground);
    m_canvas.DrawRect({152, y, 493, y + 20}, kOutline, 2, kBackground);
    m_canvas.Present();
}

// Resets the last fill so the first Progress of each file draws even when it lands on the previous
// file's right edge.
void CUploadPicture::ItemStarted(const JobItem&) { m_lastFillRight = -1; }

void CUploadPicture::Progress(int row, uint64_t sent, uint64_t size) {
    if (m_bPackageMode || size == 0) return;
    // Exact arithmetic: single precision can leave a finished bar a pixel short.
    const int right = 152 + static_cast<int>(uint64_t{341} * std::min(sent, size) / size);
    if (right == m_lastFillRight) return;  // nothing new to show: no copy
    m_lastFillRight = right;
    const int y = 2 + 30 * row;
    m_canvas.DrawRect({152, y, right, y + 20}, kOutline, 0, kOutline);
    m_canvas.Present();
}

void CUploadPicture::ItemEnded(int row, int fileCount, bool) {
    if (!m_bPackageMode || fileCount <= 0) return;
    // After row 0 of 4, the bar reaches 2 + 491 * 1 / 4 = 124; after the last row, it reaches 493.
    // A file that was given up advances the bar as well.
    const int right = 2 + static_cast<int>(int64_t{491} * (row + 1) / fileCount);
    m_canvas.DrawRect({2, 2, right, 22}, kOutline, 0, kOutline);
    m_canvas.Present();
}

void CUploadPicture::Message(JobText id, const std::string& text) {
    if (id != JobText::Complete && id != JobText::InvalidFile && id != JobText::Timeout) return;
    // In a package the bar takes row 0, so the text goes to row 1 at y = 32; with three files it
    // goes to row 3 at y = 92.
    const int row = m_bPackageMode ? 1 : m_rows;
    m_canvas.DrawText(2, 2 + 30 * row, text, kClosingColour, kBackground);
    m_canvas.Present();
}

}  // namespace tessaly
