// The Firmware page as the upload's job uses it from its thread: message boxes that block the job
// alone, and the tab control switched on the window thread.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <thread>

#include "window/firmware_page/tab_firmware.h"
#include "window/shell/job_runner.h"

namespace tessaly {
namespace {

class HostTest : public ::testing::Test {
protected:
    // Scans every top-level widget and returns the first visible message box, or null; the tests
    // poll it because the worker's box appears only after the window thread's event loop has run.
    static QMessageBox* OpenBox() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box != nullptr && box->isVisible()) return box;
        }
        return nullptr;
    }
    // Stands for the tab control; the page is not its child, so disabling it leaves the page's own
    // state apart.
    QWidget m_tab;
    CDialogTabFirmware m_page{nullptr, nullptr};
};

TEST_F(HostTest, AMessageBoxBlocksTheWorkerUntilTheUserClosesIt) {
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        m_page.ShowMessage("Error: Device is not connected.");
        returned.store(true);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return OpenBox() != nullptr; }));
    QMessageBox* box = OpenBox();
    EXPECT_EQ(box->windowTitle(), QCoreApplication::applicationName());
    EXPECT_EQ(box->text(), QStringLiteral("Error: Device is not connected."));
    ASSERT_NE(box->button(QMessageBox::Ok), nullptr);
    // Keeps the event loop running for 50 ms, long enough for a worker that did not block to set
    // the flag.
    QTest::qWait(50);
    EXPECT_FALSE(returned.load()) << "the worker went on before the box was closed";
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }));
    worker.join();
}

TEST_F(HostTest, ShutdownReleasesAWorkerWaitingOnABox) {
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        m_page.ShowMessage("Error: Access Denied.");
        returned.store(true);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return OpenBox() != nullptr; }));
    // Called while the box is still open and unanswered; the test then expects the worker to
    // return without any click.
    m_page.Runner().Shutdown();
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }));
    worker.join();
    // The box stays open after the shutdown, so it is deleted here, or a later poll of OpenBox
    // would find it.
    delete OpenBox();
    m_page.ShowMessage("after the end");  // returns at once: nobody would answer
}

TEST_F(HostTest, TheTabControlIsSwitchedOnTheWindowThread) {
    m_page.SetTabCtrl(&m_tab);
    // The worker is joined before the wait, so the change shows only once qWaitFor runs the window
    // thread's events.
    std::thread([&] { m_page.SetTabControlEnabled(false); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_tab.isEnabled(); }));
    EXPECT_TRUE(m_page.isEnabled());
    std::thread([&] { m_page.SetTabControlEnabled(true); }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_tab.isEnabled(); }));
}

}  // namespace
}  // namespace tessaly
