// tessaly: the window. The only options are --version and --help, answered before any window
// system is needed.
#include <cstdio>
#include <cstring>

#include "tessaly_app.h"

int main(int argc, char** argv) {
    // The first --version or --help found wins, even after an argument that would be refused
    // later.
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
                "$XDG_CONFIG_HOME/KORVAL/Tessaly.conf. TESSALY_USB_LIBRARY, when set, names the\n"
                "libusb 0.1 library file to load instead of libusb-0.1.so.4.\n");
            return 0;
        }
    }
    tessaly::app::CTessalyApp app(argc, argv);
    // Anything left after the program name is refused with status 2; only the first such argument
    // is named.
    const QStringList rest = QCoreApplication::arguments().mid(1);
    if (!rest.isEmpty()) {
        std::fprintf(stderr, "tessaly: unknown argument '%s' (try --help)\n", qPrintable(rest.first()));
        return 2;
    }
    // InitInstance's return value becomes the exit status.
    return app.InitInstance();
}
