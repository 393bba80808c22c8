// The window without a mouse: what each key sequence reaches, as a table walked in order from the
// window's opening; the keys never clash; and every control has a role and a name for assistive
// technology.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include <functional>
#include <map>
#include <vector>

#include "window/app/status_bar.h"
#include "window/app/tab_control.h"
#include "window/firmware_page/drag_list.h"
#include "window/firmware_page/tab_firmware.h"
#include "window/history_page/tab_history.h"
#include "window/shell/job_voice.h"
#include "window_fixture.h"

namespace tessaly::app {
namespace {

// Ctrl+Alt+Shift together: with Space on Receive, the steps expect a reveal click and no download.
constexpr Qt::KeyboardModifiers kGesture = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;

// Counts each request and returns no files, so no dialog opens and the steps can tell which keys
// reached the file dialog.
class CountingChooser : public IFileChooser {
public:
    QStringList ChooseFiles(QWidget*, const QString&) override {
        ++asked;
        return {};
    }
    int asked = 0;
};

class KeyboardTest : public WindowFixture {
protected:
    // Activates the window so key presses reach its shortcuts. The wait is an expectation, not an
    // assertion, so the test goes on and reports any later failures too.
    CTessalyDlg& OpenActive() {
        CTessalyDlg& dlg = Open();
        dlg.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
        return dlg;
    }
    template <class T>
    static T* Find(QWidget* in, const char* name) {
        T* w = in->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
};

// The steps depend on one another. The chooser count rises to 1, 2 and 3 and must stay at 3 when
// Alt+S is pressed on the History page. Focus left by one step is the starting point for the next
// step that sets none.
TEST_F(KeyboardTest, EachKeySequenceReachesItsAction) {
    CTessalyDlg& dlg = OpenActive();
    CountingChooser chooser;
    dlg.FirmwarePage()->SetFileChooser(&chooser);
    CDialogTabHistory* history = dlg.HistoryPage();
    QWidget* tabBar = dlg.TabCtrl()->TabBar();
    auto* receive = Find<CClickButton>(history, "receiveButton");
    auto* get = Find<CClickButton>(history, "getButton");
    auto* set = Find<QPushButton>(history, "setButton");
    auto* imageId = Find<QLineEdit>(history, "imageId");
    auto* model = Find<QComboBox>(history, "modelCombo");
    // Each spy counts clicked signals, so a key that activates a button is seen even when nothing
    // else changes.
    QSignalSpy received(receive, &QPushButton::clicked), got(get, &QPushButton::clicked), written(set, &QPushButton::clicked);
    int revealsBefore = 0;

    struct Step {
        const char* keys;
        std::function<void()> before;  // where the focus is put first, when it matters
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::function<bool()> reached;
    };
    // focus builds a step's before action, and focused builds its reached check, both bound to one
    // widget.
    const auto focus = [](QWidget* w) { return [w] { w->setFocus(Qt::TabFocusReason); }; };
    const auto focused = [](QWidget* w) { return [w] { return QApplication::focusWidget() == w; }; };
    const std::vector<Step> steps = {
        {"Tab from the tabs: the drop area", focus(tabBar), Qt::Key_Tab, {}, focused(dlg.FirmwarePage()->DropArea())},
        {"Enter on the drop area: the file dialog", {}, Qt::Key_Return, {}, [&] { return chooser.asked == 1; }},
        {"Space on the drop area: the file dialog", {}, Qt::Key_Space, {}, [&] { return chooser.asked == 2; }},
        {"Alt+S from the tabs: Select File(s) ...", focus(tabBar), Qt::Key_S, Qt::AltModifier,
         [&] { return chooser.asked == 3; }},
        {"Alt+H: the History page", {}, Qt::Key_H, Qt::AltModifier, [&] { return history->isVisible(); }},
        {"Alt+S on the History page: nothing", {}, Qt::Key_S, Qt::AltModifier, [&] { return chooser.asked == 3; }},
        {"Tab from the tabs: Receive", focus(tabBar), Qt::Key_Tab, {}, focused(receive)},
        {"Space with Ctrl, Alt and Shift on Receive: a reveal click, no download",
         [&] { revealsBefore = CDialogTabHistory::RevealCount(); }, Qt::Key_Space, kGesture,
         [&] {
             // RevealCount is static and keeps counting from earlier clicks, so the check compares
             // it with the value captured in the step's before action, not with a fixed number.
             return CDialogTabHistory::RevealCount() == revealsBefore + 1 && get->isVisible() && imageId->isVisible() &&
                    !history->IsReceiveRunning();
         }},
        {"Tab from Receive: Image ID", focus(receive), Qt::Key_Tab, {}, focused(imageId)},
        {"Tab from Image ID: Get", {}, Qt::Key_Tab, {}, focused(get)},
        {"Alt+I: Image ID", focus(receive), Qt::Key_I, Qt::AltModifier, focused(imageId)},
        {"Alt+G: Get", {}, Qt::Key_G, Qt::AltModifier, [&] { return got.count() == 1; }},
        {"Alt+R: Receive, not a reveal", [&] { revealsBefore = CDialogTabHistory::RevealCount(); }, Qt::Key_R,
         Qt::AltModifier, [&] { return received.count() == 1 && CDialogTabHistory::RevealCount() == revealsBefore; }},
        {"Alt+F: the Firmware page", {}, Qt::Key_F, Qt::AltModifier, [&] { return dlg.FirmwarePage()->isVisible(); }},
        {"Alt+H again: the History page", {}, Qt::Key_H, Qt::AltModifier, [&] { return history->isVisible(); }},
    };
    // Each step runs its before action, presses the keys at whatever has focus, and waits up to 2
    // s for its check.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.keys);
        if (step.before) step.before();
        // keyClick needs a widget, so the dialog receives the keys when nothing has focus.
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &dlg;
        QTest::keyClick(target, step.key, step.modifiers);
        EXPECT_TRUE(QTest::qWaitFor(step.reached, 2000));
    }

    // The model code's controls appear at the tenth reveal click, whichever way it was made.
    for (int i = 0; i < 10 && !model->isVisible(); ++i) QTest::keyClick(receive, Qt::Key_Space, kGesture);
    // The loop above stops as soon as the controls appear, after at most ten clicks; reveal clicks
    // made in the steps above count toward the ten.
    ASSERT_TRUE(model->isVisible());
    // Alt+M moves focus to the model combo, Tab then goes to Set, and Alt+T clicks Set.
    QTest::keyClick(receive, Qt::Key_M, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), model) << "Alt+M";
    QTest::keyClick(model, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), set) << "Tab from the model code";
    QTest::keyClick(set, Qt::Key_T, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return written.count() == 1; }, 2000)) << "Alt+T";
}

// A key that two controls of the window answer would reach only one of them, or neither.
TEST_F(KeyboardTest, NoTwoControlsShareAKey) {
    CTessalyDlg& dlg = Open();
    dlg.HistoryPage();
    // Key sequences are mapped by their text to the control that answers them; a failed emplace
    // means the key is already taken and reports both owners.
    std::map<QString, QString> owners;
    const auto add = [&](const QKeySequence& keys, const QString& owner) {
        // Controls with no key are skipped, so they never count as clashing.
        if (keys.isEmpty()) return;
        const auto [it, fresh] = owners.emplace(keys.toString(), owner);
        EXPECT_TRUE(fresh) << keys.toString().toStdString() << ": " << owner.toStdString() << " and "
                           << it->second.toStdString();
    };
    // Both button mnemonics and QShortcut objects are collected; a shortcut is named as its own
    // name plus '@' plus its parent's name.
    for (auto* button : dlg.findChildren<QAbstractButton*>()) add(button->shortcut(), button->objectName());
    for (auto* shortcut : dlg.findChildren<QShortcut*>()) {
        add(shortcut->key(), shortcut->objectName() + QLatin1Char('@') + shortcut->parent()->objectName());
    }
    // At least 8 distinct keys must be found.
    EXPECT_GE(owners.size(), 8u) << "the window's keys: the two pages, and six controls";
}

// What assistive technology finds: each control has a role and a name, whether shown now or
// revealed later.
TEST_F(KeyboardTest, EveryControlHasARoleAndAName) {
    CTessalyDlg& dlg = Open();
    dlg.HistoryPage();
    int controls = 0;
    // findChildren also returns hidden widgets, so controls not yet revealed are checked as well.
    for (QWidget* w : dlg.findChildren<QWidget*>()) {
        // Only these widget types count as controls; layout containers and other plain widgets are
        // passed over.
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QComboBox*>(w) || qobject_cast<QTabBar*>(w) ||
                             qobject_cast<QGroupBox*>(w) || qobject_cast<CStatusArea*>(w) ||
                             qobject_cast<CDragList*>(w) || qobject_cast<QLabel*>(w);
        if (!control) continue;
        ++controls;
        // The assertion stops the test on a null interface, before role() or text() would be
        // called on it.
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(w);
        ASSERT_NE(access, nullptr) << w->objectName().toStdString();
        EXPECT_NE(access->role(), QAccessible::NoRole) << w->objectName().toStdString();
        EXPECT_FALSE(access->text(QAccessible::Name).isEmpty()) << w->objectName().toStdString();
    }
    // Fewer than 15 controls would mean the search missed part of the window.
    EXPECT_GE(controls, 15);
    // The status areas are progress bars, the drop area a button; the connection is read from
    // the status bar's text.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dlg.FirmwarePage()->findChild<CStatusArea*>())->role(),
              QAccessible::ProgressBar);
    // The History page's status area must report the progress bar role, as the Firmware page's
    // does.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dlg.HistoryPage()->findChild<CStatusArea*>())->role(),
              QAccessible::ProgressBar);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dlg.FirmwarePage()->DropArea())->role(), QAccessible::Button);
    // The connection state is read from the label named statusText; its accessible name must equal
    // the text a newly opened window shows.
    auto* text = dlg.StatusBar()->findChild<QLabel*>(QStringLiteral("statusText"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(text)->text(QAccessible::Name), QStringLiteral("Not connected."));
}

}  // namespace
}  // namespace tessaly::app
