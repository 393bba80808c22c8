// Layouts that hold in every language: the window opened with each translation loaded, both
// pages shown with every control the service gesture reveals, and each visible text checked
// against the room its control gives it; no two controls of a page overlap, none reaches past
// its parent; the status areas' texts fit their pictures. English keeps the layout it was drawn
// with. Run at scale 1, and again at scale 2 (QT_SCALE_FACTOR).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTranslator>

#include <memory>
#include <string>

#include "firmware/firmware_texts.h"
#include "firmware/upload_picture.h"
#include "history/history_texts.h"
#include "history/receive_picture.h"
#include "link/device_identity.h"
#include "window/app/status_bar.h"
#include "window/app/tab_control.h"
#include "window/app/tessaly_dlg.h"
#include "window/firmware_page/drag_list.h"
#include "window/firmware_page/tab_firmware.h"
#include "window/history_page/tab_history.h"
#include "window/shell/core_words.h"
#include "window/shell/dialog_units.h"
#include "window/shell/job_voice.h"
#include "window/translations/translations.h"
#include "virtual_usb.h"
#include "vsplicer/vsplicer.h"

namespace tessaly::app {
namespace {

// Names a control for failure messages by its object name and, for a button or label, its quoted
// text; any other widget gets empty quotes.
std::string Describe(const QWidget* w) {
    const auto* button = qobject_cast<const QAbstractButton*>(w);
    const auto* label = qobject_cast<const QLabel*>(w);
    QString text = button ? button->text() : label ? label->text() : QString();
    return (w->objectName() + QStringLiteral(" \"") + text + QStringLiteral("\"")).toStdString();
}

// The room a control's text needs beyond the text: a button's frame and margins.
constexpr int kButtonPadding = 6;
// Room a group box's title and a combo box's items need beyond their text, counted on the same
// footing as the button padding above.
constexpr int kGroupTitlePadding = 12;
constexpr int kComboArrow = 20;

// Checks only the first type that matches, so each control is measured once. For example, a button
// 80 pixels wide whose text is 75 pixels wide fails, because 75 + 6 = 81 exceeds 80. Empty labels
// and controls of other types are not checked at all.
void ExpectTextFits(QWidget* w) {
    const QFontMetrics metrics = w->fontMetrics();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        EXPECT_LE(metrics.horizontalAdvance(button->text()) + kButtonPadding, button->width()) << Describe(w);
        EXPECT_LE(metrics.height(), button->height()) << Describe(w);
    } else if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
        // A wrapping label never runs out of width, so the check is whether the height its text
        // needs at the current width fits the height it has.
        if (label->wordWrap()) {
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << Describe(w);
        } else {
            EXPECT_LE(metrics.horizontalAdvance(label->text()), label->width()) << Describe(w);
            EXPECT_LE(metrics.height(), label->height()) << Describe(w);
        }
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        // Only the title's width is checked for a group box; its frame and contents are left to
        // the page checks.
        EXPECT_LE(metrics.horizontalAdvance(group->title()) + kGroupTitlePadding, group->width()) << Describe(w);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // Every item is measured, not only the current one, since any of them may be chosen and
        // shown.
        for (int i = 0; i < combo->count(); ++i) {
            EXPECT_LE(metrics.horizontalAdvance(combo->itemText(i)) + kComboArrow, combo->width()) << Describe(w);
        }
    } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
        for (int i = 0; i < tabs->count(); ++i) {
            // Each tab is measured against its own rectangle, not against the bar's width.
            EXPECT_LE(metrics.horizontalAdvance(tabs->tabText(i)) + kButtonPadding, tabs->tabRect(i).width())
                << tabs->tabText(i).toStdString();
        }
    }
}

// The controls that must not overlap one another: what shows a text or takes input. The drop
// area lies over its frame, button and invitation by design, and a group box frames its row.
bool TakesRoom(const QWidget* w) {
    // These are excluded first, because they lie over other controls by design and would otherwise
    // always be reported as overlapping.
    if (qobject_cast<const CDragList*>(w) || qobject_cast<const QGroupBox*>(w)) return false;
    // An empty label shows nothing, so it may share its place with another control.
    if (auto* label = qobject_cast<const QLabel*>(w)) return !label->text().isEmpty();
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
           qobject_cast<const QComboBox*>(w) || qobject_cast<const CStatusArea*>(w);
}

// Looks only at the page's direct children that are visible, so the page must be shown first. Each
// pair of room-taking controls is compared once.
void ExpectPageHolds(QWidget* page) {
    SCOPED_TRACE(page->objectName().toStdString());
    std::vector<QWidget*> shown;
    for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!w->isVisible()) continue;
        // A child's geometry is relative to the page, so the page's own rectangle starts at the
        // origin.
        EXPECT_TRUE(QRect(QPoint(0, 0), page->size()).contains(w->geometry())) << Describe(w) << " reaches past the page";
        ExpectTextFits(w);
        if (TakesRoom(w)) shown.push_back(w);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        for (size_t j = i + 1; j < shown.size(); ++j) {
            // Rectangles that only touch at an edge share no pixel and therefore pass.
            EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                << Describe(shown[i]) << " overlaps " << Describe(shown[j]);
        }
    }
}

// The parameter is a language code; "en" loads no translation, so the window keeps its English
// texts.
class LanguageLayoutTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        // Each test starts from a reset bus with one bus added, before the dialog is built on the
        // virtual USB.
        vsplicer::Bus::Instance().Reset();
        vsplicer::Bus::Instance().AddBus();
        const QString language = QString::fromLatin1(GetParam());
        if (language != QLatin1String("en")) {
            const EmbeddedTranslation* built = FindTranslation(language);
            // A failed assertion here ends the test before the dialog is built, so nothing is
            // measured without its translation.
            ASSERT_NE(built, nullptr);
            ASSERT_TRUE(m_translator.load(built->data, built->size));
            ASSERT_TRUE(QCoreApplication::installTranslator(&m_translator));
            // Recorded so that TearDown removes only a translator that was actually installed.
            m_installed = true;
        }
        m_dlg = std::make_unique<CTessalyDlg>(tessaly::testing::VirtualUsb());
        m_dlg->show();
        // Waiting for exposure makes visibility and geometry those of a shown window, which
        // ExpectPageHolds depends on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_dlg.get()));
    }
    void TearDown() override {
        // The dialog goes first, while its translation and bus still exist.
        m_dlg.reset();
        if (m_installed) QCoreApplication::removeTranslator(&m_translator);
        vsplicer::Bus::Instance().Reset();
    }

    QTranslator m_translator;
    bool m_installed = false;
    std::unique_ptr<CTessalyDlg> m_dlg;
};

TEST_P(LanguageLayoutTest, NothingIsClippedAndNothingOverlaps) {
    CTessalyDlg& dlg = *m_dlg;
    // The tab bar is not a direct child of either page, so it is checked on its own.
    ExpectTextFits(dlg.TabCtrl()->TabBar());
    ExpectPageHolds(dlg.FirmwarePage());

    // The History page with what the service gesture reveals.
    dlg.TabCtrl()->SetCurSel(1);
    CDialogTabHistory* history = dlg.HistoryPage();
    // Shows every direct child, including the ones the service gesture would reveal, so that they
    // are measured and compared as well.
    for (QWidget* w : history->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) w->show();
    ExpectPageHolds(history);

    // The status bar's longest text.
    DeviceIdentity identity;
    // The bytes build an identity that ConnectedStatusText accepts, with the whole serial field
    // filled by a wide letter to get the longest status text.
    identity.bytes[0] = kIdentityMarker;
    identity.bytes[1] = 0x1f;
    for (size_t i = 0; i < kSerialFieldSize; ++i) identity.bytes[2 + i] = 'W';
    identity.bytes[26] = 0xff;
    dlg.StatusBar()->SetText(CoreWords(ConnectedStatusText(identity)));
    // Checks every label in the status bar, nested ones included.
    for (QLabel* label : dlg.StatusBar()->findChildren<QLabel*>()) ExpectTextFits(label);
}

// The pictures draw their texts at fixed places: each text must end inside its picture.
TEST_P(LanguageLayoutTest, ThePicturesTextsFitThem) {
    CTessalyDlg& dlg = *m_dlg;
    QFont statusFont = dlg.HistoryPage()->font();
    statusFont.setStyleStrategy(QFont::NoAntialias);
    // The text gets 20 pixels less than the status area's width; an area 300 pixels wide leaves
    // 280.
    const int statusRoom = dlg.HistoryPage()->findChild<CStatusArea*>()->width() - 20;
    for (const std::string& text : {std::string(history::kTextWaiting), std::string(history::kTextReceivingPrefix) + "100%",
                                    std::string(history::kTextExportNotFound), std::string(history::kTextImageNotFound)}) {
        // Each text is measured as CoreWords gives it, that is, in the language that is currently
        // loaded.
        EXPECT_LE(QFontMetrics(statusFont).horizontalAdvance(CoreWords(text)), statusRoom) << text;
    }
    // Upload texts get the picture's fixed width less 2 pixels.
    const int uploadRoom = CUploadPicture::kWidth - 2;
    for (const char* text : {kTextComplete, kTextInvalidFile, kTextTimeout}) {
        EXPECT_LE(QFontMetrics(dlg.FirmwarePage()->font()).horizontalAdvance(CoreWords(std::string(text))), uploadRoom)
            << text;
    }
}

// In English the controls keep the places the layout gives them in dialog units.
TEST(EnglishLayoutTest, KeepsItsDrawnPlaces) {
    // Runs without a translator and without showing the dialog, so the geometry is the one the
    // layout gives it.
    vsplicer::Bus::Instance().Reset();
    vsplicer::Bus::Instance().AddBus();
    CTessalyDlg dlg(tessaly::testing::VirtualUsb());
    // Converts dialog units to pixels using the page's font, so the expected rectangles follow
    // that font.
    const CDialogUnits units(dlg.FirmwarePage()->font());
    auto* select = dlg.FirmwarePage()->findChild<QPushButton*>(QStringLiteral("selectButton"));
    auto* hint = dlg.FirmwarePage()->findChild<QLabel*>(QStringLiteral("dropHint"));
    ASSERT_NE(select, nullptr);
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(select->geometry(), units.Rect(114, 28, 60, 14));
    EXPECT_EQ(hint->pos(), units.Point(180, 31));
    EXPECT_FALSE(hint->wordWrap());
    CDialogTabHistory* history = dlg.HistoryPage();
    const struct {
        const char* name;
        QRect rect;
    } kPlaces[] = {{"imageIdLabel", units.Rect(111, 86, 29, 8)}, {"imageId", units.Rect(141, 84, 32, 12)},
                   {"getButton", units.Rect(181, 83, 38, 13)},   {"modelCombo", units.Rect(226, 84, 34, 12)},
                   {"setButton", units.Rect(266, 83, 38, 13)},   {"imageGroup", units.Rect(28, 76, 283, 23)}};
    // Each control is found by its object name anywhere under the History page and must sit
    // exactly on its rectangle.
    for (const auto& place : kPlaces) {
        auto* w = history->findChild<QWidget*>(QString::fromLatin1(place.name));
        ASSERT_NE(w, nullptr) << place.name;
        EXPECT_EQ(w->geometry(), place.rect) << place.name;
    }
    // Resets the bus as TearDown does, since this test has no fixture to do it.
    vsplicer::Bus::Instance().Reset();
}

// Each instance is named by its language code, so a failure shows which language broke.
INSTANTIATE_TEST_SUITE_P(Languages, LanguageLayoutTest,
                         ::testing::Values("en", "de", "fr", "es", "pt_BR", "ru", "zh_CN"),
                         [](const ::testing::TestParamInfo<const char*>& param) { return std::string(param.param); });

}  // namespace
}  // namespace tessaly::app
