// The History page: layout, the reveal gesture, the model-code write, and the status area and
// dialogs the receive procedure draws on and asks through.
#include "tab_history.h"

#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>

#include <ctime>

#include "dialog_units.h"
#include "history_texts.h"
#include "model_code.h"
#include "profile_app.h"

namespace tessaly {
namespace {

// One for the whole program, as the gesture is a service technician's, not a page's.
int g_revealCount = 0;
constexpr int kRevealImageGet = 1;
constexpr int kRevealModelCode = 10;

constexpr int kTextX = 20;

// Hardware models in the order of their codes 0 to 5; only the order is sent.
const char* const kModelNames[history::kModelCodeCount] = {"FX-10", "FX-20", "FX-30", "FX-40", "FX-50", "FX-60"};

QColor ToColor(history::Rgb c) { return QColor(c.red, c.green, c.blue); }

// "Excel(*.csv)|*.csv||" gives "Excel(*.csv)", which the file dialog reads as label and pattern.
QString DialogFilter(const std::string& filter) {
    return QString::fromStdString(filter.substr(0, filter.find('|')));
}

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

CDialogTabHistory::CDialogTabHistory(CLibUSB* pLink, QWidget* parent)
    : QWidget(parent), m_pLink(pLink) {
    setObjectName(QStringLiteral("historyPage"));
    app::SetDialogFace(this);  // the status area's ground is of its colour
    const app::CDialogUnits units(font());

    m_pReceive = new CClickButton(tr("Receive"), this);
    m_pReceive->setObjectName(QStringLiteral("receiveButton"));
    m_pReceive->setDefault(true);
    m_pReceive->setGeometry(units.Rect(108, 22, 116, 19));

    const QRect area = units.Rect(47, 43, 241, 31);
    m_picture = QImage(area.size(), QImage::Format_RGB32);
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

    ClearStatusArea();
    m_pModel->setCurrentIndex(0);

    m_saveDialog = [this](const QString& name, const QString& filter) -> std::optional<QString> {
        // The dialog asks before an existing file is overwritten; no suffix is added.
        const QString path = QFileDialog::getSaveFileName(this, QString(), name, filter);
        if (path.isEmpty()) return std::nullopt;
        return path;
    };
    m_messageBox = [this](const QString& text) {
        QMessageBox::critical(this, QString::fromLatin1(history::kCaptionError), text);
    };

    connect(m_pReceive, &QPushButton::clicked, this, &CDialogTabHistory::OnReceiveClicked);
    connect(m_pGet, &QPushButton::clicked, this, &CDialogTabHistory::OnGetClicked);
    connect(m_pSet, &QPushButton::clicked, this, &CDialogTabHistory::OnSetClicked);
}

int CDialogTabHistory::RevealCount() { return g_revealCount; }

history::ReceiveResult CDialogTabHistory::Receive(history::ReceiveMode mode) {
    return history::Receive(mode, m_pLink, history::ReceiveHost{*this, *this, *this, *this, {}});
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
    if (!RevealTest(m_pReceive)) Receive(history::ReceiveMode::History);
}

void CDialogTabHistory::OnGetClicked() {
    if (!RevealTest(m_pGet)) Receive(history::ReceiveMode::Image);
}

void CDialogTabHistory::OnSetClicked() {
    // Nothing is reported: the splicer does not answer this write.
    if (m_pLink != nullptr) history::WriteModelCode(*m_pLink, m_pModel->currentIndex());
}

void CDialogTabHistory::ClearStatusArea() {
    DrawStatusRect(0, 0, m_picture.width(), m_picture.height(), 0, history::kLightGrey, history::kLightGrey, false);
}

void CDialogTabHistory::DrawStatusRect(int x, int y, int width, int height, int penWidth, history::Rgb pen,
                                       history::Rgb fill, bool present) {
    {
        QPainter painter(&m_picture);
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
        QPainter painter(&m_picture);
        QFont face = font();
        face.setStyleStrategy(QFont::NoAntialias);  // plain pixels of the text colour
        painter.setFont(face);
        const QFontMetrics metrics(face);
        const QString line = QString::fromStdString(text);
        painter.fillRect(QRect(kTextX, y, metrics.horizontalAdvance(line), metrics.height()), ToColor(backColour));
        painter.setPen(ToColor(textColour));
        painter.drawText(kTextX, y + metrics.ascent(), line);
    }
    if (present) PresentStatusArea();
}

void CDialogTabHistory::PresentStatusArea() {
    // At once, not at the next paint: a download keeps the window thread until it ends.
    m_pStatusArea->repaint();
}

void CDialogTabHistory::ShowError(const std::string& text) { m_messageBox(QString::fromStdString(text)); }

std::optional<history::SaveTarget> CDialogTabHistory::AskSavePath(const std::string& defaultName,
                                                                    const std::string& filter) {
    const std::optional<QString> chosen = m_saveDialog(FromPath(defaultName), DialogFilter(filter));
    if (!chosen) return std::nullopt;
    // The dialog asked before an existing file is overwritten: the name is the user's choice.
    return history::SaveTarget{ToPath(*chosen), history::SaveKind::Chosen};
}

void CDialogTabHistory::SetReceiveEnabled(bool enabled) {
    m_pReceive->setEnabled(enabled);
    repaint();
}

std::string CDialogTabHistory::ImageNumberText() { return m_pImageId->text().toStdString(); }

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

std::tm CDialogTabHistory::LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace tessaly
