/*
 * Lays out the History page: a default Receive button and a status label placed in dialog units of
 * the page's font, with a flat grey fill on the label.
 */
#include "tab_history.h"

#include "dialog_units.h"

namespace tessaly {

CDialogTabHistory::CDialogTabHistory(CLibUSB* pLink, QWidget* parent)
    : QWidget(parent), m_pLink(pLink), m_pReceive(new QPushButton(tr("Receive"), this)),
      m_pStatusArea(new QLabel(this)) {
    setObjectName(QStringLiteral("historyPage"));
    const app::CDialogUnits units(font());
    m_pReceive->setObjectName(QStringLiteral("receiveButton"));
    m_pReceive->setDefault(true);
    // CDialogUnits turns these dialog units into pixels for the page's font, so the layout scales
    // with that font.
    m_pReceive->setGeometry(units.Rect(108, 22, 116, 19));
    m_pReceive->setEnabled(false);  // until the history download is wired to it
    m_pStatusArea->setObjectName(QStringLiteral("statusArea"));
    m_pStatusArea->setGeometry(units.Rect(47, 43, 241, 31));
    m_pStatusArea->setAutoFillBackground(true);
    QPalette palette = m_pStatusArea->palette();
    // autoFillBackground set above makes this Window colour paint the label's whole rectangle.
    palette.setColor(QPalette::Window, QColor(240, 240, 240));
    m_pStatusArea->setPalette(palette);
}

}  // namespace tessaly
