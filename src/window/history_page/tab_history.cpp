// The History page: layout, the reveal gesture, the model-code write, the download worker, and
// the status area and dialogs the receive procedure draws on and asks through.
#include "window/history_page/tab_history.h"

#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <ctime>

#include "window/shell/dialog_units.h"
#include "history/history_texts.h"
#include "history/model_code.h"
#include "window/shell/profile_app.h"

namespace tessaly {
namespace {

// One for the whole program, as the gesture is a service technician's, not a page's.
int g_revealCount = 0;
constexpr int kRevealImageGet = 1;
constexpr int kRevealModelCode = 10;

constexpr int kTextX = 20;
// The progress frame is drawn at (20, 40), 500 x 30 with a 2-pixel pen centred on its edges:
// the status area holds all of it, whatever the font makes of its dialog units.
constexpr int kFrameRight = 20 + 500 + 1, kFrameBottom = 40 + 30 + 1;

constexpr const char* kWorkerDialogName = "receiveDialog";

// Hardware models in the order of their codes 0 to 5; only the order is sent.
const char* const kModelNames[history::kModelCodeCount] = {"FX-10", "FX-20", "FX-30", "FX-40", "FX-50", "FX-60"};

QColor ToColor(history::Rgb c) { return QColor(c.red, c.green, c.blue); }

// The file dialog reads its pattern from the label's parentheses.
QString DialogFilter(const history::FileFilter& filter) { return QString::fromUtf8(filter.label); }

// File names travel as the file system's bytes; the dialogs and settings speak QString.
std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace

void CClickButton::mouseReleaseEvent(QMouseEvent* event) {
    m_clickModifiers = event->modifiers();
    QPushButton::mouseReleaseEvent(event);  // emits clicked while the modifiers are known
    m_clickModifiers = {};
}

void CClickButton::keyReleaseEvent(QKeyEvent* event) {
    m_clickModifiers = event->modifiers();
    QPushButton::keyReleaseEvent(event);
    m_clickModifiers = {};
}

void CStatusAreaView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, m_picture);
}

CReceiveRelay::CReceiveRelay(CDialogTabHistory& page) : QObject(&page), m_page(page) {}

void CReceiveRelay::OpenErrorBox(const QString& text, quint64 ticket) {
    if (m_page.m_messageBox) {
        m_page.m_messageBox(text);
        m_page.Answer(ticket, std::nullopt);
        return;
    }
    auto* box = new QMessageBox(QMessageBox::Critical, QString::fromLatin1(history::kCaptionError), text,
                                QMessageBox::Ok, &m_page);
    box->setObjectName(QString::fromLatin1(kWorkerDialogName));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    CDialogTabHistory* page = &m_page;
    connect(box, &QDialog::finished, box, [page, ticket](int) { page->Answer(ticket, std::nullopt); });
    box->show();
}

void CReceiveRelay::OpenSaveDialog(const QString& defaultName, const QString& filter, quint64 ticket) {
    if (m_page.m_saveDialog) {
        const std::optional<QString> chosen = m_page.m_saveDialog(defaultName, filter);
        m_page.Answer(ticket, chosen ? std::optional<std::string>(ToPath(*chosen)) : std::nullopt);
        return;
    }
    // The dialog asks before an existing file is overwritten; no suffix is added.
    auto* dialog = new QFileDialog(&m_page, QString(), defaultName, filter);
    dialog->setObjectName(QString::fromLatin1(kWorkerDialogName));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    CDialogTabHistory* page = &m_page;
    connect(dialog, &QDialog::finished, dialog, [page, dialog, ticket](int result) {
        const QStringList chosen = dialog->selectedFiles();
        page->Answer(ticket, result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty()
                                 ? std::optional<std::string>(ToPath(chosen.first()))
                                 : std::nullopt);
    });
    dialog->show();
}

void CReceiveRelay::TakeStatusFrame() {
    m_page.m_bFramePosted.store(false);
    {
        const std::lock_guard<std::mutex> lock(m_page.m_frameLock);
        m_page.m_picture = m_page.m_frame;
    }
    m_page.m_pStatusArea->update();
}

void CReceiveRelay::ReceiveEnded(quint64 run) { m_page.EndReceive(run); }

CDialogTabHistory::CDialogTabHistory(CLibUSB* pLink, QWidget* parent)
    : QWidget(parent), m_pLink(pLink), m_pRelay(new CReceiveRelay(*this)) {
    setObjectName(QStringLiteral("historyPage"));
    app::SetDialogFace(this);  // the status area's ground is of its colour
    const app::CDialogUnits units(font());

    m_pReceive = new CClickButton(tr("Receive"), this);
    m_pReceive->setObjectName(QStringLiteral("receiveButton"));
    m_pReceive->setDefault(true);
    m_pReceive->setGeometry(units.Rect(108, 22, 116, 19));

    QRect area = units.Rect(47, 43, 241, 31);
    area.setWidth(std::max(area.width(), kFrameRight + 1));
    area.setHeight(std::max(area.height(), kFrameBottom + 1));
    // In device pixels, so that the text and the bar stay sharp on a high-density screen.
    const qreal pixelRatio = devicePixelRatioF();
    m_work = QImage(area.size() * pixelRatio, QImage::Format_RGB32);
    m_work.setDevicePixelRatio(pixelRatio);
    m_pStatusArea = new CStatusAreaView(m_picture, this);
    m_pStatusArea->setObjectName(QStringLiteral("statusArea"));
    m_pStatusArea->setGeometry(area);
    m_pStatusArea->setAttribute(Qt::WA_OpaquePaintEvent);  // the picture covers it all

    m_pImageIdLabel = new QLabel(tr("Image ID:"), this);
    m_pImageIdLabel->setObjectName(QStringLiteral("imageIdLabel"));
    m_pImageIdLabel->setGeometry(units.Rect(111, 86, 29, 8));
    m_pImageId = new QLineEdit(this);
    m_pImageId->setObjectName(QStringLiteral("imageId"));
    m_pImageId->setGeometry(units.Rect(141, 84, 32, 12));
    m_pGet = new CClickButton(tr("Get"), this);
    m_pGet->setObjectName(QStringLiteral("getButton"));
    m_pGet->setGeometry(units.Rect(181, 83, 38, 13));
    m_pImageGroup = new QGroupBox(tr("Image Get"), this);
    m_pImageGroup->setObjectName(QStringLiteral("imageGroup"));
    m_pImageGroup->setGeometry(units.Rect(28, 76, 283, 23));
    m_pImageGroup->lower();  // a frame behind the controls, which must keep their clicks
    m_pModel = new QComboBox(this);
    m_pModel->setObjectName(QStringLiteral("modelCombo"));
    for (const char* name : kModelNames) m_pModel->addItem(QString::fromLatin1(name));
    m_pModel->setGeometry(units.Rect(226, 84, 34, 12));
    m_pSet = new QPushButton(tr("Set"), this);
    m_pSet->setObjectName(QStringLiteral("setButton"));
    m_pSet->setGeometry(units.Rect(266, 83, 38, 13));
    for (QWidget* hidden : {static_cast<QWidget*>(m_pImageIdLabel), static_cast<QWidget*>(m_pImageId),
                            static_cast<QWidget*>(m_pGet), static_cast<QWidget*>(m_pImageGroup),
                            static_cast<QWidget*>(m_pModel), static_cast<QWidget*>(m_pSet)})
        hidden->hide();

    m_statusFont = font();
    m_statusFont.setStyleStrategy(QFont::NoAntialias);  // plain pixels of the text colour
    ClearStatusArea();
    m_picture = m_frame = m_work.copy();
    m_pModel->setCurrentIndex(0);

    // Enter in "Image ID:" asks for that image; without this the dialog's default button,
    // "Receive", would take the key.
    m_pImageId->installEventFilter(this);

    connect(m_pReceive, &QPushButton::clicked, this, &CDialogTabHistory::OnReceiveClicked);
    connect(m_pGet, &QPushButton::clicked, this, &CDialogTabHistory::OnGetClicked);
    connect(m_pSet, &QPushButton::clicked, this, &CDialogTabHistory::OnSetClicked);
}

CDialogTabHistory::~CDialogTabHistory() { StopReceive(); }

int CDialogTabHistory::RevealCount() { return g_revealCount; }

bool CDialogTabHistory::StartReceive(history::ReceiveMode mode) {
    // As before the worker: with no splicer open nothing happens at all.
    if (m_bRunning || m_pLink == nullptr || !m_pLink->IsOpen()) return false;
    if (m_worker.Joinable()) m_worker.Join();  // a stopped run whose end is still queued
    m_bRunning = true;
    const uint64_t run = ++m_run;
    m_stop.Reset();
    {
        const std::lock_guard<std::mutex> lock(m_askLock);
        m_bShutdown = false;
    }
    const int image = history::ParseImageNumber(m_pImageId->text().toStdString());
    m_statusFont = font();
    m_statusFont.setStyleStrategy(QFont::NoAntialias);
    SetTabCtrlEnabled(false);
    m_pReceive->setEnabled(false);
    m_worker.Start([this, mode, run, image] {
        m_lastResult = history::Receive(
            mode, m_pLink, history::ReceiveHost{m_receivePicture, *this, *this, *this, {}, &m_stop}, image);
        QMetaObject::invokeMethod(m_pRelay, "ReceiveEnded", Qt::QueuedConnection, Q_ARG(quint64, quint64{run}));
    });
    return true;
}

void CDialogTabHistory::EndReceive(uint64_t run) {
    if (run != m_run || !m_bRunning) return;  // a run StopReceive has already ended
    // Its last act was to post this call: the join is immediate.
    if (m_worker.Joinable()) m_worker.Join();
    m_pRelay->TakeStatusFrame();
    m_bRunning = false;
    SetTabCtrlEnabled(true);
    m_pReceive->setEnabled(true);
    if (m_pWaitLoop != nullptr) m_pWaitLoop->quit();
}

void CDialogTabHistory::WaitForReceive() {
    if (!m_bRunning) return;
    QEventLoop loop;
    m_pWaitLoop = &loop;
    loop.exec();
    m_pWaitLoop = nullptr;
}

history::ReceiveResult CDialogTabHistory::Receive(history::ReceiveMode mode) {
    if (!StartReceive(mode)) return {};
    WaitForReceive();
    return m_lastResult;
}

void CDialogTabHistory::StopReceive() {
    if (!m_worker.Joinable()) return;
    m_stop.RequestStop();
    {
        const std::lock_guard<std::mutex> lock(m_askLock);
        m_bShutdown = true;
        m_answered.notify_all();
    }
    // The worker waits on nothing else of this thread, so it ends after the exchange in progress.
    m_worker.Join();
    const auto open = findChildren<QDialog*>(QString::fromLatin1(kWorkerDialogName), Qt::FindDirectChildrenOnly);
    for (QDialog* dialog : open) dialog->deleteLater();
    m_pRelay->TakeStatusFrame();
    m_bRunning = false;
    SetTabCtrlEnabled(true);
    m_pReceive->setEnabled(true);
    if (m_pWaitLoop != nullptr) m_pWaitLoop->quit();
}

void CDialogTabHistory::SetTabCtrlEnabled(bool enabled) {
    QWidget* target = m_pTabCtrl ? m_pTabCtrl.data() : this;
    target->setEnabled(enabled);
}

bool CDialogTabHistory::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pImageId && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            StartReceive(history::ReceiveMode::Image);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CDialogTabHistory::Answer(uint64_t ticket, std::optional<std::string> path) {
    const std::lock_guard<std::mutex> lock(m_askLock);
    if (ticket <= m_answeredTicket) return;
    m_answeredTicket = ticket;
    m_answerPath = std::move(path);
    m_answered.notify_all();
}

std::optional<std::string> CDialogTabHistory::AskWindow(const std::function<void(uint64_t ticket)>& ask) {
    std::unique_lock<std::mutex> lock(m_askLock);
    if (m_bShutdown) return std::nullopt;
    const uint64_t ticket = ++m_asked;
    ask(ticket);
    m_answered.wait(lock, [this, ticket] { return m_answeredTicket >= ticket || m_bShutdown; });
    if (m_answeredTicket < ticket) return std::nullopt;
    return m_answerPath;
}

bool CDialogTabHistory::RevealTest(const CClickButton* button) {
    constexpr Qt::KeyboardModifiers kGesture = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;
    if ((button->ClickModifiers() & kGesture) != kGesture) return false;
    ++g_revealCount;
    if (g_revealCount == kRevealImageGet) {
        m_pImageGroup->show();
        m_pImageIdLabel->show();
        m_pImageId->show();
        m_pGet->show();
    }
    if (g_revealCount == kRevealModelCode) {
        m_pModel->show();
        m_pSet->show();
    }
    return true;
}

void CDialogTabHistory::OnReceiveClicked() {
    if (!RevealTest(m_pReceive)) StartReceive(history::ReceiveMode::History);
}

void CDialogTabHistory::OnGetClicked() {
    if (!RevealTest(m_pGet)) StartReceive(history::ReceiveMode::Image);
}

void CDialogTabHistory::OnSetClicked() {
    // Nothing is reported: the splicer does not answer this write.
    if (m_pLink != nullptr) history::WriteModelCode(*m_pLink, m_pModel->currentIndex());
}

void CDialogTabHistory::ClearStatusArea() {
    const QSize area = m_work.deviceIndependentSize().toSize();
    DrawStatusRect(0, 0, area.width(), area.height(), 0, history::kLightGrey, history::kLightGrey, false);
}

void CDialogTabHistory::DrawStatusRect(int x, int y, int width, int height, int penWidth, history::Rgb pen,
                                       history::Rgb fill, bool present) {
    {
        QPainter painter(&m_work);
        QPen outline(ToColor(pen), penWidth);
        outline.setJoinStyle(Qt::MiterJoin);
        painter.setPen(outline);
        painter.setBrush(ToColor(fill));
        painter.drawRect(x, y, width, height);
    }
    if (present) PresentStatusArea();
}

void CDialogTabHistory::DrawStatusText(int y, const std::string& text, history::Rgb textColour,
                                       history::Rgb backColour, bool present) {
    {
        QPainter painter(&m_work);
        painter.setFont(m_statusFont);
        const QFontMetrics metrics(m_statusFont);
        const QString line = QString::fromStdString(text);
        painter.fillRect(QRect(kTextX, y, metrics.horizontalAdvance(line), metrics.height()), ToColor(backColour));
        painter.setPen(ToColor(textColour));
        painter.drawText(kTextX, y + metrics.ascent(), line);
    }
    if (present) PresentStatusArea();
}

void CDialogTabHistory::PresentStatusArea() {
    {
        const std::lock_guard<std::mutex> lock(m_frameLock);
        m_frame = m_work.copy();
    }
    // One call pending at a time: the window takes the latest frame whenever it comes to it.
    if (!m_bFramePosted.exchange(true)) QMetaObject::invokeMethod(m_pRelay, "TakeStatusFrame", Qt::QueuedConnection);
}

void CDialogTabHistory::ShowError(const std::string& text) {
    const QString message = QString::fromStdString(text);
    AskWindow([this, &message](uint64_t ticket) {
        QMetaObject::invokeMethod(m_pRelay, "OpenErrorBox", Qt::QueuedConnection, Q_ARG(QString, message),
                                  Q_ARG(quint64, quint64{ticket}));
    });
}

std::optional<history::SaveTarget> CDialogTabHistory::AskSavePath(const std::string& defaultName,
                                                                    const history::FileFilter& filter) {
    const QString name = FromPath(defaultName);
    const QString dialogFilter = DialogFilter(filter);
    const std::optional<std::string> chosen = AskWindow([this, &name, &dialogFilter](uint64_t ticket) {
        QMetaObject::invokeMethod(m_pRelay, "OpenSaveDialog", Qt::QueuedConnection, Q_ARG(QString, name),
                                  Q_ARG(QString, dialogFilter), Q_ARG(quint64, quint64{ticket}));
    });
    if (!chosen) return std::nullopt;
    // The dialog asked before an existing file is overwritten: the name is the user's choice.
    return history::SaveTarget{*chosen, history::SaveKind::Chosen};
}

std::string CDialogTabHistory::GetProfileString(const std::string& section, const std::string& key) {
    app::CProfileApp* profile = app::CProfileApp::Instance();
    if (profile == nullptr) return {};
    return ToPath(profile->GetProfileString(QString::fromStdString(section), QString::fromStdString(key)));
}

bool CDialogTabHistory::WriteProfileString(const std::string& section, const std::string& key,
                                           const std::string& value) {
    app::CProfileApp* profile = app::CProfileApp::Instance();
    return profile != nullptr &&
           profile->WriteProfileString(QString::fromStdString(section), QString::fromStdString(key), FromPath(value));
}

}  // namespace tessaly
