// The window, offscreen, with its connection monitor on the system's libusb-0.1.so.4 against
// the virtual splicer behind emulated usbfs nodes: the status bar follows a splicer that is
// plugged, pulled out during use, and plugged again, and a close ends the monitor.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "status_bar.h"
#include "tessaly_app.h"
#include "tessaly_dlg.h"
#include "usb_api.h"
#include "usbfs_bed.h"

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

}  // namespace
}  // namespace tessaly::app

int main(int argc, char** argv) {
    std::string error;
    if (!vsplicer::RelaunchPreloaded(argv, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    setenv(tessaly::kUsbLibraryVariable, TESSALY_SYSTEM_LIBUSB, 1);
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir config;
    if (!config.isValid()) return 1;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    tessaly::app::CTessalyApp app(argc, argv);
    return RUN_ALL_TESTS();
}
