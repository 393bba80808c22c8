// CDialogTabHistory: the History page of the main window's tab control. "Receive" downloads the
// splicer's history as CSV; a service panel, revealed by clicks with Ctrl, Alt and Shift held,
// fetches one splice image as BMP ("Get") and writes the model code ("Set"). The downloads are
// the Qt-free receive procedure, run on a worker thread of the page so that the window keeps
// handling input and repainting; one download at a time. The procedure's events reach the
// status area through CReceivePicture; the page gives it the status area (the job runner's
// canvas, shown by the window thread), its message boxes, its save dialog and its
// settings. The boxes and the dialog are opened on the window thread through the runner's
// questions; they block only the worker.
#pragma once

#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

#include "window/shell/job_drawing.h"
#include "window/shell/job_runner.h"
#include "window/shell/job_voice.h"
#include "link/lib_usb.h"
#include "history/receive.h"
#include "history/receive_picture.h"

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

// The status area on screen: shows the picture the worker presented and nothing of its own, and
// offers its words to assistive technology.
class CStatusAreaView : public app::CStatusArea {
    Q_OBJECT
public:
    CStatusAreaView(const app::CJobCanvas& picture, const app::CJobVoice& voice, QWidget* parent)
        : app::CStatusArea(voice, parent), m_picture(picture) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const app::CJobCanvas& m_picture;
};

class CDialogTabHistory : public QWidget,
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
    bool IsReceiveRunning() const { return m_runner.IsRunning(); }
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
    // A copy of the status area as shown.
    QImage StatusPicture() const { return m_runner.Canvas().Frame(); }

    // What the procedure asks of the page, from the worker thread.
    void ShowError(const std::string& text) override;
    std::optional<history::SaveTarget> AskSavePath(const std::string& defaultName,
                                                   const history::FileFilter& filter) override;
    std::string GetProfileString(const std::string& section, const std::string& key) override;
    bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnReceiveClicked();
    void OnGetClicked();
    void OnSetClicked();
    // True when the click was a reveal click (and has been counted and acted on).
    bool RevealTest(const CClickButton* button);
    void SetTabCtrlEnabled(bool enabled);
    // What the worker asks of the window, opened on the window thread.
    enum Request { kErrorBox, kSaveDialog };
    QWidget* Open(int request, const QStringList& texts, const app::CJobRunner::Reply& reply);

    CLibUSB* m_pLink;
    QPointer<QWidget> m_pTabCtrl;
    // The downloads, one at a time, on a thread kept for the page's life; the last one's result.
    // The status area is the runner's canvas, drawn by the thread that runs the procedure and
    // shown by the window thread.
    app::CJobRunner m_runner;
    app::CJobDrawing m_statusDrawing{m_runner.Canvas(), QFont()};
    history::CReceivePicture m_receivePicture{m_statusDrawing, *this};
    // The procedure's events pass through here to the picture.
    app::CJobVoice m_voice;
    history::ReceiveResult m_lastResult;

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
