// CDialogTabFirmware: the Firmware page of the main window's tab control. It gets the window's
// link (not owned) from the window and the tab control through SetTabCtrl; the settings through
// CProfileApp::Instance(); pixel positions through CDialogUnits of its font. So far it lays out
// the drop area and the progress picture; file selection and upload are still to come.
#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>

#include "lib_usb.h"

namespace tessaly {

class CDialogTabFirmware : public QWidget {
    Q_OBJECT
public:
    // `pLink` is the main window's link; it outlives the page.
    CDialogTabFirmware(CLibUSB* pLink, QWidget* parent);

    // The main window's tab control, handed over right after the page is created.
    void SetTabCtrl(QWidget* pTabCtrl) { m_pTabCtrl = pTabCtrl; }

    // The page needs room for its progress picture, which has a fixed size in pixels.
    QSize minimumSizeHint() const override;

    static constexpr int kImageWidth = 495;
    static constexpr int kImageHeight = 190;
    static constexpr int kImageLeft = 123;
    static constexpr int kImageTop = 128;

protected:
    void paintEvent(QPaintEvent* event) override;

    CLibUSB* m_pLink;
    QWidget* m_pTabCtrl = nullptr;
    QImage m_bitmap;
};

}  // namespace tessaly
