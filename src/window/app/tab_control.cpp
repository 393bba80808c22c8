/*
 * Draws a row of tabs that all share one fixed size above a framed pane. The tab bar is not in a
 * layout: the control pins it at its top-left corner and resizes it to its size hint after each
 * change of tab size or count. The bar's selection changes are passed on as SelChange, and
 * paintEvent draws the pane's frame beneath the bar.
 */
#include "window/app/tab_control.h"

#include <QPainter>
#include <QStyleOptionTabWidgetFrame>

namespace tessaly::app {

class CTabControl::CFixedTabBar : public QTabBar {
public:
    explicit CFixedTabBar(QWidget* parent) : QTabBar(parent) {
        // Tabs neither stretch, scroll nor shorten their text, so each keeps exactly m_itemSize.
        setExpanding(false);
        setUsesScrollButtons(false);
        setElideMode(Qt::ElideNone);
        setDrawBase(false);
    }
    // One size for every tab; SetItemSize replaces it.
    QSize m_itemSize{80, 24};

protected:
    // Both hints agree, so the style cannot shrink a tab below the set size.
    QSize tabSizeHint(int) const override { return m_itemSize; }
    QSize minimumTabSizeHint(int) const override { return m_itemSize; }
};

CTabControl::CTabControl(QWidget* parent) : QWidget(parent), m_pTabBar(new CFixedTabBar(this)) {
    setObjectName(QStringLiteral("tabControl"));
    m_pTabBar->setObjectName(QStringLiteral("tabBar"));
    setAccessibleName(tr("Pages"));
    m_pTabBar->setAccessibleName(tr("Pages"));
    connect(m_pTabBar, &QTabBar::currentChanged, this, &CTabControl::SelChange);
}

void CTabControl::SetItemSize(const QSize& size) {
    m_pTabBar->m_itemSize = size;
    // The cached hint must be dropped first; with no layout, only this resize changes the bar,
    // e.g. three 80 by 24 tabs give a bar of about 240 by 24.
    m_pTabBar->updateGeometry();
    m_pTabBar->resize(m_pTabBar->sizeHint());
}

int CTabControl::InsertItem(int index, const QString& text) {
    const int at = m_pTabBar->insertTab(index, text);
    m_pTabBar->resize(m_pTabBar->sizeHint());
    return at;
}

QTabBar* CTabControl::TabBar() const { return m_pTabBar; }

int CTabControl::CurSel() const { return m_pTabBar->currentIndex(); }

void CTabControl::SetCurSel(int index) { m_pTabBar->setCurrentIndex(index); }

void CTabControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Keeps the bar at the top-left corner whatever size the control takes.
    m_pTabBar->move(0, 0);
}

void CTabControl::paintEvent(QPaintEvent*) {
    // The pane starts under the tabs, its top edge one pixel into them, as the style expects.
    QStyleOptionTabWidgetFrame option;
    option.initFrom(this);
    option.shape = QTabBar::RoundedNorth;
    option.tabBarSize = m_pTabBar->size();
    option.tabBarRect = m_pTabBar->geometry();
    // With no tabs the index is -1 and tabRect gives an empty rectangle.
    option.selectedTabRect = m_pTabBar->tabRect(m_pTabBar->currentIndex());
    // With a bar 24 pixels high in a control 300 high, the pane starts at y = 23 and is 277 high.
    option.rect = rect().adjusted(0, m_pTabBar->height() - 1, 0, 0);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &option, &painter, this);
}

}  // namespace tessaly::app
