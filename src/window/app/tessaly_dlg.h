// CTessalyDlg: the program's one window. It owns the USB link and the device identity, carries
// the tab control with the Firmware and History pages, and shows the connection state in its
// status bar, which the connection monitor keeps current from a thread of its own.
//
// Once polling, the monitor never waits for the window thread: its status updates are queued, in
// the order it made them, and applied on the window thread. Before its first poll it waits for the
// window's first paint, a wait that a stop request also ends. So a close request may wait for the
// monitor to end without any risk of the two waiting for each other; the wait still keeps the
// window's events (other than user input) flowing, so the window repaints while a slow
// identification finishes.
#pragma once

#include <QDialog>
#include <QEventLoop>
#include <QIcon>
#include <QRect>
#include <QString>

#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "link/connection.h"
#include "link/device_identity.h"
#include "link/lib_usb.h"
#include "link/usb_api.h"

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
    // `wait`, when given, replaces the monitor's sleeps between tests of its stop flag.
    explicit CTessalyDlg(const UsbApi& usb, QWidget* parent = nullptr, MonitorWait* wait = nullptr);
    ~CTessalyDlg() override;

    CLibUSB& Link() { return m_link; }
    CTabControl* TabCtrl() const { return m_pTabCtrl; }
    CStatusBar* StatusBar() const { return m_pStatusBar; }
    CDialogTabFirmware* FirmwarePage() const { return m_pFirmwarePage; }
    // Built the first time it is shown or asked for: nothing of it is on the first paint.
    CDialogTabHistory* HistoryPage();
    // The rectangle both pages occupy, in the tab control's coordinates.
    QRect PageRect() const { return m_pageRect; }

    // True while the connection monitor's thread runs (from the first show until the close).
    // The thread initialises the USB library and polls only once the window's first paint is
    // done, so that nothing of it delays the window's appearance.
    bool MonitorRunning() const { return m_monitorThread.joinable(); }

    // Every way of closing (the title bar, Escape, accept/reject) ends here. A page, or any
    // widget in the window, may refuse (CCloseGuard, close_guard.h); otherwise the monitor is stopped, which closes the link, and the modal run
    // ends.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    // Queued from the monitor's thread: apply what it reported, in order.
    void OnStatusPosted();
    void OnMonitorEnded();
    void OnFirstPaintDone();

private:
    class CQueuedStatusSink;

    void OnInitDialog();
    void OnTabSelChange(int index);
    bool PagesAllowClose();
    void StartMonitor();
    // The monitor's thread waits here for the first paint: true when it is done, false when a
    // stop came first.
    bool WaitForFirstPaint();
    // Asks the monitor to stop and waits until its thread has ended; `keepEventsFlowing` runs a
    // local event loop (no user input) during the wait.
    void StopMonitor(bool keepEventsFlowing);

    QIcon m_hIcon;
    CLibUSB m_link;
    DeviceIdentity m_identity;
    CTabControl* m_pTabCtrl = nullptr;
    CDialogTabHistory* m_pHistoryPage = nullptr;
    CDialogTabFirmware* m_pFirmwarePage = nullptr;
    std::array<QWidget*, 2> m_pages{};  // by tab index: 0 Firmware, 1 History (null until built)
    CStatusBar* m_pStatusBar = nullptr;
    QRect m_pageRect;

    std::unique_ptr<CQueuedStatusSink> m_pSink;
    std::unique_ptr<CConnectionMonitor> m_pMonitor;
    StopToken m_monitorStop;
    std::thread m_monitorThread;  // the running mark: joinable from start to the end of the close
    bool m_bMonitorEnded = false;  // window thread only: the monitor's end has been delivered
    QEventLoop* m_pCloseWait = nullptr;  // the close request's wait, while it runs
    bool m_bClosing = false;
    bool m_bPainted = false;  // window thread only: the first paint has begun
    std::mutex m_gateLock;
    std::condition_variable m_gateChanged;
    bool m_bFirstPaintDone = false;  // under m_gateLock
    bool m_bGateStop = false;        // under m_gateLock: the monitor is to end before it starts
};

}  // namespace tessaly::app
