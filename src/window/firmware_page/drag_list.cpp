#include "window/firmware_page/drag_list.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QUrl>

namespace tessaly {
namespace {

// Assistive technology sees the area as the button it acts as, and can press it.
class CDragListAccessible final : public QAccessibleWidget {
public:
    explicit CDragListAccessible(CDragList* area) : QAccessibleWidget(area, QAccessible::Button) {}
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        if (action == pressAction() && widget()->isEnabled()) emit static_cast<CDragList*>(widget())->Clicked();
    }
};

QAccessibleInterface* DragListFactory(const QString&, QObject* object) {
    if (auto* area = qobject_cast<CDragList*>(object)) return new CDragListAccessible(area);
    return nullptr;
}

}  // namespace

CDragList::CDragList(QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&DragListFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
}

void CDragList::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && !event->isAutoRepeat()) {
        event->accept();
        emit Clicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The area draws nothing of its own but, while it has the keyboard focus, the focus frame.
void CDragList::paintEvent(QPaintEvent*) {
    if (!hasFocus()) return;
    QStylePainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect().adjusted(1, 1, -1, -1);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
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
