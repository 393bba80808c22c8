// CDragList: the Firmware page's drop area. It takes clicks (reported through Clicked), Enter and
// Space when it has the keyboard focus (reported alike), and drops of local files from the desktop, whose paths it hands, in the order of the drop, to a plain
// callback with a context pointer. The page decides whether a drop is welcome (no upload runs).
#pragma once

#include <QStringList>
#include <QWidget>

class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QPaintEvent;
class QMimeData;
class QMouseEvent;

namespace tessaly {

// Called after every accepted drop with the dropped paths and the context given with it.
using DropCallback = void (*)(const QStringList& paths, void* context);

class CDragList : public QWidget {
    Q_OBJECT
public:
    explicit CDragList(QWidget* parent);

    void SetDropCallback(DropCallback callback, void* context) {
        m_pfnDropCallback = callback;
        m_pDropContext = context;
    }
    // Asked before a drag is accepted; a refusal shows the user a forbidden cursor instead of
    // letting the drop vanish without a trace.
    using AcceptQuery = bool (*)(void* context);
    void SetAcceptQuery(AcceptQuery query) { m_pfnAcceptQuery = query; }

    const QStringList& DropList() const { return m_dropList; }

    // The local paths of a drop in its order, or an empty list when anything in it is not a
    // local file (a web link, say): such a drop is refused as a whole.
    static QStringList LocalPaths(const QMimeData* mime);

signals:
    void Clicked();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool Accepts(const QMimeData* mime) const;
    void OnDropFiles(const QStringList& paths);

    DropCallback m_pfnDropCallback = nullptr;
    AcceptQuery m_pfnAcceptQuery = nullptr;
    void* m_pDropContext = nullptr;
    QStringList m_dropList;
    bool m_bPressed = false;
};

}  // namespace tessaly
