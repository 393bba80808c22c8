#include "tessaly_dlg.h"

#include <algorithm>

#include "dialog_units.h"
#include "resources.h"
#include "status_bar.h"
#include "tab_control.h"
#include "tab_firmware.h"
#include "tab_history.h"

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

CTessalyDlg::CTessalyDlg(const UsbApi& usb, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      m_hIcon(res::AppIcon()), m_link(usb) {
    setObjectName(QStringLiteral("tessalyWindow"));
    m_link.Init();
    OnInitDialog();
}

CTessalyDlg::~CTessalyDlg() {
    // The link goes first so that anything a page still runs fails fast instead of talking to a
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

    m_pTabCtrl = new CTabControl(this);
    m_pTabCtrl->setGeometry(units.Rect(kTabLeft, kTabTop, kTabWidth, kTabHeight));
    m_pTabCtrl->SetItemSize(QSize(kTabItemWidth, kTabItemHeight));
    m_pTabCtrl->InsertItem(kFirmwareTab, tr("Firmware"));
    m_pTabCtrl->InsertItem(kHistoryTab, tr("History"));

    m_pHistoryPage = new CDialogTabHistory(&m_link, m_pTabCtrl);
    m_pFirmwarePage = new CDialogTabFirmware(&m_link, m_pTabCtrl);
    m_pFirmwarePage->SetTabCtrl(m_pTabCtrl);
    m_pages = {m_pFirmwarePage, m_pHistoryPage};

    // A page whose fixed-size pictures do not fit the rectangle the layout gives it (a layout
    // font shorter than the one the layout was drawn with) makes the window grow, rather than
    // losing the bottom or right of its picture.
    QSize window = units.Size(kWindowWidth, kWindowHeight);
    QRect page = QRect(QPoint(0, 0), m_pTabCtrl->size())
                     .adjusted(kPageInsetLeft, kPageInsetTop, -kPageInsetRight, -kPageInsetBottom);
    QSize need(0, 0);
    for (QWidget* p : m_pages) need = need.expandedTo(p->minimumSizeHint());
    const QSize grow(std::max(0, need.width() - page.width()), std::max(0, need.height() - page.height()));
    if (!grow.isNull()) {
        m_pTabCtrl->resize(m_pTabCtrl->size() + grow);
        page.setSize(page.size() + grow);
        window += grow;
    }
    m_pageRect = page;
    for (QWidget* p : m_pages) p->setGeometry(page);

    m_pStatusBar = new CStatusBar(this);
    const int barHeight = m_pStatusBar->sizeHint().height();
    m_pStatusBar->setGeometry(0, window.height() - barHeight, window.width(), barHeight);
    m_pStatusBar->SetIcon(res::StateIconNotConnected());
    m_pStatusBar->SetText(QString::fromLatin1(kNotConnectedText));

    m_identity.Clear();
    setFixedSize(window);

    connect(m_pTabCtrl, &CTabControl::SelChange, this, &CTessalyDlg::OnTabSelChange);
    OnTabSelChange(kFirmwareTab);
}

void CTessalyDlg::OnTabSelChange(int index) {
    m_pFirmwarePage->hide();
    m_pHistoryPage->hide();
    if (index >= 0 && index < static_cast<int>(m_pages.size())) m_pages[static_cast<size_t>(index)]->show();
}

void CTessalyDlg::done(int result) { QDialog::done(result); }

}  // namespace tessaly::app
