// CDialogTabHistory: the History page of the main window's tab control. It gets the window's link
// (not owned) from the window; the settings through CProfileApp::Instance(); pixel positions
// through CDialogUnits of its font. So far it lays out its visible controls; the downloads that
// drive them are still to come.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "lib_usb.h"

namespace tessaly {

class CDialogTabHistory : public QWidget {
    Q_OBJECT
public:
    // `pLink` is the main window's link; it outlives the page.
    CDialogTabHistory(CLibUSB* pLink, QWidget* parent);

protected:
    CLibUSB* m_pLink;
    QPushButton* m_pReceive;
    QLabel* m_pStatusArea;
};

}  // namespace tessaly
