// The Firmware page's upload keeps the PC from sleeping as the command line's does: a stand-in
// logind on a bus of the test's own sees the lock while the page's job sends, and sees it gone
// at the end, before an error's message box waits for the user.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "firmware/firmware_texts.h"
#include "mock_logind.h"
#include "upload_support.h"
#include "virtual_usb.h"
#include "window/firmware_page/tab_firmware.h"

namespace tessaly {
namespace {

QMessageBox* OpenBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box != nullptr && box->isVisible()) return box;
    }
    return nullptr;
}

TEST(PageSleepHold, HeldWhileThePageUploadsAndGoneBeforeItsMessageBox) {
    testing::MockLogind logind;
    ASSERT_TRUE(logind.Ready()) << "no bus with a stand-in logind (dbus-daemon and python3-dbusmock installed?)";
    struct Case {
        const char* what;
        bool unplug;  // after the start packet: "Error: Device is not connected."
    };
    const Case cases[] = {{"complete", false}, {"unplugged", true}};
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString mlo = files.filePath("MLO");
    {
        QFile f(mlo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const testing::Bytes bytes = testing::Pattern(1500);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::AttachedSplicer s;
        // The lock is seen while the start packet's acknowledgement is awaited.
        s.splicer->SetStartAckDelay(std::chrono::milliseconds(1500));
        if (c.unplug) s.splicer->Arm({vsplicer::Fault::Kind::Unplug, 2, 0, 0});
        QWidget tab;
        CDialogTabFirmware page(&s.link, &tab);
        page.SetTabCtrl(&tab);
        tab.show();
        page.SubmitFiles({mlo});
        ASSERT_EQ(logind.WaitForCount(1), 1u);
        EXPECT_EQ(logind.Inhibitors(),
                  (std::vector<testing::Inhibitor>{
                      {"sleep:shutdown:idle", "Tessaly", "Updating the splicer's firmware", "block"}}));
        if (c.unplug) {
            ASSERT_TRUE(QTest::qWaitFor([] { return OpenBox() != nullptr; }, 30000));
            EXPECT_EQ(OpenBox()->text().toStdString(), kTextNotConnected);
            EXPECT_EQ(logind.WaitForCount(0), 0u);
            OpenBox()->accept();
        }
        ASSERT_TRUE(QTest::qWaitFor([&] { return !page.IsUploadRunning(); }, 30000));
        EXPECT_EQ(logind.WaitForCount(0), 0u);
        if (!c.unplug) {
            const auto received = s.splicer->ReceivedFiles();
            ASSERT_EQ(received.size(), 1u);
            EXPECT_TRUE(received[0].complete);
        }
    }
    EXPECT_EQ(logind.InhibitCalls(), 2);
}

}  // namespace
}  // namespace tessaly
