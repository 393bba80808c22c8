// The window's pictures as pixels, decoded from the PNG files in icons/ when the program is
// built (picture_gen): a QImage over them is what QPixmap(file) would have read.
#pragma once

namespace tessaly::res {

struct Picture {
    int width;
    int height;
    int bytesPerLine;
    int format;  // a QImage::Format
    const unsigned char* pixels;
};

extern const Picture kAppIcon16, kAppIcon32, kAppIcon48, kAppIcon256;
extern const Picture kDotGrey, kDotGreen;
extern const Picture kDropFrame;
// Rendered at twice the size, for screens of two device pixels per pixel.
extern const Picture kDotGrey2x, kDotGreen2x;
extern const Picture kDropFrame2x;

}  // namespace tessaly::res
