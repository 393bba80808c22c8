// The compiled-in pictures as pixmaps.
#include "resources.h"

#include <QImage>

#include "pictures.h"

namespace tessaly::res {
namespace {

// The image shares the compiled-in pixels; the pixmap made from it converts them, where the
// screen needs it, exactly as it would the image read from the PNG file.
QPixmap ToPixmap(const Picture& picture) {
    return QPixmap::fromImage(QImage(picture.pixels, picture.width, picture.height, picture.bytesPerLine,
                                     static_cast<QImage::Format>(picture.format)));
}

}  // namespace

QIcon AppIcon() {
    QIcon icon;
    for (const Picture* size : {&kAppIcon16, &kAppIcon32, &kAppIcon48, &kAppIcon256}) icon.addPixmap(ToPixmap(*size));
    return icon;
}

QPixmap StateIconNotConnected() { return ToPixmap(kDotGrey); }

QPixmap StateIconConnected() { return ToPixmap(kDotGreen); }

QPixmap DropFrame() { return ToPixmap(kDropFrame); }

}  // namespace tessaly::res
