// The Firmware page for the keyboard, for assistive technology and for texts longer than the
// English: its controls' names and descriptions, its key, and the drop row's room.
#include <QLabel>
#include <QPushButton>

#include <algorithm>

#include "window/firmware_page/tab_firmware.h"
#include "window/shell/dialog_units.h"

namespace tessaly {
namespace {

// The button and the invitation keep the places they were drawn at while their texts fit. A
// longer text widens its control; a pair that no longer fits beside the frame's picture is
// centred in it, and an invitation that still finds too little room wraps onto a second line.
void LayOutDropRow(const app::CDialogUnits& units, const QLabel& frame, QPushButton* select, QLabel* hint) {
    const int gap = units.X(6);
    const int inset = units.X(3);
    const QRect inside = frame.geometry().adjusted(inset, 0, -inset, 0);
    const int selectWidth = std::max(select->width(), select->sizeHint().width());
    const int hintWidth = std::max(hint->width(), hint->sizeHint().width());
    if (selectWidth == select->width() && hint->geometry().right() <= inside.right() &&
        select->geometry().right() < hint->x())
        return;
    const int centre = select->geometry().center().y();
    select->resize(selectWidth, select->height());
    int total = selectWidth + gap + hintWidth;
    int left = select->x();
    if (left + total - 1 > inside.right()) left = inside.left() + std::max(0, (inside.width() - total) / 2);
    select->move(left, select->y());
    int width = hintWidth;
    if (left + total - 1 > inside.right()) {
        width = inside.right() + 1 - (select->geometry().right() + 1 + gap);
        hint->setWordWrap(true);
    }
    const int height = hint->wordWrap() ? hint->heightForWidth(width) : hint->height();
    hint->setGeometry(select->geometry().right() + 1 + gap, centre - height / 2, width, height);
}

}  // namespace

void CDialogTabFirmware::SetUpAccess(QLabel* frame, QLabel* hint, QPushButton* select) {
    const app::CDialogUnits units(font());
    LayOutDropRow(units, *frame, select, hint);

    // The drop area takes the keyboard too: Tab reaches it, Enter or Space chooses files.
    m_dropArea->setFocusPolicy(Qt::TabFocus);
    m_dropArea->setAccessibleName(select->text());
    m_dropArea->setAccessibleDescription(
        tr("Chooses firmware image files, or one firmware package, to send to the splicer. Files can also be "
           "dragged here."));
    frame->setAccessibleName(tr("Drop area"));
    m_pStatusArea->setAccessibleName(tr("Upload progress"));
    m_pStatusArea->setAccessibleDescription(tr("No upload has run yet."));
    // The button under the drop area gets no clicks of the mouse (the area takes them), but is
    // pressed by its key and by assistive technology. The key is the same in every language and
    // not marked in the text, which stays as it is.
    select->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
    connect(select, &QPushButton::clicked, this, &CDialogTabFirmware::OnClickDropArea);
}

}  // namespace tessaly
