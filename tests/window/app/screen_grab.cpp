// screen_grab: writes what an X server shows of one window (or of the whole screen) to a PNG
// file, for scripts/screenshot. Usage: screen_grab OUT.png [WINDOW-ID]. Runs on the xcb
// platform, so the pixels are the X server's own, drawn with its real fonts.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments().mid(1);
    if (args.isEmpty() || args.size() > 2) {
        std::fprintf(stderr, "usage: screen_grab OUT.png [WINDOW-ID]\n");
        return 64;
    }
    WId window = 0;
    if (args.size() == 2) {
        bool ok = false;
        window = static_cast<WId>(args[1].toULongLong(&ok, 0));
        if (!ok || window == 0) {
            std::fprintf(stderr, "screen_grab: '%s' is not a window id\n", qPrintable(args[1]));
            return 64;
        }
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "screen_grab: no screen\n");
        return 1;
    }
    const QPixmap shot = screen->grabWindow(window);
    if (shot.isNull()) {
        std::fprintf(stderr, "screen_grab: nothing grabbed\n");
        return 1;
    }
    if (!shot.save(args[0], "PNG")) {
        std::fprintf(stderr, "screen_grab: cannot write %s\n", qPrintable(args[0]));
        return 1;
    }
    return 0;
}
