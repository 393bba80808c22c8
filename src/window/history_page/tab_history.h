// CDialogTabHistory: the History page of the main window's tab control. "Receive" downloads the
// splicer's history as CSV; a service panel, revealed by clicks with Ctrl, Alt and Shift held,
// fetches one splice image as BMP ("Get") and writes the model code ("Set"). The downloads are
// the Qt-free receive procedure, run on a worker thread of the page so that the window keeps
// handling input and repainting; one download at a time. The procedure's events reach the
// status area through CReceivePicture; the page gives it the status area (drawn into a private
// picture on the worker, shown by the window thread), its message boxes, its save dialog and
// its settings. Everything that touches a widget is handed to the window thread through
// CReceiveRelay; a box or dialog blocks only the worker.
#pragma once

#include <QComboBox>
#include <QEventLoop>
#include <QFont>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "base/job.h"
#include "window/shell/job_thread.h"
#include "link/lib_usb.h"
#include "history/receive.h"

namespace tessaly {

// A push button that keeps the keyboard modifiers of the event that clicked it: the reveal
// gesture is decided by the click itself, not by the keyboard's state when it is handled.
class CClickButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    Qt::KeyboardModifiers ClickModifiers() const { return m_clickModifiers; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    Qt::KeyboardModifiers m_clickModifiers;
};

// The status area on screen: shows the page's off-screen picture and nothing of its own.
class CStatusAreaView : public QWidget {
    Q_OBJECT
public:
    CStatusAreaView(const QImage& picture, QWidget* parent) : QWidget(parent), m_picture(picture) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage& m_picture;
};

class CDialogTabHistory;

// Takes the download worker's requests on the window thread. A child of the page, so that
// requests still queued when the page goes are dropped with it. Its slots are invoked by name:
// a queued call then carries Qt's own copies of its arguments, never a functor the worker's
// thread wrote.
class CReceiveRelay final : public QObject {
    Q_OBJECT
public:
    explicit CReceiveRelay(CDialogTabHistory& page);

public slots:
    void OpenErrorBox(const QString& text, quint64 ticket);
    void OpenSaveDialog(const QString& defaultName, const QString& filter, quint64 ticket);
    void TakeStatusFrame();
    void ReceiveEnded(quint64 run);

private:
    CDialogTabHistory& m_page;
};

class CDialogTabHistory : public QWidget,
                          public history::StatusArea,
                          public history::ReceiveUi,
                          public history::SettingsStore,
                          public history::Clock {
    Q_OBJECT
public:
    // `pLink` is the main window's link; it outlives the page.
    CDialogTabHistory(CLibUSB* pLink, QWidget* parent);
    // Stops a download at its next exchange and waits for its worker.
    ~CDialogTabHistory() override;

    // The main window's tab control, disabled while a download runs (the page itself when there
    // is none).
    void SetTabCtrl(QWidget* pTabCtrl) { m_pTabCtrl = pTabCtrl; }

    // Window thread. Starts a download on the worker and returns true; false, changing nothing,
    // while one runs or with no splicer open.
    bool StartReceive(history::ReceiveMode mode);
    // From StartReceive until the worker's end has reached the window thread.
    bool IsReceiveRunning() const { return m_bRunning; }
    // Keeps the window's events flowing until the running download has ended.
    void WaitForReceive();
    // Start and wait: one download, its result (LinkClosed when none could start).
    history::ReceiveResult Receive(history::ReceiveMode mode);
    // The window closes: a running download stops at its next exchange, boxes and dialogs it
    // waits on are answered as cancelled, and the worker is joined. Nothing is saved.
    void StopReceive();

    // The save dialog and the message box, replaceable so that a test can answer them (called
    // on the window thread; unset: the platform's, which keep the window's events flowing).
    using SaveDialog = std::function<std::optional<QString>(const QString& defaultName, const QString& filter)>;
    using MessageBox = std::function<void(const QString& text)>;
    void SetSaveDialog(SaveDialog dialog) { m_saveDialog = std::move(dialog); }
    void SetMessageBox(MessageBox box) { m_messageBox = std::move(box); }

    // Reveal clicks so far in this program; never reset.
    static int RevealCount();
    const QImage& StatusPicture() const { return m_picture; }

    // Status area: drawn by the thread that runs the procedure, shown by the window thread.
    void ClearStatusArea() override;
    void DrawStatusRect(int x, int y, int width, int height, int penWidth, history::Rgb pen, history::Rgb fill,
                        bool present) override;
    void DrawStatusText(int y, const std::string& text, history::Rgb textColour, history::Rgb backColour,
                        bool present) override;
    void PresentStatusArea() override;

    // What the procedure asks of the page, from the worker thread.
    void ShowError(const std::string& text) override;
    std::optional<history::SaveTarget> AskSavePath(const std::string& defaultName,
                                                   const history::FileFilter& filter) override;
    std::string GetProfileString(const std::string& section, const std::string& key) override;
    bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CReceiveRelay;
    void OnReceiveClicked();
    void OnGetClicked();
    void OnSetClicked();
    // True when the click was a reveal click (and has been counted and acted on).
    bool RevealTest(const CClickButton* button);
    void SetTabCtrlEnabled(bool enabled);
    // Window thread: the worker's question `ticket` is answered.
    void Answer(uint64_t ticket, std::optional<std::string> path);
    // Worker thread: posts `ask` and waits for its answer (nothing when the page shuts down).
    std::optional<std::string> AskWindow(const std::function<void(uint64_t ticket)>& ask);
    void EndReceive(uint64_t run);

    CLibUSB* m_pLink;
    QPointer<QWidget> m_pTabCtrl;
    CReceiveRelay* m_pRelay;  // owned by the page
    QImage m_picture;  // the status area as shown (window thread)
    QImage m_work;     // the status area as drawn (the procedure's thread)
    QFont m_statusFont;
    std::mutex m_frameLock;
    QImage m_frame;  // the last presented picture, guarded by m_frameLock
    std::atomic<bool> m_bFramePosted{false};
    history::CReceivePicture m_receivePicture{*this, *this};

    // One download: the running mark and run number (window thread), its stop token and
    // result.
    bool m_bRunning = false;
    uint64_t m_run = 0;
    StopToken m_stop;
    history::ReceiveResult m_lastResult;
    app::CJobThread m_worker;  // the downloads' thread, kept for the page's life
    QEventLoop* m_pWaitLoop = nullptr;

    // The worker's questions (boxes and the save dialog) and their answers.
    std::mutex m_askLock;
    std::condition_variable m_answered;
    uint64_t m_asked = 0;
    uint64_t m_answeredTicket = 0;
    std::optional<std::string> m_answerPath;
    bool m_bShutdown = false;

    CClickButton* m_pReceive;
    CStatusAreaView* m_pStatusArea;
    QLabel* m_pImageIdLabel;
    QLineEdit* m_pImageId;
    CClickButton* m_pGet;
    QGroupBox* m_pImageGroup;
    QComboBox* m_pModel;
    QPushButton* m_pSet;
    SaveDialog m_saveDialog;
    MessageBox m_messageBox;
};

}  // namespace tessaly
