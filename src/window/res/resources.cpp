// The compiled-in pictures as pixmaps.
#include "window/res/resources.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

#include "window/res/pictures.h"

namespace tessaly::res {
namespace {

// The image shares the compiled-in pixels; the pixmap made from it converts them, where the
// screen needs it, exactly as it would the image read from the PNG file.
QPixmap ToPixmap(const Picture& picture) {
    return QPixmap::fromImage(QImage(picture.pixels, picture.width, picture.height, picture.bytesPerLine,
                                     static_cast<QImage::Format>(picture.format)));
}

// On a screen of more than one device pixel per pixel (a high-density screen, QT_SCALE_FACTOR=2)
// the rendering at twice the size, so that the picture stays sharp at its size in pixels.
QPixmap ForScreen(const Picture& normal, const Picture& large) {
    const auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app != nullptr && app->devicePixelRatio() > 1.0) {
        QPixmap pixmap = ToPixmap(large);
        pixmap.setDevicePixelRatio(2.0);
        return pixmap;
    }
    return ToPixmap(normal);
}

}  // namespace

QIcon AppIcon() {
    QIcon icon;
    for (const Picture* size : {&kAppIcon16, &kAppIcon32, &kAppIcon48, &kAppIcon256}) icon.addPixmap(ToPixmap(*size));
    return icon;
}

QPixmap StateIconNotConnected() { return ForScreen(kDotGrey, kDotGrey2x); }

QPixmap StateIconConnected() { return ForScreen(kDotGreen, kDotGreen2x); }

QPixmap DropFrame() { return ForScreen(kDropFrame, kDropFrame2x); }

}  // namespace tessaly::res
