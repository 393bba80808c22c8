// Windows: the window takes the USB library from the system folder, where the driver package
// puts it, and from nowhere else. Missing there: the message box alone and exit code 0; present:
// connected, said in the status bar. Each case is a process of its own (a process loads the
// library once), and changes the system folder, so it runs only in a Wine prefix of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <vector>

#include "window/app/tessaly_app.h"
#include "window/app/tessaly_dlg.h"
#include "platform/environment.h"

namespace tessaly::app {
namespace {

struct Case {
    const char* name;
    bool inSystemFolder;
    bool besideTheProgram;  // someone else's file there, which must not be run
    const char* seen;       // the message box's text, or the status bar's
};

class SystemFolderTest : public ::testing::TestWithParam<Case> {};

QString SystemFolderLibrary() {
    return QDir(qEnvironmentVariable("SystemRoot")).filePath(QStringLiteral("system32/libusb0.dll"));
}

TEST_P(SystemFolderTest, TheLibraryComesFromTheSystemFolderOnly) {
    const Case& c = GetParam();
    if (qEnvironmentVariableIsEmpty("WINEPREFIX")) GTEST_SKIP() << "changes the system folder: runs in a Wine prefix of its own only";
    platform::UnsetEnvironment("TESSALY_USB_LIBRARY");
    platform::SetEnvironment("TESSALY_VSPLICER", "splicer");
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libusb0.dll"));
    QFile::remove(SystemFolderLibrary());
    QFile::remove(beside);
    if (c.inSystemFolder) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(TESSALY_VSPLICER_DLL), SystemFolderLibrary()));
    }
    if (c.besideTheProgram) {
        ASSERT_TRUE(QFile::copy(QStringLiteral(TESSALY_VSPLICER_DLL), beside));
    }

    // Every window that shows up is noted; the message box is closed at once, the main window
    // once its status bar names the splicer, or after 30 seconds with what it says then.
    std::vector<QString> seen;
    QTimer timer;
    int ticks = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const bool late = ++ticks > 1500;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            if (auto* box = qobject_cast<QMessageBox*>(w)) {
                seen.push_back(box->text());
                box->close();
            } else if (auto* dlg = qobject_cast<CTessalyDlg*>(w)) {
                const auto* text = dlg->findChild<QLabel*>(QStringLiteral("statusText"));
                if (text != nullptr && (text->text().contains(QLatin1String("SN:")) || late)) {
                    seen.push_back(text->text());
                    dlg->close();
                }
            }
        }
    });
    timer.start(20);
    auto* app = dynamic_cast<CTessalyApp*>(CProfileApp::Instance());
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->InitInstance(), 0);
    QFile::remove(beside);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], QString::fromUtf8(c.seen));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SystemFolderTest,
    ::testing::Values(
        Case{"Missing", false, false, "Connect the Fusion Splicer first!"},
        Case{"OnlyBesideTheProgram", false, true, "Connect the Fusion Splicer first!"},
        Case{"InTheSystemFolder", true, false, "Connected.    SN: AB1234  |  Model: 0x1f  |  Version: 2.1.0"}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace tessaly::app
