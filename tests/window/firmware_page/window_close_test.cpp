// Closing the main window while the Firmware page uploads: refused, with the reason shown, and
// the transfer goes on to its end; once it has ended the window closes.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QFile>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>

#include "window/app/tab_control.h"
#include "window/firmware_page/tab_firmware.h"
#include "window/app/tessaly_dlg.h"
#include "virtual_usb.h"
#include "vsplicer/vsplicer.h"

namespace tessaly::app {
namespace {

using namespace std::chrono_literals;

QMessageBox* OpenBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box != nullptr && box->isVisible()) return box;
    }
    return nullptr;
}

TEST(WindowCloseTest, ClosingDuringAnUploadIsRefusedWithTheReason) {
    auto& bus = vsplicer::Bus::Instance();
    bus.Reset();
    bus.AddBus();
    auto splicer = std::make_shared<vsplicer::Splicer>();
    bus.Plug(0, splicer);
    splicer->SetLatency(2ms);
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    const QString mlo = files.filePath(QStringLiteral("MLO"));
    {
        QFile f(mlo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100 * 504, 'x'));
    }

    auto dlg = std::make_unique<CTessalyDlg>(testing::VirtualUsb());
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    // The window's connection monitor finds and opens the splicer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->Link().IsOpen(); }, 10000));

    CDialogTabFirmware* page = dlg->FirmwarePage();
    page->SubmitFiles({mlo});
    ASSERT_TRUE(page->IsUploadRunning());

    // The title bar's close button, and Escape. The window shows the reason in a modal box; the
    // user reads it and presses OK.
    QStringList shown;
    auto answerBox = [&shown] {
        QTimer::singleShot(50, [&shown] {
            if (QMessageBox* box = OpenBox()) {
                shown.append(box->text());
                box->accept();
            }
        });
    };
    answerBox();
    EXPECT_FALSE(dlg->close());
    EXPECT_TRUE(dlg->isVisible());
    answerBox();
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    EXPECT_TRUE(dlg->isVisible());
    const QString reason = QString::fromLatin1(CDialogTabFirmware::kTextUploadRunning);
    EXPECT_EQ(shown, QStringList({reason, reason}));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !page->IsUploadRunning(); }, 30000));
    const auto received = splicer->ReceivedFiles();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].complete) << "the transfer was cut off";
    ASSERT_TRUE(QTest::qWaitFor([&] { return dlg->TabCtrl()->isEnabled(); }));
    EXPECT_TRUE(dlg->close());
    EXPECT_FALSE(dlg->isVisible());
    dlg.reset();
    bus.Reset();
}

}  // namespace
}  // namespace tessaly::app
