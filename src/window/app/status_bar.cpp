#include "window/app/status_bar.h"

#include <QHBoxLayout>

namespace tessaly::app {

namespace {
constexpr int kStateIconSize = 12;
}

CStatusBar::CStatusBar(QWidget* parent)
    : QWidget(parent), m_pIcon(new QLabel(this)), m_pText(new QLabel(this)) {
    setObjectName(QStringLiteral("statusBar"));
    m_pIcon->setObjectName(QStringLiteral("statusIcon"));
    m_pText->setObjectName(QStringLiteral("statusText"));
    m_pIcon->setFixedSize(kStateIconSize, kStateIconSize);
    m_pText->setTextFormat(Qt::PlainText);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->setSpacing(4);
    layout->addWidget(m_pIcon, 0, Qt::AlignVCenter);
    layout->addWidget(m_pText, 1, Qt::AlignVCenter);
    setAutoFillBackground(true);
}

void CStatusBar::SetIcon(const QPixmap& icon) { m_pIcon->setPixmap(icon); }

void CStatusBar::SetText(const QString& text) { m_pText->setText(text); }

QPixmap CStatusBar::Icon() const { return m_pIcon->pixmap(); }

QString CStatusBar::Text() const { return m_pText->text(); }

}  // namespace tessaly::app
