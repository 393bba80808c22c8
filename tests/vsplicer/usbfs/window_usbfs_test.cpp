// The window, offscreen, with its connection monitor on the system's libusb-0.1.so.4 against
// the virtual splicer behind emulated usbfs nodes: the status bar follows a splicer that is
// plugged, pulled out during use, and plugged again, and a close ends the monitor; a splicer
// pulled out in the middle of a history download or of an upload gives the page's failure
// text, leaves no file and no transfer passing as complete, and the window usable.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "drop_files.h"
#include "window/app/status_bar.h"
#include "window/app/tab_control.h"
#include "window/firmware_page/tab_firmware.h"
#include "window/history_page/tab_history.h"
#include "window/app/tessaly_app.h"
#include "window/app/tessaly_dlg.h"
#include "system_libusb.h"
#include "link/usb_api.h"
#include "vsplicer/usbfs_bed.h"
#include "window_test_main.h"

namespace tessaly::app {
namespace {

const QString kConnected = QStringLiteral("Connected.    SN: AB1234  |  Model: 0x1f  |  Version: 2.1.0");
const QString kNotConnected = QStringLiteral("Not connected.");
constexpr int kPatienceMs = 20000;  // only a broken build waits this long

// Polls often instead of every two seconds; the monitor's logic is the same.
class QuickWait final : public MonitorWait {
public:
    void Sleep(std::chrono::milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }
};

TEST(WindowUsbfs, StatusBarFollowsTheSplicer) {
    std::string error;
    const UsbApi* usb = LoadUsbLibrary(&error);
    ASSERT_NE(usb, nullptr) << error;
    vsplicer::UsbfsBed bed;
    bed.AddBus();
    QuickWait quick;
    CTessalyDlg dlg(*usb, nullptr, &quick);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    auto shows = [&](const QString& text) {
        return QTest::qWaitFor([&] { return dlg.StatusBar()->Text() == text; }, kPatienceMs);
    };
    EXPECT_TRUE(shows(kNotConnected));
    auto splicer = std::make_shared<vsplicer::Splicer>();
    const int first = bed.Plug(0, splicer);
    EXPECT_TRUE(shows(kConnected));
    bed.Unplug(first);
    EXPECT_TRUE(shows(kNotConnected));
    bed.Plug(0, splicer);
    EXPECT_TRUE(shows(kConnected));
    dlg.close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.MonitorRunning(); }, kPatienceMs));
    EXPECT_FALSE(dlg.Link().IsOpen());
}

// A window on one splicer behind usbfs, shown and connected.
class WindowOnUsbfs : public ::testing::Test {
protected:
    const UsbApi* usb = [] {
        std::string error;
        const UsbApi* api = LoadUsbLibrary(&error);
        if (api == nullptr) ADD_FAILURE() << error;
        return api;
    }();
    vsplicer::UsbfsBed bed;
    std::shared_ptr<vsplicer::Splicer> splicer = std::make_shared<vsplicer::Splicer>();
    int id = -1;
    QuickWait quick;
    std::unique_ptr<CTessalyDlg> dlg;
    QTemporaryDir files;

    void SetUp() override {
        ASSERT_NE(usb, nullptr);
        ASSERT_TRUE(files.isValid());
        bed.AddBus();
        id = bed.Plug(0, splicer);
        dlg = std::make_unique<CTessalyDlg>(*usb, nullptr, &quick);
        dlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        ASSERT_TRUE(Shows(kConnected));
    }
    void TearDown() override {
        dlg->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg->MonitorRunning(); }, kPatienceMs));
    }
    bool Shows(const QString& text) {
        return QTest::qWaitFor([&] { return dlg->StatusBar()->Text() == text; }, kPatienceMs);
    }
    std::vector<std::string> FileNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(files.path().toStdString()))
            names.push_back(entry.path().filename());
        return names;
    }
};

TEST_F(WindowOnUsbfs, HistoryDownloadCutShortByAnUnplug) {
    splicer->SetHistorySize(200000);
    splicer->Arm({vsplicer::Fault::Kind::Unplug, 30, 0, 0});  // the 30th request from now
    dlg->TabCtrl()->SetCurSel(1);
    CDialogTabHistory* page = dlg->HistoryPage();
    std::vector<QString> asked, messages;
    page->SetSaveDialog([&](const QString& name, const QString&) {
        asked.push_back(name);
        return std::optional<QString>(files.filePath(QStringLiteral("history.csv")));
    });
    page->SetMessageBox([&](const QString& text) { messages.push_back(text); });
    QPushButton* receive = page->findChild<QPushButton*>(QStringLiteral("receiveButton"));
    ASSERT_NE(receive, nullptr);
    QTest::mouseClick(receive, Qt::LeftButton);  // starts the page's worker
    page->WaitForReceive();
    EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("Receive data failed.")});
    EXPECT_TRUE(asked.empty()) << "a failed download offered to save";
    EXPECT_TRUE(FileNames().empty());
    EXPECT_TRUE(receive->isEnabled());
    EXPECT_TRUE(Shows(kNotConnected));
}

TEST_F(WindowOnUsbfs, UploadCutShortByAnUnplug) {
    enum class When { AfterAWrite, DuringAnAcknowledgementRead };
    for (const When when : {When::AfterAWrite, When::DuringAnAcknowledgementRead}) {
        SCOPED_TRACE(when == When::AfterAWrite ? "after a write" : "during an acknowledgement read");
        if (when == When::AfterAWrite) {
            splicer->Arm({vsplicer::Fault::Kind::Unplug, 5, 0, 0});
        } else {
            splicer->SetStartAckDelay(std::chrono::seconds(3));  // the read waits: room to pull out
        }
        CDialogTabFirmware* page = dlg->FirmwarePage();
        const QString mlo = files.filePath(QStringLiteral("MLO"));
        std::ofstream(mlo.toStdString(), std::ios::binary) << std::string(20000, '\x5A');
        ASSERT_TRUE(testing::DropFiles(page->DropArea(), {mlo}));
        if (when == When::DuringAnAcknowledgementRead) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return bed.PendingReads(id) == 1; }, kPatienceMs));
            bed.Unplug(id);
        }
        QMessageBox* box = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            box = dlg->findChild<QMessageBox*>(QStringLiteral("uploadMessage"));
            return box != nullptr && box->isVisible();
        }, kPatienceMs)) << "no message";
        EXPECT_EQ(box->text(), QStringLiteral("Error: Device is not connected."));
        box->accept();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !page->IsUploadRunning() && dlg->TabCtrl()->isEnabled(); },
                                    kPatienceMs));
        for (const auto& file : splicer->ReceivedFiles()) EXPECT_FALSE(file.complete);
        EXPECT_TRUE(Shows(kNotConnected));
        // Back for the next round.
        splicer->SetStartAckDelay(std::chrono::seconds(0));
        id = bed.Plug(0, splicer);
        ASSERT_TRUE(Shows(kConnected));
    }
}

}  // namespace
}  // namespace tessaly::app

int main(int argc, char** argv) {
    if (!tessaly::testing::UseSystemLibusb(argv)) return 1;
    return tessaly::testing::RunWindowTests<tessaly::app::CTessalyApp>(argc, argv);
}
