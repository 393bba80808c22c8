#include "window/firmware_page/tab_firmware.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include <string>
#include <vector>

#include "window/shell/dialog_units.h"
#include "firmware/firmware_package.h"
#include "window/shell/profile_app.h"
#include "window/res/resources.h"

namespace tessaly {
namespace {

const QString kPathFirmwareKey = QStringLiteral("PATH_FIRMWARE");

QString ConfigSection() { return QString::fromLatin1(kConfigSection); }

}  // namespace

CDialogTabFirmware::CDialogTabFirmware(CLibUSB* pLink, QWidget* parent)
    : QWidget(parent),
      m_pLink(pLink),
      // Runs on the job thread; queued on the page, which drops the news if it is gone. By
      // name, so that the queued call holds nothing the job thread wrote.
      m_canvas(font(), [this] { QMetaObject::invokeMethod(this, "OnFrameReady", Qt::QueuedConnection); }),
      m_host(this),
      m_picture(m_canvas),
      m_events(m_picture, m_host) {
    setObjectName(QStringLiteral("firmwarePage"));
    app::SetDialogFace(this);  // the drop frame's field and the idle progress image are of its colour
    const app::CDialogUnits units(font());

    // Created bottom to top: the frame, the invitation, and over both the area that takes the
    // clicks and drops, so that a click on the button reaches the area.
    auto* frame = new QLabel(this);
    frame->setObjectName(QStringLiteral("dropFrame"));
    frame->setPixmap(res::DropFrame());
    frame->move(units.Point(57, 23));
    frame->resize(frame->pixmap().deviceIndependentSize().toSize());  // a picture control takes its picture's size
    // The frame takes no clicks, but stays enabled: a disabled label would draw its picture
    // washed out.
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* hint = new QLabel(tr("Or drag file(s) here."), this);
    hint->setObjectName(QStringLiteral("dropHint"));
    QRect hintRect = units.Rect(180, 31, 66, 8);
    hintRect.setWidth(std::max(hintRect.width(), hint->sizeHint().width()));
    hintRect.setHeight(std::max(hintRect.height(), hint->sizeHint().height()));
    hint->setGeometry(hintRect);

    auto* select = new QPushButton(tr("Select File(s) ..."), this);
    select->setObjectName(QStringLiteral("selectButton"));
    select->setFocusPolicy(Qt::NoFocus);
    select->setGeometry(units.Rect(114, 28, 60, 14));

    m_dropArea = new CDragList(this);
    m_dropArea->setObjectName(QStringLiteral("dropArea"));
    m_dropArea->setGeometry(units.Rect(59, 25, 210, 20));
    m_dropArea->SetDropCallback(&CDialogTabFirmware::OnFilesDropped, this);
    m_dropArea->SetAcceptQuery(&CDialogTabFirmware::AcceptsDrops);
    connect(m_dropArea, &CDragList::Clicked, this, &CDialogTabFirmware::OnClickDropArea);
}

CDialogTabFirmware::~CDialogTabFirmware() {
    // The window refuses to close during an upload; should the page go all the same, the job is
    // stopped and joined before anything it uses goes, and no box it waits on is left to be
    // answered.
    m_host.Shutdown();
    m_stop.RequestStop();
    m_worker.Join();
    const auto boxes = findChildren<QMessageBox*>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(boxes);
}

void CDialogTabFirmware::SetTabCtrl(QWidget* pTabCtrl) {
    m_pTabCtrl = pTabCtrl;
    m_host.SetTabCtrl(pTabCtrl);
}

void CDialogTabFirmware::SetFileChooser(IFileChooser* pChooser) {
    m_pFileChooser = pChooser != nullptr ? pChooser : &m_fileDialog;
}

QSize CDialogTabFirmware::minimumSizeHint() const {
    return {kImageLeft + kImageWidth, kImageTop + kImageHeight};
}

void CDialogTabFirmware::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_canvas.PaintFrame(painter, QPoint(kImageLeft, kImageTop));
}

void CDialogTabFirmware::OnFrameReady() {
    m_canvas.FrameTaken();
    if (isVisible()) repaint(QRect(kImageLeft, kImageTop, kImageWidth, kImageHeight));
}

bool CDialogTabFirmware::CanClose(QString* why) {
    if (!m_bRunning) return true;
    if (why != nullptr) *why = tr(kTextUploadRunning);
    return false;
}

// Every file the dialog returns lies in one folder; that folder itself is remembered (rather than
// its parent), so that the next dialog opens where the last files were found, for one file or many.
QString CDialogTabFirmware::SelectionFolder(const QStringList& paths) {
    if (paths.isEmpty()) return {};
    QString folder = QFileInfo(paths.first()).absolutePath();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

void CDialogTabFirmware::OnClickDropArea() {
    // The disabled tab control normally keeps clicks away during an upload; this holds even
    // before the job's first step has reached the window.
    if (m_bRunning) return;
    app::CProfileApp* profile = app::CProfileApp::Instance();
    const QString start = profile != nullptr ? profile->GetProfileString(ConfigSection(), kPathFirmwareKey) : QString();
    const QStringList paths = m_pFileChooser->ChooseFiles(this, start);
    if (paths.isEmpty()) return;
    SubmitFiles(paths);
    if (profile != nullptr) profile->WriteProfileString(ConfigSection(), kPathFirmwareKey, SelectionFolder(paths));
}

bool CDialogTabFirmware::AcceptsDrops(void* context) {
    return !static_cast<CDialogTabFirmware*>(context)->m_bRunning;
}

void CDialogTabFirmware::OnFilesDropped(const QStringList& paths, void* context) {
    auto* page = static_cast<CDialogTabFirmware*>(context);
    if (page->m_bRunning || paths.isEmpty()) return;
    page->SubmitFiles(paths);
}

void CDialogTabFirmware::SubmitFiles(const QStringList& paths) {
    if (paths.isEmpty() || m_bRunning) return;
    std::vector<std::string> files;
    files.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths) files.push_back(QFile::encodeName(path).toStdString());
    m_bRunning = true;
    m_stop.Reset();
    m_events.Reset();
    // Opening the archive and staging up to 32 MiB are steps of the job too: the window keeps
    // taking input meanwhile.
    m_worker.Start([this, files = std::move(files)] {
        RunFiles(OpenPackage(files), files, *m_pLink, UploadHost{m_events, m_host, &m_stop});
        QMetaObject::invokeMethod(this, "OnUploadEnded", Qt::QueuedConnection);
    });
}

void CDialogTabFirmware::OnUploadEnded() {
    m_worker.Join();
    m_bRunning = false;
    if (m_events.Started()) m_host.SetTabControlEnabled(true);
}

void CUploadEvents::JobStarted(JobKind kind) {
    m_bStarted.store(true);
    m_host.SetTabControlEnabled(false);
    m_picture.JobStarted(kind);
}

}  // namespace tessaly
