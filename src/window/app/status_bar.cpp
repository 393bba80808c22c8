/*
 * Lays out a 12 by 12 icon label and a plain-text label side by side, and keeps their accessible
 * names in step with what they show. SetText reports each real change to assistive technology,
 * while SetIcon changes the icon's spoken name only when it is given one.
 */
#include "window/app/status_bar.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QtGlobal>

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
    // Plain text, so a message holding markup characters is shown as written rather than read as
    // rich text.
    m_pText->setTextFormat(Qt::PlainText);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 3, 4, 3);
    layout->setSpacing(4);
    layout->addWidget(m_pIcon, 0, Qt::AlignVCenter);
    // Stretch 1 gives the text all the width the icon does not take.
    layout->addWidget(m_pText, 1, Qt::AlignVCenter);
    setAutoFillBackground(true);
    setAccessibleName(tr("Connection"));
    m_pIcon->setAccessibleName(tr("Not connected"));
}

void CStatusBar::SetIcon(const QPixmap& icon, const QString& name) {
    m_pIcon->setPixmap(icon);
    // An empty name keeps the last one, so a new pixmap alone does not blank the spoken state.
    if (!name.isEmpty()) m_pIcon->setAccessibleName(name);
}

void CStatusBar::SetText(const QString& text) {
    // Setting the same text again, as a repeated status update may do, sends no event and so is
    // not read out twice.
    if (text == m_pText->text()) return;
    m_pText->setText(text);
    if (!QAccessible::isActive()) return;
    // The label's name is its text; assistive technology hears that it changed, and where the
    // platform supports it the new state is read out without the user going to look.
    QAccessibleEvent changed(m_pText, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&changed);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // Only Qt 6.8 and later have this event; older builds send just the name change.
    QAccessibleAnnouncementEvent said(m_pText, text);
    QAccessible::updateAccessibility(&said);
#endif
}

QPixmap CStatusBar::Icon() const { return m_pIcon->pixmap(); }

QString CStatusBar::Text() const { return m_pText->text(); }

}  // namespace tessaly::app
