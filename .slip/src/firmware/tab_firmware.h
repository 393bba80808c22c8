// CDialogTabFirmware: the Firmware page of the main window's tab control. It gets the window's
// link (not owned) from the window and the tab control through SetTabCtrl; the settings through
// CProfileApp::Instance(); pixel positions through CDialogUnits of its font. The user clicks the
// drop area to choose files, or drops files on it; either way the paths go to SubmitFiles. The
// folder of the last choice is remembered as "PATH_FIRMWARE".
#pragma once

#include <QImage>
#include <QSize>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "drag_list.h"
#include "file_chooser.h"
#include "lib_usb.h"

namespace tessaly {

class CDialogTabFirmware : public QWidget {
    Q_OBJECT
public:
    // `pLink` is the main window's link; it outlives the page.
    CDialogTabFirmware(CLibUSB* pLink, QWidget* parent);
    ~CDialogTabFirmware() override;

    // The main window's tab control, handed over right after the page is created.
    void SetTabCtrl(QWidget* pTabCtrl) { m_pTabCtrl = pTabCtrl; }

    // Replaces the open-file dialog (not owned; null restores the platform's dialog).
    void SetFileChooser(IFileChooser* pChooser);

    // The page needs room for its progress picture, which has a fixed size in pixels.
    QSize minimumSizeHint() const override;

    // True from the start of an upload until its worker has ended.
    bool IsUploadRunning() const { return m_bUploadRunning; }

    // Takes the chosen or dropped paths (copied, not kept) while no upload runs. For now they are
    // only kept as the upload list: the upload itself is not built yet.
    virtual void SubmitFiles(const QStringList& paths);

    // The folder remembered for a choice of files: the folder holding them, with a trailing '/'.
    static QString SelectionFolder(const QStringList& paths);

    CDragList* DropArea() const { return m_dropArea; }

    static constexpr int kImageWidth = 495;
    static constexpr int kImageHeight = 190;
    static constexpr int kImageLeft = 123;
    static constexpr int kImageTop = 128;

protected:
    void paintEvent(QPaintEvent* event) override;

    void OnClickDropArea();
    static void OnFilesDropped(const QStringList& paths, void* context);
    static bool AcceptsDrops(void* context);

    CLibUSB* m_pLink;
    QWidget* m_pTabCtrl = nullptr;
    CDragList* m_dropArea = nullptr;
    QImage m_bitmap;
    QStringList m_uploadList;
    int m_bPackageMode = 0;
    bool m_bUploadRunning = false;

private:
    CFileDialogChooser m_fileDialog;
    IFileChooser* m_pFileChooser = &m_fileDialog;
};

}  // namespace tessaly
