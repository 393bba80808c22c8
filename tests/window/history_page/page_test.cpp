// The History page driven as a user would: clicks (with the reveal gesture's modifiers on the
// click itself), the save dialog answered through the page's seam, the status area's pixels and
// the saved files, against the in-process virtual splicer.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "window/shell/dialog_units.h"
#include "window/shell/profile_app.h"
#include "scratch_folder.h"
#include "window/history_page/tab_history.h"
#include "virtual_usb.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
// All three modifiers together make the reveal gesture; the reveal test shows that Control and Alt
// alone still give an ordinary click.
constexpr Qt::KeyboardModifiers kGesture = Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty vector, so a
// comparison against it fails instead of throwing.
Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Members are built in declaration order: the splicer first, then the parent widget, then the page
// that needs both, then the scratch folder that the folder reference points into.
class HistoryPage : public ::testing::Test {
protected:
    testing::AttachedSplicer s;
    // The page sits in a parent with the window's layout font, as on the window's tab control.
    std::unique_ptr<QWidget> tab = [] {
        auto w = std::make_unique<QWidget>();
        w->setFont(app::CDialogUnits::LayoutFont());
        w->resize(700, 400);
        return w;
    }();
    // The page is parented to the tab widget and deleted with it, which happens before the splicer
    // member is destroyed because members are torn down in reverse order.
    CDialogTabHistory& page = *new CDialogTabHistory(&s.link, tab.get());
    testing::ScratchFolder scratch{"tessaly-page"};
    const fs::path& folder = scratch.Path();
    // This is what the page's save dialog seam returns; tests that expect no saved file leave it
    // empty.
    std::optional<QString> answer;
    std::vector<QString> dialogs, messages;

    // Both seams only record what the page asks for, so tests can assert exact dialog names,
    // filters and message texts without showing any real window.
    void SetUp() override {
        page.SetSaveDialog([this](const QString& name, const QString& filter) {
            dialogs.push_back(name + " | " + filter);
            return answer;
        });
        page.SetMessageBox([this](const QString& text) { messages.push_back(text); });
        page.resize(600, 300);
        tab->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(tab.get()));
        // Requests made while the page opened and was shown are dropped, so the tests' exact
        // request lists count only what their own clicks send.
        s.splicer->ClearRequests();
    }

    template <class T>
    T* Child(const char* name) {
        // The lookup searches every descendant of the page by object name; a missing child is
        // recorded as a test failure with its name.
        T* w = page.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // A download runs on the page's worker: the click's effects are there once it has ended.
    void Click(const char* button, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(Child<QPushButton>(button), Qt::LeftButton, modifiers);
        page.WaitForReceive();
    }
    QColor Pixel(int x, int y) const { return page.StatusPicture().pixelColor(x, y); }
    // This scans the inclusive rectangle; for example QRect(20, 15, 150, 20) covers x 20..169 and
    // y 15..34. Points outside the picture are skipped, so the rectangle may overrun its edge.
    bool HasPixel(QColor colour, QRect where) const {
        for (int y = where.top(); y <= where.bottom(); ++y)
            for (int x = where.left(); x <= where.right(); ++x)
                if (page.StatusPicture().valid(x, y) && Pixel(x, y) == colour) return true;
        return false;
    }
};

// kGrey is the picture's background, kBar the progress fill and kRed the percentage text.
const QColor kGrey(240, 240, 240), kBar(200, 200, 200), kRed(255, 0, 0);

TEST_F(HistoryPage, ReceiveDownloadsDrawsAndSavesTheCsv) {
    s.splicer->SetHistorySize(1000);
    answer = QString::fromStdString((folder / "h").string());
    Click("receiveButton");

    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].startsWith(QStringLiteral("FS_History_"))) << dialogs[0].toStdString();
    EXPECT_TRUE(dialogs[0].endsWith(QStringLiteral(".csv | Excel(*.csv)"))) << dialogs[0].toStdString();
    EXPECT_TRUE(messages.empty());
    const Bytes history = s.splicer->HistoryFile();
    // The saved CSV is the splicer's history file without its first 8 bytes.
    EXPECT_EQ(ReadFile(folder / "h.csv"), Bytes(history.begin() + 8, history.end()));
    EXPECT_TRUE(Child<QPushButton>("receiveButton")->isEnabled());

    // The full bar ends at x = 520 (at the layout font the area is wider); the percentage is
    // red on light grey.
    const QImage& picture = page.StatusPicture();
    // Width and height are checked first so that the probes below, up to x = 526 and y = 55, lie
    // inside the picture.
    ASSERT_GT(picture.width(), 526);
    ASSERT_GT(picture.height(), 60);
    // Pixels 30 and 516 fall inside the full bar, while 526 lies just past its end.
    EXPECT_EQ(Pixel(30, 55), kBar);
    EXPECT_EQ(Pixel(516, 55), kBar);
    EXPECT_EQ(Pixel(526, 55), kGrey);
    EXPECT_TRUE(HasPixel(kRed, QRect(20, 15, 150, 20)));
    EXPECT_EQ(Pixel(5, 5), kGrey);
    // What is on screen is the picture: a paint after covering shows it again.
    EXPECT_EQ(Child<QWidget>("statusArea")->grab().toImage().convertToFormat(QImage::Format_RGB32), picture);
}

TEST_F(HistoryPage, AFailedRunKeepsItsLastProgress) {
    s.splicer->SetHistorySize(1000);
    s.splicer->Arm({vsplicer::Fault::Kind::NoReply, 3});  // the second data reply never comes
    Click("receiveButton");
    EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("Receive data failed.")});
    EXPECT_TRUE(dialogs.empty());
    // The bar is 252 pixels long: filled up to x = 272, light grey inside the frame after it.
    EXPECT_EQ(Pixel(266, 55), kBar);
    // x = 280 lies past the fill, so a failure leaves the bar where it stopped rather than
    // clearing it or completing it.
    EXPECT_EQ(Pixel(280, 55), kGrey);
    EXPECT_TRUE(HasPixel(kRed, QRect(20, 15, 150, 20)));
    EXPECT_TRUE(Child<QPushButton>("receiveButton")->isEnabled());
}

TEST_F(HistoryPage, RevealClicksShowTheServicePanelStepByStep) {
    // The reveal count is kept for the whole process, so an earlier reveal in the same run would
    // shift every expected count.
    if (CDialogTabHistory::RevealCount() != 0) GTEST_SKIP() << "needs a process of its own (as ctest runs it)";
    s.splicer->SetHistorySize(1000);
    auto visible = [this](std::initializer_list<const char*> names) {
        std::string shown;
        for (const char* n : names) shown += Child<QWidget>(n)->isVisible() ? "1" : "0";
        return shown;
    };
    const auto imageGet = {"imageGroup", "imageIdLabel", "imageId", "getButton"};
    const auto modelCode = {"modelCombo", "setButton"};
    EXPECT_EQ(visible(imageGet), "0000");

    Click("receiveButton", Qt::ControlModifier | Qt::AltModifier);  // two keys: an ordinary click
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(CDialogTabHistory::RevealCount(), 0);
    s.splicer->ClearRequests();

    Click("receiveButton", kGesture);
    EXPECT_EQ(CDialogTabHistory::RevealCount(), 1);
    EXPECT_EQ(visible(imageGet), "1111");
    EXPECT_EQ(visible(modelCode), "00");
    // Clicks alternate, with odd numbers on Receive and even numbers on Get; the model code
    // controls stay hidden through the ninth click and appear on the tenth.
    for (int click = 2; click <= 9; ++click) {
        Click(click % 2 ? "receiveButton" : "getButton", kGesture);
        EXPECT_EQ(visible(modelCode), "00") << "click " << click;
    }
    Click("getButton", kGesture);
    EXPECT_EQ(CDialogTabHistory::RevealCount(), 10);
    EXPECT_EQ(visible(modelCode), "11");
    Click("receiveButton", kGesture);
    EXPECT_EQ(visible(imageGet), "1111");
    EXPECT_EQ(visible(modelCode), "11");
    // Requests were cleared after the ordinary click, so an empty list means none of the gesture
    // clicks sent anything.
    EXPECT_TRUE(s.splicer->Requests().empty()) << "reveal clicks download nothing";
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(messages.empty());
}

TEST_F(HistoryPage, GetSavesTheImageAndRemembersItsFolder) {
    s.splicer->SetImageSize(5, 2);
    page.findChild<QLineEdit*>(QStringLiteral("imageId"))->setText(QStringLiteral("42"));
    answer = QString::fromStdString((folder / "pic").string());
    // Receive is called directly here and returns its outcome without needing a button click.
    ASSERT_TRUE(page.Receive(history::ReceiveMode::Image).outcome == history::ReceiveOutcome::Saved);
    const Bytes file = ReadFile(folder / "pic.bmp");
    // The size works out as a 54-byte header plus two rows of 16 bytes each, because 5 pixels of 3
    // bytes make 15 bytes, padded to a multiple of 4.
    EXPECT_EQ(file.size(), 54u + 16 * 2);
    EXPECT_EQ(app::CProfileApp::Instance()->GetProfileString(QStringLiteral("Config"), QStringLiteral("PATH_SAVEIMG")),
              QString::fromStdString(folder.string() + "/"));
    page.Receive(history::ReceiveMode::Image);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_TRUE(dialogs[1].startsWith(QString::fromStdString(folder.string() + "/"))) << dialogs[1].toStdString();
    EXPECT_TRUE(dialogs[1].endsWith(QStringLiteral(".bmp | Bitmap(*.bmp)")));
}

TEST_F(HistoryPage, SetWritesTheSelectedModelCodeOnceAndNothingWithoutASplicer) {
    page.findChild<QComboBox*>(QStringLiteral("modelCombo"))->setCurrentIndex(3);
    // Exactly one request is expected, and the selected index 3 appears as its seventh byte.
    Click("setButton");
    EXPECT_EQ(s.splicer->Requests(), std::vector<Bytes>{Bytes({0xFE, 0xEF, 0x01, 0x02, 0x00, 0x05, 0x03, 0x05})});
    EXPECT_EQ(page.findChild<QComboBox*>(QStringLiteral("modelCombo"))->count(), 6);

    s.splicer->ClearRequests();
    // With the device closed, neither Set nor Receive sends a request, shows a message or opens a
    // dialog.
    s.link.CloseDevice();
    Click("setButton");
    Click("receiveButton");
    EXPECT_TRUE(s.splicer->Requests().empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(dialogs.empty());
}

}  // namespace
}  // namespace tessaly

namespace tessaly {
namespace {

// In a dialog, Enter goes to the default button ("Receive") unless the focused control takes
// it: in "Image ID:" it asks for the image typed there.
TEST(HistoryPageKeys, EnterInImageIdGetsThatImage) {
    testing::AttachedSplicer s;
    s.splicer->SetImageSize(2, 2);
    testing::ScratchFolder scratch{"tessaly-page-keys"};
    // The page sits inside a real QDialog so that the dialog's own Enter handling, which goes to
    // the default button, is in play.
    QDialog dialog;
    dialog.setFont(app::CDialogUnits::LayoutFont());
    auto* page = new CDialogTabHistory(&s.link, &dialog);
    std::vector<QString> dialogs;
    page->SetSaveDialog([&](const QString& name, const QString& filter) {
        dialogs.push_back(name + " | " + filter);
        return std::optional<QString>(QString::fromStdString((scratch.Path() / "pic").string()));
    });
    // Any message box here means the image request failed, so it fails the test.
    page->SetMessageBox([](const QString& text) { ADD_FAILURE() << text.toStdString(); });
    dialog.resize(700, 400);
    page->resize(650, 300);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    s.splicer->ClearRequests();

    auto* imageId = page->findChild<QLineEdit*>(QStringLiteral("imageId"));
    ASSERT_NE(imageId, nullptr);
    imageId->setText(QStringLiteral("7"));
    QTest::keyClick(imageId, Qt::Key_Return);
    // Return starts the download on the worker, so the test waits for it before checking its
    // effects.
    page->WaitForReceive();

    ASSERT_FALSE(s.splicer->Requests().empty());
    const Bytes header = s.splicer->Requests().front();
    ASSERT_GE(header.size(), 12u);
    // Only the first 12 bytes of the first request are compared; the typed ID 7 appears at indexes
    // 3 and 8.
    EXPECT_EQ(Bytes(header.begin(), header.begin() + 12), (Bytes{0xFE, 0xEF, 3, 7, 0, 0, 0, 5, 7, 0, 0, 0}))
        << "the header request for image 7";
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_TRUE(dialogs[0].endsWith(QStringLiteral(".bmp | Bitmap(*.bmp)"))) << dialogs[0].toStdString();
    EXPECT_TRUE(fs::exists(scratch.Path() / "pic.bmp"));
    // If the dialog is still visible, the line edit consumed Enter instead of the dialog accepting
    // through its default button.
    EXPECT_TRUE(dialog.isVisible()) << "Enter did not close the dialog";
}

}  // namespace
}  // namespace tessaly
