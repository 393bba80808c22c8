#include "window/firmware_page/drag_list.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

namespace tessaly {

CDragList::CDragList(QWidget* parent) : QWidget(parent) {
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
}

QStringList CDragList::LocalPaths(const QMimeData* mime) {
    QStringList paths;
    if (mime == nullptr || !mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return {};
        paths.append(url.toLocalFile());
    }
    return paths;
}

bool CDragList::Accepts(const QMimeData* mime) const {
    if (LocalPaths(mime).isEmpty()) return false;
    return m_pfnAcceptQuery == nullptr || m_pfnAcceptQuery(m_pDropContext);
}

// A click is a press and a release of the left button both inside the area, as a button takes it.
void CDragList::mousePressEvent(QMouseEvent* event) {
    m_bPressed = event->button() == Qt::LeftButton;
    event->accept();
}

void CDragList::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_bPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_bPressed = false;
    event->accept();
    if (click) emit Clicked();
}

void CDragList::dragEnterEvent(QDragEnterEvent* event) {
    if (Accepts(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CDragList::dragMoveEvent(QDragMoveEvent* event) {
    if (Accepts(event->mimeData())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CDragList::dropEvent(QDropEvent* event) {
    // Asked again: an upload may have started between the drag's entry and the drop.
    if (!Accepts(event->mimeData())) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    OnDropFiles(LocalPaths(event->mimeData()));
}

void CDragList::OnDropFiles(const QStringList& paths) {
    m_dropList = paths;
    if (m_pfnDropCallback != nullptr) m_pfnDropCallback(m_dropList, m_pDropContext);
}

}  // namespace tessaly
