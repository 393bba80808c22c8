// The History page: layout, the reveal gesture, the model-code write, the downloads handed to the
// shell's job runner, and the status area and dialogs the receive procedure draws on and asks
// through.
#include "window/history_page/tab_history.h"

#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

#include <algorithm>
#include <ctime>
#include <vector>

#include "window/shell/dialog_units.h"
#include "history/history_texts.h"
#include "history/model_code.h"
#include "window/shell/core_words.h"
#include "window/shell/profile_app.h"

namespace tessaly {
namespace {

// One for the whole program, as the gesture is a service technician's, not a page's.
int g_revealCount = 0;
constexpr int kRevealImageGet = 1;
constexpr int kRevealModelCode = 10;

constexpr const char* kWorkerDialogName = "receiveDialog";

// Hardware models in the order of their codes 0 to 5; only the order is sent.
const char* const kModelNames[history::kModelCodeCount] = {"FX-10", "FX-20", "FX-30", "FX-40", "FX-50", "FX-60"};


// The file dialog reads its pattern from the label's parentheses.
QString DialogFilter(const history::FileFilter& filter) { return QString::fromUtf8(filter.label); }

// File names travel as the file system's bytes; the dialogs and settings speak QString.
std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }
QString FromPath(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The status area's progress in words, as its picture draws it.
QString ReceivingWords(JobKind, const QString&, int percent) {
    return app::CoreWords(history::kTextReceivingPrefix + std::to_string(percent) + "%");
}

QFont StatusFont(QFont font) {
    font.setStyleStrategy(QFont::NoAntialias);  // plain pixels of the text colour
    return font;
}

// The image row keeps the places it was drawn at while its texts fit. A longer label grows to the
// left, into the empty part of its group; a longer button text widens its button and moves what
// follows; a row that then reaches past its group moves left as a whole.
void LayOutImageRow(const app::CDialogUnits& units, QLabel* label, const std::vector<QWidget*>& row,
                    const QGroupBox& group) {
    const int labelNeed = label->fontMetrics().horizontalAdvance(label->text());
    if (labelNeed > label->width()) {
        label->setGeometry(label->geometry().right() + 1 - labelNeed, label->y(), labelNeed, label->height());
    }
    int shift = 0;
    for (QWidget* w : row) {
        w->move(w->x() + shift, w->y());
        if (auto* button = qobject_cast<QPushButton*>(w)) {
            const int need = button->fontMetrics().horizontalAdvance(button->text()) + units.X(6);
            if (need > button->width()) {
                shift += need - button->width();
                button->resize(need, button->height());
            }
        }
    }
    const int overflow = row.back()->geometry().right() - (group.geometry().right() - units.X(3));
    if (shift == 0 || overflow <= 0) return;
    for (QWidget* w : row) w->move(w->x() - overflow, w->y());
    label->move(label->x() - overflow, label->y());
}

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
    m_picture.Paint(painter, QPoint(0, 0));
}

CDialogTabHistory::CDialogTabHistory(CLibUSB* pLink, QWidget* parent)
    : QWidget(parent), m_pLink(pLink), m_voice(m_receivePicture, &ReceivingWords) {
    setObjectName(QStringLiteral("historyPage"));
    app::SetDialogFace(this);  // the status area's ground is of its colour
    const app::CDialogUnits units(font());

    m_pReceive = new CClickButton(tr("Receive"), this);
    m_pReceive->setObjectName(QStringLiteral("receiveButton"));
    m_pReceive->setDefault(true);
    m_pReceive->setGeometry(units.Rect(108, 22, 116, 19));

    QRect area = units.Rect(47, 43, 241, 31);
    area.setWidth(std::max(area.width(), history::kStatusMinWidth));
    area.setHeight(std::max(area.height(), history::kStatusMinHeight));
    // In device pixels, so that the text and the bar stay sharp on a high-density screen.
    m_runner.Canvas().SetPicture(area.size(), devicePixelRatioF(), app::ToQColor(history::kLightGrey));
    m_pStatusArea = new CStatusAreaView(m_runner.Canvas(), m_voice, this);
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
    LayOutImageRow(units, m_pImageIdLabel, {m_pImageId, m_pGet, m_pModel, m_pSet}, *m_pImageGroup);
    for (QWidget* hidden : {static_cast<QWidget*>(m_pImageIdLabel), static_cast<QWidget*>(m_pImageId),
                            static_cast<QWidget*>(m_pGet), static_cast<QWidget*>(m_pImageGroup),
                            static_cast<QWidget*>(m_pModel), static_cast<QWidget*>(m_pSet)})
        hidden->hide();

    m_statusDrawing.SetFont(StatusFont(font()));
    m_statusDrawing.SetCoreWords(true);
    m_statusDrawing.Fill(history::kLightGrey);
    m_statusDrawing.Present();
    m_pModel->setCurrentIndex(0);

    // For assistive technology: every control named, and told what it does where its label does
    // not say it.
    m_pReceive->setAccessibleDescription(tr("Downloads the splicer's splice history and saves it as a CSV file."));
    m_pStatusArea->setAccessibleName(tr("Download progress"));
    m_pStatusArea->setAccessibleDescription(tr("No download has run yet."));
    m_pImageId->setAccessibleName(tr("Image ID"));
    m_pImageId->setAccessibleDescription(tr("The number of the splice image to fetch, 1 to 500; Enter fetches it."));
    m_pImageIdLabel->setBuddy(m_pImageId);
    m_pGet->setAccessibleDescription(tr("Fetches the splice image of this number and saves it as a BMP file."));
    m_pModel->setAccessibleName(tr("Model code"));
    m_pModel->setAccessibleDescription(tr("The splicer's hardware model, written by \"Set\"."));
    m_pSet->setAccessibleDescription(tr("Writes the chosen model code to the splicer."));

    // Keys for the controls, the same in every language. They are not marked in the texts, which
    // stay as they are; assistive technology reads them out as the controls' shortcuts.
    m_pReceive->setShortcut(QKeySequence(Qt::ALT | Qt::Key_R));
    m_pGet->setShortcut(QKeySequence(Qt::ALT | Qt::Key_G));
    m_pSet->setShortcut(QKeySequence(Qt::ALT | Qt::Key_T));
    auto* toImageId = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_I), m_pImageId);
    connect(toImageId, &QShortcut::activated, m_pImageId, [this] { m_pImageId->setFocus(Qt::ShortcutFocusReason); });
    auto* toModel = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_M), m_pModel);
    connect(toModel, &QShortcut::activated, m_pModel, [this] { m_pModel->setFocus(Qt::ShortcutFocusReason); });
    // Reading order; the status area is read, not visited.
    QWidget::setTabOrder(m_pReceive, m_pImageId);
    QWidget::setTabOrder(m_pImageId, m_pGet);
    QWidget::setTabOrder(m_pGet, m_pModel);
    QWidget::setTabOrder(m_pModel, m_pSet);

    // Enter in "Image ID:" asks for that image; without this the dialog's default button,
    // "Receive", would take the key.
    m_pImageId->installEventFilter(this);

    connect(m_pReceive, &QPushButton::clicked, this, &CDialogTabHistory::OnReceiveClicked);
    connect(m_pGet, &QPushButton::clicked, this, &CDialogTabHistory::OnGetClicked);
    connect(m_pSet, &QPushButton::clicked, this, &CDialogTabHistory::OnSetClicked);

    m_runner.SetOpener([this](int request, const QStringList& texts, const app::CJobRunner::Reply& reply) {
        return Open(request, texts, reply);
    });
    m_runner.SetFrameShown([this] {
        m_pStatusArea->update();
        m_pStatusArea->Announce();
    });
    m_runner.SetEnded([this] {
        SetTabCtrlEnabled(true);
        m_pReceive->setEnabled(true);
    });
}

CDialogTabHistory::~CDialogTabHistory() { StopReceive(); }

int CDialogTabHistory::RevealCount() { return g_revealCount; }

bool CDialogTabHistory::StartReceive(history::ReceiveMode mode) {
    // As before the worker: with no splicer open nothing happens at all.
    if (m_runner.IsRunning() || m_pLink == nullptr || !m_pLink->IsOpen()) return false;
    const int image = history::ParseImageNumber(m_pImageId->text().toStdString());
    m_statusDrawing.SetFont(StatusFont(font()));
    SetTabCtrlEnabled(false);
    m_pReceive->setEnabled(false);
    return m_runner.Start([this, mode, image](const StopToken& stop) {
        m_lastResult = history::Receive(
            mode, m_pLink, history::ReceiveHost{m_voice, *this, *this, *this, {}, &stop}, image);
    });
}

void CDialogTabHistory::WaitForReceive() { m_runner.Wait(); }

history::ReceiveResult CDialogTabHistory::Receive(history::ReceiveMode mode) {
    if (!StartReceive(mode)) return {};
    WaitForReceive();
    return m_lastResult;
}

void CDialogTabHistory::StopReceive() { m_runner.Stop(); }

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

QWidget* CDialogTabHistory::Open(int request, const QStringList& texts, const app::CJobRunner::Reply& reply) {
    if (request == kErrorBox) {
        if (m_messageBox) {
            m_messageBox(app::CoreWords(texts.value(0)));
            reply(std::nullopt);
            return nullptr;
        }
        auto* box = new QMessageBox(QMessageBox::Critical, app::CoreWords(QString::fromLatin1(history::kCaptionError)),
                                    app::CoreWords(texts.value(0)), QMessageBox::Ok, this);
        box->setObjectName(QString::fromLatin1(kWorkerDialogName));
        return app::CJobRunner::OpenModal(box, [reply](int) { reply(std::nullopt); });
    }
    const QString defaultName = texts.value(0), filter = app::CoreWords(texts.value(1));
    if (m_saveDialog) {
        reply(m_saveDialog(defaultName, filter));
        return nullptr;
    }
    // The dialog asks before an existing file is overwritten; no suffix is added.
    auto* dialog = new QFileDialog(this, QString(), defaultName, filter);
    dialog->setObjectName(QString::fromLatin1(kWorkerDialogName));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    return app::CJobRunner::OpenModal(dialog, [reply, dialog](int result) {
        const QStringList chosen = dialog->selectedFiles();
        reply(result == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty()
                  ? std::optional<QString>(chosen.first())
                  : std::nullopt);
    });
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

void CDialogTabHistory::ShowError(const std::string& text) {
    m_runner.Ask(kErrorBox, {QString::fromStdString(text)});
}

std::optional<history::SaveTarget> CDialogTabHistory::AskSavePath(const std::string& defaultName,
                                                                    const history::FileFilter& filter) {
    const std::optional<QString> chosen = m_runner.Ask(kSaveDialog, {FromPath(defaultName), DialogFilter(filter)});
    if (!chosen) return std::nullopt;
    // The dialog asked before an existing file is overwritten: the name is the user's choice.
    return history::SaveTarget{ToPath(*chosen), history::SaveKind::Chosen};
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
