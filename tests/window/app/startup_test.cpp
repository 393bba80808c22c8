// Start-up without the USB library: the user is told to connect the splicer, in a message box
// that is the only window ever shown; the program ends with exit code 0, loads no USB library
// and writes no settings. Its own process, since a process loads the USB library only once.
// Also when the font configuration may be loaded on a thread of its own during start-up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "window/app/tessaly_app.h"
#include "link/usb_api.h"
#include "platform/dynamic_library.h"
#include "platform/environment.h"

namespace tessaly::app {
namespace {

// Every window that shows up is noted and closed, so that a start-up that wrongly goes on to
// the main window ends too, instead of hanging the test.
struct WindowRecorder {
    struct Seen {
        QString className;
        QString title;
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        bool owned = false;
    };
    std::vector<Seen> seen;
    QTimer timer;

    WindowRecorder() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (!w->isVisible()) continue;
                Seen s{QString::fromLatin1(w->metaObject()->className()), w->windowTitle(), {}, {}, {}, w->parentWidget() != nullptr};
                if (auto* box = qobject_cast<QMessageBox*>(w)) {
                    s.text = box->text();
                    s.icon = box->icon();
                    s.buttons = box->standardButtons();
                }
                seen.push_back(s);
                w->close();
            }
        });
        timer.start(10);
    }
};

TEST(StartupTest, WithoutTheUsbLibraryOnlyTheMessageShows) {
    QTemporaryDir config;
    ASSERT_TRUE(config.isValid());
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    qputenv(kUsbLibraryVariable, config.filePath(QStringLiteral("no-such-libusb-0.1.so.4")).toLocal8Bit());
    auto* app = dynamic_cast<CTessalyApp*>(CProfileApp::Instance());
    ASSERT_NE(app, nullptr);

    WindowRecorder recorder;
    EXPECT_EQ(app->InitInstance(), 0);

    QStringList shown;
    for (const WindowRecorder::Seen& s : recorder.seen) shown << s.className;
    ASSERT_EQ(recorder.seen.size(), 1u) << "windows shown: " << shown.join(QStringLiteral(", ")).toStdString();
    const WindowRecorder::Seen& box = recorder.seen[0];
    EXPECT_EQ(box.className, QStringLiteral("QMessageBox"));
    EXPECT_EQ(box.text, QStringLiteral("Connect the Fusion Splicer first!"));
    EXPECT_EQ(box.title, QStringLiteral("Error"));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_FALSE(box.owned);

    // Not even the system's library was loaded in its place, and the settings folder is untouched.
    EXPECT_FALSE(platform::IsLibraryLoaded(kUsbLibrarySoname));
    EXPECT_TRUE(QDir(config.path()).isEmpty()) << QDir(config.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(QLatin1Char(' ')).toStdString();
}

// The display connection removes a start-up notification id or an activation token from the
// environment while the loader thread may be reading it, so either one keeps the load on the
// main thread; any other variable does not.
TEST(StartupTest, FontConfigLoadsAsideOnlyWhileNothingLeavesTheEnvironment) {
    const char* const kRemoved[] = {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN"};
    struct Case {
        const char* name;  // set for the case, or null for none
        bool aside;
    };
    const Case cases[] = {
        {nullptr, true}, {"DESKTOP_STARTUP_ID", false}, {"XDG_ACTIVATION_TOKEN", false}, {"DISPLAY", true}};

    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    for (const char* name : {"DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN", "DISPLAY"}) {
        const char* value = std::getenv(name);
        saved.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    for (const Case& c : cases) {
        for (const char* name : kRemoved) platform::UnsetEnvironment(name);
        if (c.name != nullptr) platform::SetEnvironment(c.name, "");  // set, even when empty
        EXPECT_EQ(CFontConfigPreload::CanLoadAside(), c.aside) << (c.name != nullptr ? c.name : "nothing set");
    }
    for (const auto& [name, value] : saved) {
        if (value) {
            platform::SetEnvironment(name, *value);
        } else {
            platform::UnsetEnvironment(name);
        }
    }
}

}  // namespace
}  // namespace tessaly::app
