// The compiled-in pictures are the PNG files' pixels: each pixmap equals the one read from its
// file, in the same pixel format, and the application icon has every rendered size.
#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <functional>

#include "window/res/resources.h"

namespace tessaly::res {
namespace {

QString PictureFile(const char* name) {
    return QStringLiteral(TESSALY_PICTURE_DIR "/%1.png").arg(QString::fromLatin1(name));
}

void ExpectSamePixmap(const QPixmap& shown, const QString& file) {
    const QPixmap read(file);
    ASSERT_FALSE(read.isNull()) << file.toStdString();
    const QImage a = shown.toImage(), b = read.toImage();
    EXPECT_EQ(a.format(), b.format());
    EXPECT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b) << "pixels differ from " << file.toStdString();
}

TEST(ResourcesTest, PicturesAreTheirFilesPixels) {
    struct Case {
        const char* file;
        std::function<QPixmap()> pixmap;
    };
    for (const Case& c : {Case{"dot_grey", StateIconNotConnected}, Case{"dot_green", StateIconConnected},
                          Case{"drop_frame", DropFrame}}) {
        SCOPED_TRACE(c.file);
        ExpectSamePixmap(c.pixmap(), PictureFile(c.file));
    }
}

TEST(ResourcesTest, AppIconHasEachRenderedSize) {
    const QIcon icon = AppIcon();
    const QList<QSize> sizes = icon.availableSizes();
    ASSERT_EQ(sizes.size(), 4);
    for (int size : {16, 32, 48, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(sizes.contains(QSize(size, size)));
        ExpectSamePixmap(icon.pixmap(QSize(size, size), 1.0), PictureFile(qPrintable(QStringLiteral("tessaly-%1").arg(size))));
    }
}

}  // namespace
}  // namespace tessaly::res
