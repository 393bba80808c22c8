// The window's status bar: one part holding a 12 by 12 state icon and a text without borders.
// Assistive technology reads the text as the connection's state and is told when it changes.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace tessaly::app {

class CStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit CStatusBar(QWidget* parent);

    // `name` says the state the icon shows, for those who do not see it.
    void SetIcon(const QPixmap& icon, const QString& name = {});
    void SetText(const QString& text);

    QPixmap Icon() const;
    QString Text() const;

private:
    QLabel* m_pIcon;
    QLabel* m_pText;
};

}  // namespace tessaly::app
