// The window's pictures: the application icon, the two status-bar state icons and the drop-area
// frame of the Firmware page. All are drawn for Tessaly (SVG sources in this folder, rendered to
// the PNG files in icons/, whose pixels are compiled in).
#pragma once

#include <QIcon>
#include <QPixmap>

namespace tessaly::res {

// The application icon in all its rendered sizes.
QIcon AppIcon();

// 12 by 12 pixels each (device-independent: from a rendering twice as large on a screen of two
// device pixels per pixel).
QPixmap StateIconNotConnected();
QPixmap StateIconConnected();

// 490 by 60 pixels, as the state icons.
QPixmap DropFrame();

}  // namespace tessaly::res
