// The tab control: a row of fixed-width tabs over a framed pane. The pages are its children and
// are placed by the window, not by the control, so that a page's parent is this control and the
// control's parent is the window.
#pragma once

#include <QSize>
#include <QTabBar>
#include <QWidget>

namespace tessaly::app {

class CTabControl : public QWidget {
    Q_OBJECT
public:
    explicit CTabControl(QWidget* parent);

    // Every tab gets this size, whatever its text.
    void SetItemSize(const QSize& size);
    int InsertItem(int index, const QString& text);
    int CurSel() const;
    void SetCurSel(int index);
    QTabBar* TabBar() const;

signals:
    void SelChange(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class CFixedTabBar;
    CFixedTabBar* m_pTabBar;
};

}  // namespace tessaly::app
