// CDialogTabFirmware: the Firmware page of the main window's tab control. It gets the window's
// link (not owned) from the window and the tab control through SetTabCtrl; the settings through
// CProfileApp::Instance(); pixel positions through CDialogUnits of its font. The user clicks the
// drop area to choose files, or drops files on it; either way the paths go to SubmitFiles, which
// stages a package or starts the upload worker. The worker draws its progress into the page's
// image (CPageCanvas) and reaches the user through CPageHost. The folder of the last choice is
// remembered as "PATH_FIRMWARE".
#pragma once

#include <QImage>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "close_guard.h"
#include "drag_list.h"
#include "file_chooser.h"
#include "firmware_upload.h"
#include "lib_usb.h"
#include "page_canvas.h"
#include "page_host.h"

namespace tessaly {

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

    // True from the start of an upload until its worker has ended.
    bool IsUploadRunning() const { return m_upload.IsRunning(); }

    // Asked before the main window closes. During an upload the answer is no, with the reason
    // for the user: cutting a transfer off can leave the splicer without working firmware.
    bool CanClose(QString* why) override;

    // The chosen or dropped paths (copied, not kept), while no upload runs: one path that opens
    // as an archive is a package to stage; anything else goes to the upload as plain files.
    virtual void SubmitFiles(const QStringList& paths);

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

    CLibUSB* m_pLink;
    QWidget* m_pTabCtrl = nullptr;
    CDragList* m_dropArea = nullptr;
    CPageCanvas m_canvas;
    CPageHost m_host;
    CUploadPicture m_picture;
    // Declared last so that it goes first: its destructor stops and joins a running worker
    // while the image and the host are still there.
    CFirmwareUpload m_upload;

private:
    CFileDialogChooser m_fileDialog;
    IFileChooser* m_pFileChooser = &m_fileDialog;
};

}  // namespace tessaly
