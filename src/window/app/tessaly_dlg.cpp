#include "window/app/tessaly_dlg.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QMetaObject>
#include <QShortcut>
#include <QShowEvent>

#include <algorithm>
#include <deque>
#include <mutex>
#include <utility>

#include "window/shell/close_guard.h"
#include "window/shell/core_words.h"
#include "window/shell/dialog_units.h"
#include "window/res/resources.h"
#include "window/app/status_bar.h"
#include "window/app/tab_control.h"
#include "window/firmware_page/tab_firmware.h"
#include "window/history_page/tab_history.h"

namespace tessaly::app {
namespace {

// Layout of the window, in dialog units.
constexpr int kWindowWidth = 350, kWindowHeight = 160;
constexpr int kTabLeft = 5, kTabTop = 5, kTabWidth = 340, kTabHeight = 155;
// In pixels.
constexpr int kTabItemWidth = 380, kTabItemHeight = 24;
constexpr int kPageInsetLeft = 3, kPageInsetTop = 30, kPageInsetRight = 5, kPageInsetBottom = 25;

enum TabIndex { kFirmwareTab = 0, kHistoryTab = 1 };

}  // namespace

// The monitor's sink: updates go into a queue under a lock and the window is told, through a
// queued call, to drain it. The monitor's thread only ever takes this short lock, so it never
// waits for the window thread. The call is queued by name so that what crosses the threads is
// this queue and its lock, which the thread checkers see, and nothing of Qt's own.
class CTessalyDlg::CQueuedStatusSink final : public StatusSink {
public:
    struct Update {
        bool isIcon;
        Icon icon;
        QString text;
    };

    explicit CQueuedStatusSink(CTessalyDlg* pDlg) : m_pDlg(pDlg) {}

    void SetIcon(Icon icon) override { Post({true, icon, {}}); }
    void SetText(const std::string& text) override {
        Post({false, Icon::NotConnected, QString::fromStdString(text)});
    }

    std::deque<Update> Take() {
        const std::lock_guard<std::mutex> lock(m_lock);
        return std::exchange(m_updates, {});
    }

private:
    void Post(Update update) {
        bool wasEmpty = false;
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            wasEmpty = m_updates.empty();
            m_updates.push_back(std::move(update));
        }
        // One drain call is pending for as long as the queue is not empty.
        if (wasEmpty) QMetaObject::invokeMethod(m_pDlg, "OnStatusPosted", Qt::QueuedConnection);
    }

    CTessalyDlg* const m_pDlg;
    std::mutex m_lock;
    std::deque<Update> m_updates;
};

CTessalyDlg::CTessalyDlg(const UsbApi& usb, QWidget* parent, MonitorWait* wait)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_hIcon(res::AppIcon()), m_link(usb), m_pSink(std::make_unique<CQueuedStatusSink>(this)),
      m_pMonitor(std::make_unique<CConnectionMonitor>(m_link, m_identity, *m_pSink, wait)) {
    setObjectName(QStringLiteral("tessalyWindow"));
    OnInitDialog();
}

CTessalyDlg::~CTessalyDlg() {
    // A window destroyed without a close request still stops its monitor first. A plain join is
    // safe: the monitor never waits for this thread.
    StopMonitor(false);
    // The link goes next so that anything a page still runs fails fast instead of talking to a
    // splicer nobody watches; the pages go before the link object itself.
    m_link.CloseDevice();
    delete m_pStatusBar;
    delete m_pTabCtrl;
}

void CTessalyDlg::OnInitDialog() {
    setWindowTitle(QString::fromLatin1(kWindowCaption));
    setWindowIcon(m_hIcon);
    setFont(CDialogUnits::LayoutFont());
    const CDialogUnits units(font());

    // The status bar spans the window's bottom. The dialog units put the tab control's bottom
    // edge under it; the tab control ends where the bar begins instead, so its frame is seen
    // whole.
    m_pStatusBar = new CStatusBar(this);
    const int barHeight = m_pStatusBar->sizeHint().height();
    QSize window = units.Size(kWindowWidth, kWindowHeight);
    QRect tab = units.Rect(kTabLeft, kTabTop, kTabWidth, kTabHeight);
    tab.setHeight(std::min(tab.height(), window.height() - barHeight - tab.top()));

    m_pTabCtrl = new CTabControl(this);
    m_pTabCtrl->setGeometry(tab);
    m_pTabCtrl->SetItemSize(QSize(kTabItemWidth, kTabItemHeight));
    m_pTabCtrl->InsertItem(kFirmwareTab, tr("Firmware"));
    m_pTabCtrl->InsertItem(kHistoryTab, tr("History"));

    m_pFirmwarePage = new CDialogTabFirmware(&m_link, m_pTabCtrl);
    m_pFirmwarePage->SetTabCtrl(m_pTabCtrl);
    m_pFirmwarePage->setAccessibleName(tr("Firmware"));
    m_pages = {m_pFirmwarePage, nullptr};

    // A page whose fixed-size pictures do not fit the rectangle the layout gives it (a layout
    // font shorter than the one the layout was drawn with) makes the window grow, rather than
    // losing the bottom or right of its picture. Only the Firmware page has such pictures; the
    // History page places its controls by the layout and asks for no size.
    QRect page = QRect(QPoint(0, 0), m_pTabCtrl->size())
                     .adjusted(kPageInsetLeft, kPageInsetTop, -kPageInsetRight, -kPageInsetBottom);
    const QSize need = m_pFirmwarePage->minimumSizeHint();
    const QSize grow(std::max(0, need.width() - page.width()), std::max(0, need.height() - page.height()));
    if (!grow.isNull()) {
        m_pTabCtrl->resize(m_pTabCtrl->size() + grow);
        page.setSize(page.size() + grow);
        window += grow;
    }
    m_pageRect = page;
    m_pFirmwarePage->setGeometry(page);

    m_pStatusBar->setGeometry(0, window.height() - barHeight, window.width(), barHeight);
    m_pStatusBar->SetIcon(res::StateIconNotConnected());
    m_pStatusBar->SetText(CoreWords(QString::fromLatin1(kNotConnectedText)));

    m_identity.Clear();
    setFixedSize(window);

    // The pages' keys, the same in every language (the tab texts stay unmarked); not while a job
    // holds the tab control.
    for (const auto& [key, index] : {std::pair{Qt::Key_F, int{kFirmwareTab}}, std::pair{Qt::Key_H, int{kHistoryTab}}}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | key), this);
        shortcut->setObjectName(index == kFirmwareTab ? QStringLiteral("firmwareKey") : QStringLiteral("historyKey"));
        connect(shortcut, &QShortcut::activated, this, [this, index = index] {
            if (m_pTabCtrl->isEnabled()) m_pTabCtrl->SetCurSel(index);
        });
    }

    connect(m_pTabCtrl, &CTabControl::SelChange, this, &CTessalyDlg::OnTabSelChange);
    OnTabSelChange(kFirmwareTab);
}

CDialogTabHistory* CTessalyDlg::HistoryPage() {
    if (m_pHistoryPage == nullptr) {
        m_pHistoryPage = new CDialogTabHistory(&m_link, m_pTabCtrl);
        m_pHistoryPage->SetTabCtrl(m_pTabCtrl);
        m_pHistoryPage->setAccessibleName(tr("History"));
        m_pHistoryPage->hide();
        m_pHistoryPage->setGeometry(m_pageRect);
        m_pages[kHistoryTab] = m_pHistoryPage;
    }
    return m_pHistoryPage;
}

void CTessalyDlg::OnTabSelChange(int index) {
    m_pFirmwarePage->hide();
    if (m_pHistoryPage != nullptr) m_pHistoryPage->hide();
    if (index == kHistoryTab) HistoryPage();
    if (index >= 0 && index < static_cast<int>(m_pages.size())) m_pages[static_cast<size_t>(index)]->show();
}

void CTessalyDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    StartMonitor();
}

void CTessalyDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (m_bPainted) return;
    m_bPainted = true;
    // Queued, so it runs once this paint has drawn the whole window and put it on screen.
    QMetaObject::invokeMethod(this, "OnFirstPaintDone", Qt::QueuedConnection);
}

void CTessalyDlg::OnFirstPaintDone() {
    {
        const std::lock_guard<std::mutex> lock(m_gateLock);
        m_bFirstPaintDone = true;
    }
    m_gateChanged.notify_all();
}

bool CTessalyDlg::WaitForFirstPaint() {
    std::unique_lock<std::mutex> lock(m_gateLock);
    m_gateChanged.wait(lock, [this] { return m_bFirstPaintDone || m_bGateStop; });
    return !m_bGateStop;
}

void CTessalyDlg::StartMonitor() {
    // At most one monitor, and none again after a close: a window shown anew after its close
    // keeps its link closed.
    if (m_monitorThread.joinable() || m_bMonitorEnded) return;
    m_monitorThread = std::thread([this] {
        // The library's start and the bus search wait for the window to be on screen: the user
        // sees the window at once and the connection state a moment later.
        if (WaitForFirstPaint()) {
            m_link.Init();
            m_pMonitor->Run(m_monitorStop);
        }
        QMetaObject::invokeMethod(this, "OnMonitorEnded", Qt::QueuedConnection);
    });
}

void CTessalyDlg::OnStatusPosted() {
    for (const CQueuedStatusSink::Update& update : m_pSink->Take()) {
        if (update.isIcon) {
            const bool connected = update.icon == StatusSink::Icon::Connected;
            m_pStatusBar->SetIcon(connected ? res::StateIconConnected() : res::StateIconNotConnected(),
                                  connected ? CStatusBar::tr("Connected") : CStatusBar::tr("Not connected"));
        } else {
            m_pStatusBar->SetText(CoreWords(update.text));
        }
    }
}

void CTessalyDlg::OnMonitorEnded() {
    m_bMonitorEnded = true;
    if (m_pCloseWait != nullptr) m_pCloseWait->quit();
}

void CTessalyDlg::StopMonitor(bool keepEventsFlowing) {
    if (!m_monitorThread.joinable()) return;
    m_monitorStop.RequestStop();
    {
        const std::lock_guard<std::mutex> lock(m_gateLock);
        m_bGateStop = true;
    }
    m_gateChanged.notify_all();
    if (keepEventsFlowing && !m_bMonitorEnded) {
        // The end is delivered through this thread's event queue, after every update the
        // monitor made before it, so the loop cannot miss it.
        QEventLoop loop;
        m_pCloseWait = &loop;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        m_pCloseWait = nullptr;
    }
    m_monitorThread.join();
    m_bMonitorEnded = true;
    // Whatever the monitor reported last is shown before the window goes.
    OnStatusPosted();
}

bool CTessalyDlg::PagesAllowClose() {
    // Any widget of the window may take part, so a page can delegate to a part of itself.
    for (QWidget* widget : findChildren<QWidget*>()) {
        auto* guard = dynamic_cast<CCloseGuard*>(widget);
        if (guard == nullptr) continue;
        QString why;
        if (guard->CanClose(&why)) continue;
        if (!why.isEmpty()) {
            QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), why, QMessageBox::Ok, widget);
            box.exec();
        }
        return false;
    }
    return true;
}

void CTessalyDlg::done(int result) {
    // A second request while the first asks the pages or waits for the monitor is the same one.
    if (m_bClosing) return;
    m_bClosing = true;
    if (!PagesAllowClose()) {
        m_bClosing = false;
        return;
    }
    // A download is not worth keeping the window for: it stops at its next exchange, before the
    // monitor, which may be waiting for the link it holds.
    if (m_pHistoryPage != nullptr) m_pHistoryPage->StopReceive();
    StopMonitor(true);
    m_bClosing = false;
    QDialog::done(result);
}

}  // namespace tessaly::app
