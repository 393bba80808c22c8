// The main window on the in-process virtual splicer: what it shows at start, its layout at the
// layout font, tab switching, and the link's fate when it closes.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include <memory>

#include "window/shell/dialog_units.h"
#include "window/res/resources.h"
#include "window/app/status_bar.h"
#include "window/app/tab_control.h"
#include "window/firmware_page/tab_firmware.h"
#include "window/history_page/tab_history.h"
#include "window/app/tessaly_dlg.h"
#include "virtual_usb.h"
#include "vsplicer/vsplicer.h"
#include "window_fixture.h"

namespace tessaly::app {
namespace {


using WindowTest = WindowFixture;

TEST_F(WindowTest, OpensOnTheFirmwarePageNotConnected) {
    CTessalyDlg& dlg = Open();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Tessaly for Windows - 2.1"));
    EXPECT_FALSE(dlg.windowIcon().isNull());
    EXPECT_EQ(dlg.TabCtrl()->CurSel(), 0);
    EXPECT_EQ(dlg.TabCtrl()->TabBar()->tabText(0), QStringLiteral("Firmware"));
    EXPECT_EQ(dlg.TabCtrl()->TabBar()->tabText(1), QStringLiteral("History"));
    EXPECT_TRUE(dlg.FirmwarePage()->isVisible());
    EXPECT_FALSE(dlg.HistoryPage()->isVisible());
    EXPECT_EQ(dlg.StatusBar()->Text(), QStringLiteral("Not connected."));
    EXPECT_TRUE(SameImage(dlg.StatusBar()->Icon(), res::StateIconNotConnected()));
    EXPECT_FALSE(dlg.Link().IsOpen());
    EXPECT_EQ(vsplicer::Bus::Instance().OpenHandles(), 0);
}

// Both ways of changing the tab: clicking it, and selecting it from code.
TEST_F(WindowTest, EachTabShowsExactlyItsPage) {
    CTessalyDlg& dlg = Open();
    QTabBar* bar = dlg.TabCtrl()->TabBar();
    struct Step {
        int tab;
        bool click;
    };
    for (const Step step : {Step{1, true}, Step{0, true}, Step{1, false}, Step{1, true}, Step{0, false}}) {
        SCOPED_TRACE(::testing::Message() << "tab " << step.tab << (step.click ? " clicked" : " selected"));
        if (step.click) {
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(step.tab).center());
        } else {
            dlg.TabCtrl()->SetCurSel(step.tab);
        }
        EXPECT_EQ(dlg.TabCtrl()->CurSel(), step.tab);
        EXPECT_EQ(dlg.FirmwarePage()->isVisible(), step.tab == 0);
        EXPECT_EQ(dlg.HistoryPage()->isVisible(), step.tab == 1);
    }
}

// The History page is not on the first paint, so it is built only when its tab is first chosen;
// it then takes the page rectangle like the Firmware page.
TEST_F(WindowTest, HistoryPageIsBuiltWhenFirstShown) {
    CTessalyDlg& dlg = Open();
    EXPECT_EQ(dlg.findChild<CDialogTabHistory*>(), nullptr);
    QTabBar* bar = dlg.TabCtrl()->TabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
    const auto pages = dlg.findChildren<CDialogTabHistory*>();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0], dlg.HistoryPage());
    EXPECT_TRUE(pages[0]->isVisible());
    EXPECT_EQ(pages[0]->parentWidget(), dlg.TabCtrl());
    EXPECT_EQ(pages[0]->geometry(), dlg.FirmwarePage()->geometry());
    auto* receive = pages[0]->findChild<QPushButton*>(QStringLiteral("receiveButton"));
    ASSERT_NE(receive, nullptr);
    EXPECT_TRUE(receive->isDefault());
}

TEST_F(WindowTest, LayoutFollowsTheDialogUnitsOfItsFont) {
    CTessalyDlg& dlg = Open();
    const CDialogUnits units(dlg.font());
    CTabControl* tab = dlg.TabCtrl();

    EXPECT_EQ(tab->pos(), units.Point(5, 5));
    EXPECT_EQ(tab->width(), units.X(340));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(tab->TabBar()->tabRect(i).size(), QSize(380, 24)) << "tab " << i;
    EXPECT_LE(tab->TabBar()->tabRect(1).right(), tab->width() - 1) << "the History tab is cut off";

    // Both pages on the tab control's rectangle shrunk by 3, 30, 5 and 25 pixels.
    const QRect page = QRect(QPoint(0, 0), tab->size()).adjusted(3, 30, -5, -25);
    for (QWidget* p : {static_cast<QWidget*>(dlg.FirmwarePage()), static_cast<QWidget*>(dlg.HistoryPage())}) {
        SCOPED_TRACE(p->objectName().toStdString());
        EXPECT_EQ(p->parentWidget(), tab);
        EXPECT_EQ(tab->parentWidget(), &dlg);
        EXPECT_EQ(p->geometry(), page);
        // Nothing on a page reaches past its edge, and the Firmware page's progress picture fits.
        EXPECT_TRUE(QRect(QPoint(0, 0), p->size()).contains(p->childrenRect()));
        EXPECT_GE(p->width(), p->minimumSizeHint().width());
        EXPECT_GE(p->height(), p->minimumSizeHint().height());
    }
    // The window is the template's size, grown only where a page's pictures need it.
    EXPECT_GE(dlg.width(), units.X(350));
    EXPECT_GE(dlg.height(), units.Y(160));
    EXPECT_EQ(dlg.width() - units.X(350), tab->width() - units.X(340));

    // The status bar spans the bottom and does not cover a page. The tab control ends where
    // the bar begins (its frame's bottom edge in sight), not under it where the dialog units
    // would put it.
    CStatusBar* bar = dlg.StatusBar();
    EXPECT_EQ(bar->geometry().bottom(), dlg.height() - 1);
    EXPECT_EQ(tab->geometry().bottom() + 1, bar->y());
    EXPECT_EQ(dlg.height() - units.Y(160), tab->height() - (units.Y(160) - bar->height() - units.Y(5)));
    EXPECT_EQ(bar->width(), dlg.width());
    EXPECT_GE(bar->y(), tab->mapTo(&dlg, page.bottomLeft()).y());
    EXPECT_EQ(bar->Icon().size(), QSize(12, 12));
    const auto* text = bar->findChild<QLabel*>(QStringLiteral("statusText"));
    ASSERT_NE(text, nullptr);
    EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance(QStringLiteral(
                                 "Connected.    SN: AB1234  |  Model: 0x1f  |  Version: 2.1.0")));
}

TEST_F(WindowTest, ControlsShowTheirWholeText) {
    CTessalyDlg& dlg = Open();
    for (QWidget* page : {static_cast<QWidget*>(dlg.FirmwarePage()), static_cast<QWidget*>(dlg.HistoryPage())}) {
        for (auto* button : page->findChildren<QPushButton*>()) {
            EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()))
                << button->text().toStdString();
        }
        for (auto* label : page->findChildren<QLabel*>()) {
            if (label->text().isEmpty()) continue;
            EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()))
                << label->text().toStdString();
            EXPECT_GE(label->height(), label->fontMetrics().height()) << label->text().toStdString();
        }
    }
}

TEST_F(WindowTest, DestroyingTheWindowClosesAnOpenLink) {
    auto splicer = std::make_shared<vsplicer::Splicer>();
    vsplicer::Bus::Instance().Plug(0, splicer);
    CTessalyDlg& dlg = Open();
    // The monitor's first poll, once the window has been painted, opens it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.Link().IsOpen(); }, 10000));
    const int releasesBefore = vsplicer::Bus::Instance().ReleaseCalls();
    m_dlg.reset();
    EXPECT_EQ(vsplicer::Bus::Instance().OpenHandles(), 0);
    EXPECT_EQ(vsplicer::Bus::Instance().ClaimedInterfaces(), 0);
    EXPECT_EQ(vsplicer::Bus::Instance().ReleaseCalls(), releasesBefore + 1);
}

// Pixel values rounded half away from zero, as the layouts were measured.
TEST(DialogUnitsTest, ConvertsWithRounding) {
    const CDialogUnits units(9, 17);
    struct Case {
        int units;
        int x;
        int y;
    };
    for (const Case c : {Case{0, 0, 0}, Case{5, 11, 11}, Case{155, 349, 329}, Case{160, 360, 340},
                         Case{218, 491, 463}, Case{350, 788, 744}, Case{-5, -11, -11}}) {
        EXPECT_EQ(units.X(c.units), c.x) << c.units;
        EXPECT_EQ(units.Y(c.units), c.y) << c.units;
    }
}

TEST(DialogUnitsTest, LayoutFontIsLiberationSansAtElevenPoints) {
    const QFont font = CDialogUnits::LayoutFont();
    if (QFontInfo(font).family() != QStringLiteral("Liberation Sans")) {
        GTEST_SKIP() << "Liberation Sans is not installed (scripts/deps installs it)";
    }
    EXPECT_EQ(font.pixelSize(), 15);  // 11 points at 96 dots per inch
    const CDialogUnits units(font);
    EXPECT_EQ(units.BaseX(), 9);
    EXPECT_EQ(units.BaseY(), 17);
}

}  // namespace
}  // namespace tessaly::app
