#include "window/firmware_page/tab_firmware.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

#include <string>
#include <vector>

#include "window/shell/core_words.h"
#include "window/shell/dialog_units.h"
#include "firmware/firmware_package.h"
#include "window/shell/profile_app.h"
#include "window/res/resources.h"

namespace tessaly {
namespace {

const QString kPathFirmwareKey = QStringLiteral("PATH_FIRMWARE");

QString ConfigSection() { return QString::fromLatin1(kConfigSection); }

// The progress picture in words: the file being sent, or the share of a package's members.
QString UploadWords(JobKind kind, const QString& name, int percent) {
    if (kind == JobKind::FirmwarePackage) return CDialogTabFirmware::tr("Package: %1% sent").arg(percent);
    return CDialogTabFirmware::tr("%1: %2% sent").arg(name).arg(percent);
}

}  // namespace

CDialogTabFirmware::CDialogTabFirmware(CLibUSB* pLink, QWidget* parent)
    : QWidget(parent),
      m_pLink(pLink),
      m_drawing(m_runner.Canvas(), font()),
      m_picture(m_drawing),
      m_voice(m_picture, &UploadWords),
      m_events(m_voice, *this) {
    setObjectName(QStringLiteral("firmwarePage"));
    // Until the first frame the picture is a plain field of the background colour, which is the
    // page's own face.
    m_runner.Canvas().SetPicture(QSize(CUploadPicture::kWidth, CUploadPicture::kHeight), 1,
                                 app::ToQColor(CUploadPicture::kBackground));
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

    // Placed where the page paints the progress picture, which it shows through: it only gives
    // the picture its words for assistive technology.
    m_pStatusArea = new app::CStatusArea(m_voice, this);
    m_pStatusArea->setObjectName(QStringLiteral("uploadStatus"));
    m_pStatusArea->setGeometry(kImageLeft, kImageTop, kImageWidth, kImageHeight);
    m_pStatusArea->setAttribute(Qt::WA_TransparentForMouseEvents);
    SetUpAccess(frame, hint, select);

    m_runner.SetOpener([this](int request, const QStringList& texts, const app::CJobRunner::Reply& reply) {
        return Open(request, texts, reply);
    });
    m_runner.SetFrameShown([this] {
        if (isVisible()) repaint(QRect(kImageLeft, kImageTop, kImageWidth, kImageHeight));
        m_pStatusArea->Announce();
    });
    m_runner.SetEnded([this] {
        if (m_events.Started()) SetTabControlEnabled(true);
    });
}

CDialogTabFirmware::~CDialogTabFirmware() {
    // The window refuses to close during an upload; should the page go all the same, the job is
    // stopped and joined before anything it uses goes, and no box it waits on is left to be
    // answered.
    m_runner.Abandon();
}

void CDialogTabFirmware::SetTabCtrl(QWidget* pTabCtrl) { m_pTabCtrl = pTabCtrl; }

void CDialogTabFirmware::SetTabControlEnabled(bool enabled) {
    m_runner.Tell(enabled ? kTabControlOn : kTabControlOff, {});
}

void CDialogTabFirmware::ShowMessage(const std::string& text) {
    m_runner.Ask(kMessage, {QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))});
}

QWidget* CDialogTabFirmware::Open(int request, const QStringList& texts, const app::CJobRunner::Reply& reply) {
    if (request != kMessage) {
        QWidget* target = m_pTabCtrl ? m_pTabCtrl.data() : this;
        target->setEnabled(request == kTabControlOn);
        return nullptr;
    }
    // The application's name as caption, OK.
    auto* box = new QMessageBox(QMessageBox::NoIcon, QCoreApplication::applicationName(),
                                app::CoreWords(texts.value(0)), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("uploadMessage"));
    return app::CJobRunner::OpenModal(box, [reply](int) { reply(std::nullopt); });
}

void CDialogTabFirmware::SetFileChooser(IFileChooser* pChooser) {
    m_pFileChooser = pChooser != nullptr ? pChooser : &m_fileDialog;
}

QSize CDialogTabFirmware::minimumSizeHint() const {
    return {kImageLeft + kImageWidth, kImageTop + kImageHeight};
}

void CDialogTabFirmware::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    m_runner.Canvas().Paint(painter, QPoint(kImageLeft, kImageTop));
}

bool CDialogTabFirmware::CanClose(QString* why) {
    if (!m_runner.IsRunning()) return true;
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
    if (m_runner.IsRunning()) return;
    app::CProfileApp* profile = app::CProfileApp::Instance();
    const QString start = profile != nullptr ? profile->GetProfileString(ConfigSection(), kPathFirmwareKey) : QString();
    const QStringList paths = m_pFileChooser->ChooseFiles(this, start);
    if (paths.isEmpty()) return;
    SubmitFiles(paths);
    if (profile != nullptr) profile->WriteProfileString(ConfigSection(), kPathFirmwareKey, SelectionFolder(paths));
}

bool CDialogTabFirmware::AcceptsDrops(void* context) {
    return !static_cast<CDialogTabFirmware*>(context)->m_runner.IsRunning();
}

void CDialogTabFirmware::OnFilesDropped(const QStringList& paths, void* context) {
    auto* page = static_cast<CDialogTabFirmware*>(context);
    if (page->m_runner.IsRunning() || paths.isEmpty()) return;
    page->SubmitFiles(paths);
}

void CDialogTabFirmware::SubmitFiles(const QStringList& paths) {
    if (paths.isEmpty() || m_runner.IsRunning()) return;
    std::vector<std::string> files;
    files.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths) files.push_back(QFile::encodeName(path).toStdString());
    m_events.Reset();
    // Opening the archive and staging up to 32 MiB are steps of the job too: the window keeps
    // taking input meanwhile.
    m_runner.Start([this, files = std::move(files)](const StopToken& stop) {
        UploadHost host{m_events, &stop};
        host.holdOffSleep = true;
        const FilesResult result = RunFiles(OpenPackage(files), files, *m_pLink, host);
        // Told while the job still holds the tab control, as the run's own end.
        if (const std::string message = FilesMessage(result); !message.empty()) ShowMessage(message);
    });
}

void CUploadEvents::JobStarted(JobKind kind) {
    m_bStarted.store(true);
    m_page.SetTabControlEnabled(false);
    m_picture.JobStarted(kind);
}

}  // namespace tessaly
