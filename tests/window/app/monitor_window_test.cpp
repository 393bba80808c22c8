// The main window with its connection monitor running on its own thread, on the in-process
// virtual splicer: the status bar follows the splicer, a close stops the monitor and closes the
// link (also while an identification is under way), and a page may refuse the close.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "window/shell/close_guard.h"
#include "window/res/resources.h"
#include "window/app/status_bar.h"
#include "window/history_page/tab_history.h"
#include "window/app/tessaly_dlg.h"
#include "virtual_usb.h"
#include "vsplicer/vsplicer.h"
#include "window_fixture.h"

namespace tessaly::app {
namespace {

using namespace std::chrono_literals;

const QString kConnected = QStringLiteral("Connected.    SN: AB1234  |  Model: 0x1f  |  Version: 2.1.0");
const QString kNotConnected = QStringLiteral("Not connected.");
constexpr int kPatienceMs = 10000;  // only a broken build waits this long

// Polls every few milliseconds instead of every two seconds, so a test sees plug and unplug at
// once; the monitor's logic is the same.
class QuickWait final : public MonitorWait {
public:
    void Sleep(std::chrono::milliseconds) override { std::this_thread::sleep_for(1ms); }
};

class MonitorWindowTest : public WindowFixture {
protected:
    bool ShowsConnected() const {
        return m_dlg->StatusBar()->Text() == kConnected &&
               SameImage(m_dlg->StatusBar()->Icon(), res::StateIconConnected());
    }
    bool ShowsNotConnected() const {
        return m_dlg->StatusBar()->Text() == kNotConnected &&
               SameImage(m_dlg->StatusBar()->Icon(), res::StateIconNotConnected());
    }

    QuickWait m_quick;
};

TEST_F(MonitorWindowTest, StatusBarFollowsTheSplicer) {
    CTessalyDlg& dlg = Open(&m_quick);
    EXPECT_TRUE(dlg.MonitorRunning());
    EXPECT_TRUE(ShowsNotConnected());

    auto splicer = std::make_shared<vsplicer::Splicer>();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(::testing::Message() << "plugged in, time " << round + 1);
        const int id = vsplicer::Bus::Instance().Plug(0, splicer);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ShowsConnected(); }, kPatienceMs)) << dlg.StatusBar()->Text().toStdString();
        EXPECT_TRUE(dlg.Link().IsOpen());

        vsplicer::Bus::Instance().Unplug(id);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ShowsNotConnected(); }, kPatienceMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.Link().IsOpen(); }, kPatienceMs));
        EXPECT_EQ(vsplicer::Bus::Instance().OpenHandles(), 0);
    }
}

// Nothing of the USB library runs before the window has been painted: at the first paint, even
// given time, no poll has reached the splicer and the status bar shows the start state; after it
// the monitor finds the splicer.
TEST_F(MonitorWindowTest, TheFirstPollWaitsForTheFirstPaint) {
    auto splicer = std::make_shared<vsplicer::Splicer>();
    vsplicer::Bus::Instance().Plug(0, splicer);
    m_dlg = std::make_unique<CTessalyDlg>(tessaly::testing::VirtualUsb(), nullptr, &m_quick);

    struct AtFirstPaint final : QObject {
        std::function<void()> look;
        bool seen = false;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && !seen) {
                seen = true;
                look();
            }
            return false;
        }
    } atFirstPaint;
    bool polled = true;
    QString text;
    atFirstPaint.look = [&] {
        // Long enough for a monitor that did not wait to have opened the splicer many times over.
        const auto until = std::chrono::steady_clock::now() + 300ms;
        polled = false;
        while (!polled && std::chrono::steady_clock::now() < until) {
            polled = !splicer->Requests().empty() || m_dlg->Link().IsOpen();
            std::this_thread::sleep_for(1ms);
        }
        text = m_dlg->StatusBar()->Text();
    };
    m_dlg->installEventFilter(&atFirstPaint);
    m_dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return atFirstPaint.seen; }, kPatienceMs));
    EXPECT_FALSE(polled);
    EXPECT_EQ(text.toStdString(), kNotConnected.toStdString());
    EXPECT_TRUE(m_dlg->MonitorRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ShowsConnected(); }, kPatienceMs));
}

// A window closed or destroyed before its first paint ends its waiting monitor, which never
// touches the splicer.
TEST_F(MonitorWindowTest, EndingBeforeTheFirstPaintEndsTheWaitingMonitor) {
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destroyed" : "closed");
        auto splicer = std::make_shared<vsplicer::Splicer>();
        vsplicer::Bus::Instance().Plug(0, splicer);
        m_dlg = std::make_unique<CTessalyDlg>(tessaly::testing::VirtualUsb(), nullptr, &m_quick);
        m_dlg->show();  // no events handled yet: the monitor waits for the paint
        ASSERT_TRUE(m_dlg->MonitorRunning());
        if (destroy) {
            m_dlg.reset();
        } else {
            EXPECT_TRUE(m_dlg->close());
            EXPECT_FALSE(m_dlg->MonitorRunning());
            EXPECT_FALSE(m_dlg->Link().IsOpen());
            m_dlg.reset();
        }
        EXPECT_TRUE(splicer->Requests().empty());
        EXPECT_EQ(vsplicer::Bus::Instance().OpenHandles(), 0);
        vsplicer::Bus::Instance().Reset();
        vsplicer::Bus::Instance().AddBus();
    }
}

// The ordinary pace: the monitor sleeps in 100 ms steps between polls two seconds apart.
TEST_F(MonitorWindowTest, ClosingWhileTheMonitorSleepsClosesTheLink) {
    vsplicer::Bus::Instance().Plug(0, std::make_shared<vsplicer::Splicer>());
    CTessalyDlg& dlg = Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ShowsConnected(); }, kPatienceMs));
    ASSERT_TRUE(dlg.Link().IsOpen());

    EXPECT_TRUE(dlg.close());
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.MonitorRunning());
    EXPECT_FALSE(dlg.Link().IsOpen());
    EXPECT_EQ(vsplicer::Bus::Instance().OpenHandles(), 0);
    EXPECT_EQ(vsplicer::Bus::Instance().ClaimedInterfaces(), 0);
}

// The close arrives while the monitor waits for the splicer's slow identity replies; the
// updates it makes when they come must neither block it nor be lost.
TEST_F(MonitorWindowTest, ClosingDuringASlowIdentificationDoesNotDeadlock) {
    auto splicer = std::make_shared<vsplicer::Splicer>();
    splicer->SetLatency(300ms);
    vsplicer::Bus::Instance().Plug(0, splicer);
    CTessalyDlg& dlg = Open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !splicer->Requests().empty(); }, kPatienceMs));
    ASSERT_FALSE(ShowsConnected()) << "the identification was over before the close";

    EXPECT_TRUE(dlg.close());
    EXPECT_FALSE(dlg.MonitorRunning());
    EXPECT_FALSE(dlg.Link().IsOpen());
    EXPECT_EQ(vsplicer::Bus::Instance().OpenHandles(), 0);
    // The identification finished under the close and what it reported reached the bar in order.
    EXPECT_TRUE(ShowsConnected());
}

TEST_F(MonitorWindowTest, DestroyingAShownWindowStopsTheMonitor) {
    vsplicer::Bus::Instance().Plug(0, std::make_shared<vsplicer::Splicer>());
    CTessalyDlg& dlg = Open(&m_quick);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.Link().IsOpen(); }, kPatienceMs));
    m_dlg.reset();
    EXPECT_EQ(vsplicer::Bus::Instance().OpenHandles(), 0);
}

// A widget of a page that refuses to let the window close, as a page with an upload running.
class RefusingWidget final : public QWidget, public CCloseGuard {
public:
    explicit RefusingWidget(QWidget* parent) : QWidget(parent) {}
    bool CanClose(QString* why) override {
        ++asked;
        if (refuse) *why = reason;
        return !refuse;
    }
    bool refuse = true;
    QString reason;
    int asked = 0;
};

// Closes every message box that appears and keeps what it said.
struct BoxCloser {
    struct Seen {
        QString title;
        QString text;
        QWidget* owner;
    };
    std::vector<Seen> seen;
    QTimer timer;
    BoxCloser() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                seen.push_back({box->windowTitle(), box->text(), box->parentWidget()});
                box->button(QMessageBox::Ok)->click();
            }
        });
        timer.start(10);
    }
};

TEST_F(MonitorWindowTest, APageCanRefuseTheClose) {
    vsplicer::Bus::Instance().Plug(0, std::make_shared<vsplicer::Splicer>());
    CTessalyDlg& dlg = Open(&m_quick);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg.Link().IsOpen(); }, kPatienceMs));
    auto* guard = new RefusingWidget(dlg.HistoryPage());

    struct Case {
        const char* name;
        QString reason;
        size_t boxes;  // a page that has told the user itself gives no reason: no box
    };
    for (const Case& c : {Case{"with a reason", QStringLiteral("An upload is running."), 1},
                          Case{"told the user itself", QString(), 0}}) {
        SCOPED_TRACE(c.name);
        guard->reason = c.reason;
        BoxCloser closer;
        const int askedBefore = guard->asked;
        EXPECT_FALSE(dlg.close());
        EXPECT_EQ(guard->asked, askedBefore + 1);
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_TRUE(dlg.MonitorRunning());
        EXPECT_TRUE(dlg.Link().IsOpen());
        ASSERT_EQ(closer.seen.size(), c.boxes);
        if (c.boxes == 1) {
            EXPECT_EQ(closer.seen[0].title, QStringLiteral("Tessaly"));
            EXPECT_EQ(closer.seen[0].text, c.reason);
            EXPECT_NE(closer.seen[0].owner, nullptr);
        }
    }

    guard->refuse = false;
    EXPECT_TRUE(dlg.close());
    EXPECT_FALSE(dlg.MonitorRunning());
    EXPECT_FALSE(dlg.Link().IsOpen());
}

}  // namespace
}  // namespace tessaly::app
