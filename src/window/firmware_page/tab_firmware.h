// CDialogTabFirmware: the Firmware page of the main window's tab control. It gets the window's
// link (not owned) from the window and the tab control through SetTabCtrl; the settings through
// CProfileApp::Instance(); pixel positions through CDialogUnits of its font. The user clicks the
// drop area to choose files, or drops files on it; either way the paths go to SubmitFiles, which
// runs the job of chosen files (a package staged, then the upload) on the page's job thread. The
// job draws its progress on the runner's canvas (CJobDrawing) and reaches the user through
// the runner's questions. The folder of the last choice is remembered as "PATH_FIRMWARE".
#pragma once

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <atomic>

class QLabel;
class QPushButton;

#include "window/shell/close_guard.h"
#include "window/firmware_page/drag_list.h"
#include "window/firmware_page/file_chooser.h"
#include "firmware/firmware_upload.h"
#include "firmware/upload_picture.h"
#include "base/job.h"
#include "window/shell/job_drawing.h"
#include "window/shell/job_runner.h"
#include "window/shell/job_voice.h"
#include "link/lib_usb.h"

namespace tessaly {

class CDialogTabFirmware;

// A run's events as the page takes them: drawn by the picture; the start also disables the tab
// control, which the page enables again when the run has ended. Called on the job thread.
class CUploadEvents final : public JobObserver {
public:
    CUploadEvents(JobObserver& picture, CDialogTabFirmware& page) : m_picture(picture), m_page(page) {}
    void JobStarted(JobKind kind) override;
    void ItemListed(int index, const std::string& name) override { m_picture.ItemListed(index, name); }
    void ItemStarted(const JobItem& item) override { m_picture.ItemStarted(item); }
    void Progress(int index, uint64_t done, uint64_t total) override { m_picture.Progress(index, done, total); }
    void ItemEnded(int index, int count, bool failed) override { m_picture.ItemEnded(index, count, failed); }
    void Message(JobText id, const std::string& text) override { m_picture.Message(id, text); }
    void JobEnded(JobStatus status) override { m_picture.JobEnded(status); }
    // The upload of the run that ended last had started (and disabled the tab control).
    bool Started() const { return m_bStarted.load(); }
    void Reset() { m_bStarted.store(false); }

private:
    JobObserver& m_picture;
    CDialogTabFirmware& m_page;
    std::atomic<bool> m_bStarted{false};
};

class CDialogTabFirmware : public QWidget, public app::CCloseGuard {
    Q_OBJECT
public:
    // `pLink` is the main window's link; it outlives the page.
    CDialogTabFirmware(CLibUSB* pLink, QWidget* parent);
    ~CDialogTabFirmware() override;

    // The main window's tab control, handed over right after the page is created. The upload
    // disables it while it runs.
    void SetTabCtrl(QWidget* pTabCtrl);

    // Replaces the open-file dialog (not owned; null restores the platform's dialog).
    void SetFileChooser(IFileChooser* pChooser);

    // The page needs room for its progress picture, which has a fixed size in pixels.
    QSize minimumSizeHint() const override;

    // True from SubmitFiles until the run's end (staging and upload) has reached the window
    // thread.
    bool IsUploadRunning() const { return m_runner.IsRunning(); }

    // Asked before the main window closes. During an upload the answer is no, with the reason
    // for the user: cutting a transfer off can leave the splicer without working firmware.
    bool CanClose(QString* why) override;

    // The chosen or dropped paths (copied, not kept), while no upload runs: one path that opens
    // as an archive is a package to stage; anything else goes to the upload as plain files.
    // Returns at once; the job runs on the page's job thread.
    virtual void SubmitFiles(const QStringList& paths);

    // Asks a running job to stop: staging ends with nothing left staged, an upload at its next
    // exchange. The page does so when it goes; the window never closes during a run.
    void StopUpload() { m_runner.RequestStop(); }

    // A copy of the progress image as the page shows it.
    QImage Image() const { return m_runner.Canvas().Frame(); }

    // From any thread: the tab control (the page itself when there is none) is switched on the
    // window thread.
    void SetTabControlEnabled(bool enabled);
    // The page's message box, from the job thread: returns when the user has closed it, or when
    // the page goes.
    void ShowMessage(const std::string& text);
    // The runner of the page's jobs.
    app::CJobRunner& Runner() { return m_runner; }

    // The folder remembered for a choice of files: the folder holding them, with a trailing '/'.
    static QString SelectionFolder(const QStringList& paths);

    CDragList* DropArea() const { return m_dropArea; }

    static constexpr int kImageWidth = 495;
    static constexpr int kImageHeight = 190;
    static constexpr int kImageLeft = 123;
    static constexpr int kImageTop = 128;
    // What the user is told when closing the window during an upload.
    static constexpr const char* kTextUploadRunning =
        QT_TR_NOOP("A firmware upload is in progress. Please wait until it has ended before closing.");

protected:
    void paintEvent(QPaintEvent* event) override;

    void OnClickDropArea();
    static void OnFilesDropped(const QStringList& paths, void* context);
    static bool AcceptsDrops(void* context);
    // What the job asks of the window (kMessage) or tells it.
    enum Request { kMessage, kTabControlOff, kTabControlOn };
    QWidget* Open(int request, const QStringList& texts, const app::CJobRunner::Reply& reply);
    // Names, keys and room for longer texts than the English (page_access.cpp).
    void SetUpAccess(QLabel* frame, QLabel* hint, QPushButton* select);

    CLibUSB* m_pLink;
    QPointer<QWidget> m_pTabCtrl;
    CDragList* m_dropArea = nullptr;
    // Before the drawing made on its canvas; the destructor stops its job before the rest goes.
    app::CJobRunner m_runner;
    app::CJobDrawing m_drawing;
    CUploadPicture m_picture;
    // The run's events pass through here to the picture; the status area offers its words.
    app::CJobVoice m_voice;
    CUploadEvents m_events;
    app::CStatusArea* m_pStatusArea = nullptr;

private:
    CFileDialogChooser m_fileDialog;
    IFileChooser* m_pFileChooser = &m_fileDialog;
};

}  // namespace tessaly
