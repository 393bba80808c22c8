/*
 * Builds the Firmware page: a grey progress bitmap of fixed pixel size, and child widgets for the
 * drop frame, the hint, the select button and the drop area, all placed in dialog units of the
 * page's font. paintEvent copies the bitmap at a fixed pixel offset, and minimumSizeHint reserves
 * room for it.
 */
#include "tab_firmware.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "dialog_units.h"
#include "resources.h"

namespace tessaly {

CDialogTabFirmware::CDialogTabFirmware(CLibUSB* pLink, QWidget* parent)
    : QWidget(parent), m_pLink(pLink), m_bitmap(kImageWidth, kImageHeight, QImage::Format_RGB32) {
    setObjectName(QStringLiteral("firmwarePage"));
    m_bitmap.fill(QColor(240, 240, 240));
    const app::CDialogUnits units(font());

    // Created bottom to top: the frame, the invitation, and over both the area that takes the
    // clicks and drops.
    auto* frame = new QLabel(this);
    frame->setObjectName(QStringLiteral("dropFrame"));
    frame->setPixmap(res::DropFrame());
    frame->move(units.Point(57, 23));
    frame->resize(frame->pixmap().size());  // a picture control takes its picture's size
    frame->setEnabled(false);

    auto* hint = new QLabel(tr("Or drag file(s) here."), this);
    hint->setObjectName(QStringLiteral("dropHint"));
    QRect hintRect = units.Rect(180, 31, 66, 8);
    // The hint's rectangle only grows to its text's size hint, so a longer translation or a larger
    // font is not clipped.
    hintRect.setWidth(std::max(hintRect.width(), hint->sizeHint().width()));
    hintRect.setHeight(std::max(hintRect.height(), hint->sizeHint().height()));
    hint->setGeometry(hintRect);

    auto* select = new QPushButton(tr("Select File(s) ..."), this);
    select->setObjectName(QStringLiteral("selectButton"));
    select->setFocusPolicy(Qt::NoFocus);
    select->setGeometry(units.Rect(114, 28, 60, 14));

    // Its rectangle, 59 to 269 by 25 to 45 in dialog units, also covers the button's (114 to 174
    // by 28 to 42), and being created last puts it above the button as well.
    auto* dropArea = new QWidget(this);
    dropArea->setObjectName(QStringLiteral("dropArea"));
    dropArea->setGeometry(units.Rect(59, 25, 210, 20));
}

QSize CDialogTabFirmware::minimumSizeHint() const {
    // The image at 123, 128 and 495 x 190 in size gives a minimum of 618 x 318 pixels.
    return {kImageLeft + kImageWidth, kImageTop + kImageHeight};
}

void CDialogTabFirmware::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Only the bitmap is painted here; the child widgets draw themselves above it.
    painter.drawImage(kImageLeft, kImageTop, m_bitmap);
}

}  // namespace tessaly
