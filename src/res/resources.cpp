// Access to the compiled-in pictures.
#include "resources.h"

#include <QCoreApplication>
#include <QGuiApplication>

static void RegisterTessalyResources() { Q_INIT_RESOURCE(resources); }

namespace tessaly::res {

void InitResources() {
    static const bool registered = (RegisterTessalyResources(), true);
    (void)registered;
}

QIcon AppIcon() {
    InitResources();
    QIcon icon;
    for (int size : {16, 32, 48, 256}) icon.addFile(QStringLiteral(":/res/tessaly-%1.png").arg(size));
    return icon;
}

namespace {

// On a screen of more than one device pixel per pixel (a high-density screen, QT_SCALE_FACTOR=2)
// the rendering at twice the size, so that the picture stays sharp at its size in pixels.
QPixmap Picture(const char* path) {
    InitResources();
    const QString name = QString::fromLatin1(path);
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app != nullptr && app->devicePixelRatio() > 1.0) {
        QString large = name;
        large.insert(large.lastIndexOf(QLatin1Char('.')), QLatin1String("@2x"));
        QPixmap pixmap(large);
        if (!pixmap.isNull()) {
            pixmap.setDevicePixelRatio(2.0);
            return pixmap;
        }
    }
    return QPixmap(name);
}

}  // namespace

QPixmap StateIconNotConnected() { return Picture(kStateNotConnectedPath); }

QPixmap StateIconConnected() { return Picture(kStateConnectedPath); }

QPixmap DropFrame() { return Picture(kDropFramePath); }

}  // namespace tessaly::res
