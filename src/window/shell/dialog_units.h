// Dialog units: the layouts of the window and its pages are given in them. One x unit is a
// quarter of the average width of the 52 letters A-Z a-z in the layout font, one y unit an
// eighth of that font's height; pixel values are rounded as the platform rounds them.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace tessaly::app {

class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);
    // For LayoutFont(); needs the application object (the screen's resolution).
    CDialogUnits();
    // Base units given directly (pixels per 4 x units and per 8 y units).
    CDialogUnits(int baseX, int baseY) : m_baseX(baseX), m_baseY(baseY) {}

    // Liberation Sans, metrically the twin of the font the layouts were drawn with, at 11 points
    // on this screen; without it the platform's nearest sans-serif font, and the units follow
    // whatever font was actually found, so layouts keep their proportions.
    static QFont LayoutFont();

    int X(int units) const;
    int Y(int units) const;
    QPoint Point(int x, int y) const { return {X(x), Y(y)}; }
    QSize Size(int width, int height) const { return {X(width), Y(height)}; }
    QRect Rect(int x, int y, int width, int height) const { return {Point(x, y), Size(width, height)}; }

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }

private:
    int m_baseX;
    int m_baseY;
};

// Gives a page the dialog face colour, RGB(240, 240, 240): the pictures drawn on the pages use
// it as their ground and would otherwise stand out as blocks on a lighter tab pane.
void SetDialogFace(QWidget* page);

}  // namespace tessaly::app
