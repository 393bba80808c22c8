// CTessalyDlg: the program's one window. It owns the USB link and the device identity, carries
// the tab control with the Firmware and History pages, and shows the connection state in its
// status bar.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QRect>

#include <array>

#include "device_identity.h"
#include "lib_usb.h"
#include "usb_api.h"

namespace tessaly {
class CDialogTabFirmware;
class CDialogTabHistory;
}  // namespace tessaly

namespace tessaly::app {

class CStatusBar;
class CTabControl;

inline constexpr const char* kWindowCaption = "Tessaly for Windows - 2.1";

class CTessalyDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTessalyDlg(const UsbApi& usb, QWidget* parent = nullptr);
    ~CTessalyDlg() override;

    CLibUSB& Link() { return m_link; }
    CTabControl* TabCtrl() const { return m_pTabCtrl; }
    CStatusBar* StatusBar() const { return m_pStatusBar; }
    CDialogTabFirmware* FirmwarePage() const { return m_pFirmwarePage; }
    CDialogTabHistory* HistoryPage() const { return m_pHistoryPage; }
    // The rectangle both pages occupy, in the tab control's coordinates.
    QRect PageRect() const { return m_pageRect; }

    void done(int result) override;

private:
    void OnInitDialog();
    void OnTabSelChange(int index);

    QIcon m_hIcon;
    CLibUSB m_link;
    DeviceIdentity m_identity;
    CTabControl* m_pTabCtrl = nullptr;
    CDialogTabHistory* m_pHistoryPage = nullptr;
    CDialogTabFirmware* m_pFirmwarePage = nullptr;
    std::array<QWidget*, 2> m_pages{};  // by tab index: 0 Firmware, 1 History
    CStatusBar* m_pStatusBar = nullptr;
    QRect m_pageRect;
};

}  // namespace tessaly::app
