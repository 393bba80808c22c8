// The History page's download worker, with the splicer held mid-way by a gate the test opens:
// the window thread keeps running queued calls and showing progress, one download at a time
// with the tab control disabled, and closing the main window mid-download stops it at its next
// exchange with nothing saved and the link closed. Also the job thread the page runs them on.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "window/shell/job_thread.h"
#include "scratch_folder.h"
#include "window/app/tab_control.h"
#include "window/history_page/tab_history.h"
#include "window/app/tessaly_dlg.h"
#include "virtual_usb.h"
#include "vsplicer/vsplicer.h"

namespace tessaly {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
constexpr int kPatienceMs = 10000;  // only a broken build waits this long
constexpr int kDataReadSize = 512;  // what a history download asks for in each data read

// A one-way latch with a deadline, so that a stuck thread fails the test instead of hanging it.
class Latch {
public:
    void Open() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_bOpen = true;
        m_cv.notify_all();
    }
    bool Wait() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, 30s, [this] { return m_bOpen; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bOpen = false;
};

// Holds the reader of the n-th data read from the moment it is armed, until released. Only
// data reads are counted, so the connection monitor's identification does not move it.
struct Gate {
    std::atomic<int> remaining{0};  // 0: not armed
    Latch held, release;
};
Gate* g_pGate = nullptr;

int GatedRead(usb_dev_handle* dev, int ep, char* bytes, int size, int timeout) {
    if (g_pGate != nullptr && size == kDataReadSize && g_pGate->remaining.load() > 0 &&
        g_pGate->remaining.fetch_sub(1) == 1) {
        g_pGate->held.Open();
        g_pGate->release.Wait();
    }
    return vsplicer::usb_bulk_read(dev, ep, bytes, size, timeout);
}

const UsbApi& GatedUsb() {
    static const UsbApi api = [] {
        UsbApi a = testing::VirtualUsb();
        a.bulk_read = &GatedRead;
        return a;
    }();
    return api;
}

class PageWorker : public ::testing::Test {
protected:
    void SetUp() override {
        auto& bus = vsplicer::Bus::Instance();
        bus.Reset();
        bus.AddBus();
        bus.Plug(0, splicer);
        g_pGate = &gate;
    }
    void TearDown() override {
        gate.release.Open();  // never leave a worker held
        g_pGate = nullptr;
        vsplicer::Bus::Instance().Reset();
    }

    std::shared_ptr<vsplicer::Splicer> splicer = std::make_shared<vsplicer::Splicer>();
    Gate gate;
    testing::ScratchFolder scratch{"tessaly-worker"};
    std::vector<QString> dialogs, messages;
};

TEST_F(PageWorker, TheWindowRunsQueuedCallsWhileADownloadIsHeldMidWay) {
    CLibUSB link(GatedUsb());
    link.Init();
    ASSERT_NE(link.OpenDevice(link.FindDevice()), nullptr);
    QWidget window;
    auto* tabCtrl = new QWidget(&window);
    auto* page = new CDialogTabHistory(&link, tabCtrl);
    page->SetTabCtrl(tabCtrl);
    page->SetSaveDialog([this](const QString& name, const QString&) {
        dialogs.push_back(name);
        return std::optional<QString>(QString::fromStdString((scratch.Path() / "h").string()));
    });
    page->SetMessageBox([this](const QString& text) { messages.push_back(text); });
    window.resize(700, 400);
    tabCtrl->resize(700, 400);
    page->resize(650, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    splicer->SetHistorySize(20000);  // 40 data exchanges
    gate.remaining = 10;
    ASSERT_TRUE(page->StartReceive(history::ReceiveMode::History));
    ASSERT_TRUE(gate.held.Wait()) << "the download never reached its tenth data read";

    // Held inside its tenth data exchange: one job at a time, the tab control and "Receive" off.
    auto* receive = page->findChild<QPushButton*>(QStringLiteral("receiveButton"));
    ASSERT_NE(receive, nullptr);
    EXPECT_TRUE(page->IsReceiveRunning());
    EXPECT_FALSE(tabCtrl->isEnabled());
    EXPECT_FALSE(receive->isEnabledTo(page)) << "Receive itself stays on during the download";
    EXPECT_FALSE(page->StartReceive(history::ReceiveMode::History)) << "a second start is refused";
    EXPECT_FALSE(page->StartReceive(history::ReceiveMode::Image));

    // The window thread handles what is posted to it, and shows the progress so far.
    bool ran = false;
    QMetaObject::invokeMethod(&window, [&ran] { ran = true; }, Qt::QueuedConnection);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ran; }, kPatienceMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->StatusPicture().pixelColor(25, 55) == QColor(200, 200, 200); },
                                kPatienceMs))
        << "the bar drawn on the worker reaches the window while the download runs";
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(page->IsReceiveRunning());

    gate.release.Open();
    page->WaitForReceive();
    EXPECT_FALSE(page->IsReceiveRunning());
    EXPECT_TRUE(tabCtrl->isEnabled());
    EXPECT_TRUE(receive->isEnabled());
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(messages.empty());
    const auto history = splicer->HistoryFile();
    EXPECT_EQ(fs::file_size(scratch.Path() / "h.csv"), history.size() - 8);
    EXPECT_EQ(page->StatusPicture().pixelColor(516, 55), QColor(200, 200, 200)) << "the whole bar at the end";
    link.CloseDevice();
}

TEST_F(PageWorker, ClosingTheWindowMidDownloadStopsItWithNothingSaved) {
    auto dlg = std::make_unique<app::CTessalyDlg>(GatedUsb());
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->Link().IsOpen(); }, kPatienceMs));
    dlg->TabCtrl()->SetCurSel(1);
    CDialogTabHistory* page = dlg->HistoryPage();
    page->SetSaveDialog([this](const QString& name, const QString&) {
        dialogs.push_back(name);
        return std::optional<QString>(QString::fromStdString((scratch.Path() / "h").string()));
    });
    page->SetMessageBox([this](const QString& text) { messages.push_back(text); });

    // Paced, so that the download cannot end before the stop: 10,000 exchanges of 1 ms.
    splicer->SetHistorySize(5 * 1024 * 1024 - 1024);
    splicer->SetLatency(1ms);
    gate.remaining = 3;
    ASSERT_TRUE(page->StartReceive(history::ReceiveMode::History));
    ASSERT_TRUE(gate.held.Wait());
    EXPECT_FALSE(dlg->TabCtrl()->isEnabled());

    gate.release.Open();
    EXPECT_TRUE(dlg->close());
    EXPECT_FALSE(dlg->isVisible());
    EXPECT_FALSE(page->IsReceiveRunning());
    EXPECT_FALSE(dlg->Link().IsOpen());
    EXPECT_TRUE(dialogs.empty()) << "a stopped download offered to save";
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(fs::is_empty(scratch.Path())) << "no file and no temporary file";
    size_t dataRequests = 0;
    for (const auto& r : splicer->Requests()) dataRequests += r.size() == 16 && r[2] == 3 && r[3] == 10;
    EXPECT_LT(dataRequests, 10000u) << "the download ran to its end";
    dlg.reset();
}

// The pages' job thread: each job in turn on one thread kept between jobs (Qt keeps its font
// cache per thread), Join returning only after the job has, and the thread's end waiting for a
// job still running.
TEST(JobThread, RunsEachJobInTurnOnOneThreadKeptBetweenJobs) {
    std::thread::id first, second;
    bool finished = false, secondFinished = false, lastFinished = false;
    {
        app::CJobThread jobs;
        EXPECT_FALSE(jobs.Joinable());
        Latch started, release;
        jobs.Start([&] {
            first = std::this_thread::get_id();
            started.Open();
            release.Wait();
            std::this_thread::sleep_for(20ms);
            finished = true;
        });
        ASSERT_TRUE(started.Wait());
        EXPECT_TRUE(jobs.Joinable());
        release.Open();
        jobs.Join();
        EXPECT_TRUE(finished) << "Join returned before the job did";
        EXPECT_FALSE(jobs.Joinable());

        jobs.Start([&] {
            second = std::this_thread::get_id();
            std::this_thread::sleep_for(20ms);
            secondFinished = true;
        });
        jobs.Join();
        EXPECT_TRUE(secondFinished) << "Join after a second Start returned before its job did";

        jobs.Start([&] {
            std::this_thread::sleep_for(20ms);
            lastFinished = true;
        });
    }  // destroyed without Join while the third job runs
    EXPECT_TRUE(lastFinished) << "the thread ended before its job did";
    EXPECT_NE(first, std::this_thread::get_id());
    EXPECT_EQ(first, second) << "each job got a thread of its own";
}

}  // namespace
}  // namespace tessaly
