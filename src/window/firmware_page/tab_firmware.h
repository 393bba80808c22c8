// CDialogTabFirmware: the Firmware page of the main window's tab control. It gets the window's
// link (not owned) from the window and the tab control through SetTabCtrl; the settings through
// CProfileApp::Instance(); pixel positions through CDialogUnits of its font. The user clicks the
// drop area to choose files, or drops files on it; either way the paths go to SubmitFiles, which
// runs the job of chosen files (a package staged, then the upload) on the page's job thread. The
// job draws its progress into the page's image (CPageCanvas) and reaches the user through
// CPageHost. The folder of the last choice is remembered as "PATH_FIRMWARE".
#pragma once

#include <QImage>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <atomic>

#include "window/shell/close_guard.h"
#include "window/firmware_page/drag_list.h"
#include "window/firmware_page/file_chooser.h"
#include "firmware/firmware_upload.h"
#include "base/job.h"
#include "window/shell/job_thread.h"
#include "link/lib_usb.h"
#include "window/firmware_page/page_canvas.h"
#include "window/firmware_page/page_host.h"

namespace tessaly {

// A run's events as the page takes them: drawn by the picture; the start also disables the tab
// control, which the page enables again when the run has ended. Called on the job thread.
class CUploadEvents final : public JobObserver {
public:
    CUploadEvents(JobObserver& picture, CPageHost& host) : m_picture(picture), m_host(host) {}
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
    CPageHost& m_host;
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
    bool IsUploadRunning() const { return m_bRunning; }

    // Asked before the main window closes. During an upload the answer is no, with the reason
    // for the user: cutting a transfer off can leave the splicer without working firmware.
    bool CanClose(QString* why) override;

    // The chosen or dropped paths (copied, not kept), while no upload runs: one path that opens
    // as an archive is a package to stage; anything else goes to the upload as plain files.
    // Returns at once; the job runs on the page's job thread.
    virtual void SubmitFiles(const QStringList& paths);

    // Asks a running job to stop: staging ends with nothing left staged, an upload at its next
    // exchange. The page does so when it goes; the window never closes during a run.
    void StopUpload() { m_stop.RequestStop(); }

    // A copy of the progress image as the page shows it.
    QImage Image() const { return m_canvas.Frame(); }

    // The folder remembered for a choice of files: the folder holding them, with a trailing '/'.
    static QString SelectionFolder(const QStringList& paths);

    CDragList* DropArea() const { return m_dropArea; }

    static constexpr int kImageWidth = 495;
    static constexpr int kImageHeight = 190;
    static constexpr int kImageLeft = 123;
    static constexpr int kImageTop = 128;
    // What the user is told when closing the window during an upload.
    static constexpr const char* kTextUploadRunning =
        "A firmware upload is in progress. Please wait until it has ended before closing.";

protected:
    void paintEvent(QPaintEvent* event) override;

    void OnClickDropArea();
    static void OnFilesDropped(const QStringList& paths, void* context);
    static bool AcceptsDrops(void* context);
    Q_INVOKABLE void OnFrameReady();
    Q_INVOKABLE void OnUploadEnded();

    CLibUSB* m_pLink;
    QWidget* m_pTabCtrl = nullptr;
    CDragList* m_dropArea = nullptr;
    CPageCanvas m_canvas;
    CPageHost m_host;
    CUploadPicture m_picture;
    CUploadEvents m_events;
    StopToken m_stop;
    bool m_bRunning = false;  // window thread
    // Declared last so that it goes first: the job is joined while everything it uses is there.
    app::CJobThread m_worker;

private:
    CFileDialogChooser m_fileDialog;
    IFileChooser* m_pFileChooser = &m_fileDialog;
};

}  // namespace tessaly
