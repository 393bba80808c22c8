/*
 * Turns dialog units into pixels from the layout font's letter widths and height, and gives pages
 * their face colour. A CDialogUnits measures its font once, and X and Y then scale by the base
 * over 4 and 8.
 */
#include "window/shell/dialog_units.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace tessaly::app {
namespace {

constexpr int kLayoutPointSize = 11;

// MulDiv: rounded half away from zero.
int Scale(int value, int numerator, int denominator) {
    // Multiplied in 64 bits so that a value times a base cannot overflow int; adding half before
    // the truncating division rounds halves away from zero: X(10) with base 7 gives (70+2)/4 = 18,
    // and X(-10) gives -18.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

}  // namespace

CDialogUnits::CDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // letters/26 is twice the average; for 364 pixels that is 14, and (14+1)/2 = 7.
    m_baseX = (letters / 26 + 1) / 2;  // the average of the 52, rounded
    m_baseY = metrics.height();
}

CDialogUnits::CDialogUnits() : CDialogUnits(LayoutFont()) {}

QFont CDialogUnits::LayoutFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Arial")});
    font.setStyleHint(QFont::SansSerif);
    // Points become whole pixels before the font is chosen, as the layouts' platform does it.
    qreal dpi = 96;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) dpi = screen->logicalDotsPerInchY();
    // 11 points at 96 dpi is 11*96/72 = 14.67, so 15 pixels.
    font.setPixelSize(qRound(kLayoutPointSize * dpi / 72));
    return font;
}

int CDialogUnits::X(int units) const { return Scale(units, m_baseX, 4); }

int CDialogUnits::Y(int units) const { return Scale(units, m_baseY, 8); }

void SetDialogFace(QWidget* page) {
    QPalette face = page->palette();
    face.setColor(QPalette::Window, QColor(240, 240, 240));
    page->setPalette(face);
    page->setAutoFillBackground(true);
}

}  // namespace tessaly::app
