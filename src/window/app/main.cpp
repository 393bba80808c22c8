// tessaly: the window. The only options are --version and --help, answered before any window
// system is needed.
#include <cstdio>
#include <cstring>

#include "platform/graphical_session.h"
#include "platform/libusb0.h"
#include "platform/standard_descriptors.h"
#include "window/app/tessaly_app.h"

namespace {

constexpr int kNoDisplayExitCode = 3;

// Without a display Qt aborts with advice to reinstall, which is wrong. A platform chosen by the
// user (offscreen, vnc...) needs no display, so it is left to Qt.
bool HasDisplay(int argc, char** argv) {
    if (tessaly::platform::HasGraphicalSession()) return true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened: with stderr closed, a trace would take its number.
    tessaly::platform::OpenClosedStandardDescriptors();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tessaly %s\n", TESSALY_VERSION);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "Usage: tessaly [--version | --help]\n"
                "Opens Tessaly's window: the connection state of the fusion splicer on USB, its\n"
                "firmware update and its splice history. Settings are kept per user in\n"
                "%s. TESSALY_USB_LIBRARY, when set, names the\n"
                "libusb 0.1 library file to load instead of %s.\n"
                "It needs a graphical session (%s); without one it\n"
                "says so and exits with code %d: tessaly-cli does the same work from a terminal.\n",
                tessaly::platform::kSettingsPlace, tessaly::platform::kUsbLibraryFile,
                tessaly::platform::kGraphicalSessionIs, kNoDisplayExitCode);
            return 0;
        }
    }
    if (!HasDisplay(argc, argv)) {
        std::fprintf(stderr, "tessaly: needs a graphical session (%s); use tessaly-cli in a terminal\n",
                     tessaly::platform::kNoGraphicalSessionWhy);
        return kNoDisplayExitCode;
    }
    tessaly::app::CTessalyApp app(argc, argv);
    const QStringList rest = QCoreApplication::arguments().mid(1);
    if (!rest.isEmpty()) {
        std::fprintf(stderr, "tessaly: unknown argument '%s' (try --help)\n", qPrintable(rest.first()));
        return 2;
    }
    return app.InitInstance();
}
