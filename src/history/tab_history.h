// CDialogTabHistory: the History page of the main window's tab control. "Receive" downloads the
// splicer's history as CSV; a service panel, revealed by clicks with Ctrl, Alt and Shift held,
// fetches one splice image as BMP ("Get") and writes the model code ("Set"). The downloads are
// the Qt-free receive procedure; this page gives it its status area (an off-screen picture
// shown at once on every present, since a run holds the window thread), its message boxes, its
// save dialog and its settings.
#pragma once

#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <optional>

#include "lib_usb.h"
#include "receive.h"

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

// The status area on screen: shows the page's off-screen picture and nothing of its own.
class CStatusAreaView : public QWidget {
    Q_OBJECT
public:
    CStatusAreaView(const QImage& picture, QWidget* parent) : QWidget(parent), m_picture(picture) {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage& m_picture;
};

class CDialogTabHistory : public QWidget,
                          public history::StatusArea,
                          public history::ReceiveUi,
                          public history::SettingsStore,
                          public history::Clock {
    Q_OBJECT
public:
    // `pLink` is the main window's link; it outlives the page.
    CDialogTabHistory(CLibUSB* pLink, QWidget* parent);

    // One download, on the calling (window) thread.
    history::ReceiveResult Receive(history::ReceiveMode mode);

    // The save dialog and the message box, replaceable so that a test can answer them.
    using SaveDialog = std::function<std::optional<QString>(const QString& defaultName, const QString& filter)>;
    using MessageBox = std::function<void(const QString& text)>;
    void SetSaveDialog(SaveDialog dialog) { m_saveDialog = std::move(dialog); }
    void SetMessageBox(MessageBox box) { m_messageBox = std::move(box); }

    // Reveal clicks so far in this program; never reset.
    static int RevealCount();
    const QImage& StatusPicture() const { return m_picture; }

    // Status area.
    void ClearStatusArea() override;
    void DrawStatusRect(int x, int y, int width, int height, int penWidth, history::Rgb pen, history::Rgb fill,
                        bool present) override;
    void DrawStatusText(int y, const std::string& text, history::Rgb textColour, history::Rgb backColour,
                        bool present) override;
    void PresentStatusArea() override;

    // What the procedure asks of the page.
    void ShowError(const std::string& text) override;
    std::optional<history::SaveTarget> AskSavePath(const std::string& defaultName, const std::string& filter) override;
    void SetReceiveEnabled(bool enabled) override;
    std::string ImageNumberText() override;
    std::string GetProfileString(const std::string& section, const std::string& key) override;
    bool WriteProfileString(const std::string& section, const std::string& key, const std::string& value) override;
    std::tm LocalNow() override;

private:
    void OnReceiveClicked();
    void OnGetClicked();
    void OnSetClicked();
    // True when the click was a reveal click (and has been counted and acted on).
    bool RevealTest(const CClickButton* button);

    CLibUSB* m_pLink;
    QImage m_picture;  // the off-screen status area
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
