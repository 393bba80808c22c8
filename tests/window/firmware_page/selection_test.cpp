// How files reach the Firmware page: clicks on the drop area (the button included) open the file
// dialog, drops of local files, and the folder remembered for the next dialog.
#include <gtest/gtest.h>

#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>

#include <memory>
#include <vector>

#include "window/shell/profile_app.h"
#include "window/firmware_page/tab_firmware.h"
#include "virtual_usb.h"

namespace tessaly {
namespace {

using tessaly::testing::VirtualUsb;

// Records what reaches SubmitFiles instead of uploading it.
class RecordingPage : public CDialogTabFirmware {
public:
    using CDialogTabFirmware::CDialogTabFirmware;
    void SubmitFiles(const QStringList& paths) override { submissions.push_back(paths); }
    std::vector<QStringList> submissions;
};

// Answers the file dialog as a user would, and remembers where it was asked to start.
class FakeChooser : public IFileChooser {
public:
    QStringList ChooseFiles(QWidget*, const QString& startFolder) override {
        startFolders.append(startFolder);
        return answer;
    }
    QStringList answer;
    QStringList startFolders;
};

QString StoredFolder() {
    return app::CProfileApp::Instance()->GetProfileString(QStringLiteral("Config"), QStringLiteral("PATH_FIRMWARE"));
}
void StoreFolder(const QString& folder) {
    ASSERT_TRUE(app::CProfileApp::Instance()->WriteProfileString(QStringLiteral("Config"), QStringLiteral("PATH_FIRMWARE"), folder));
}

std::unique_ptr<QMimeData> Urls(const QList<QUrl>& urls) {
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

// Drags `data` over the drop area and lets it go, as the desktop shell does. Returns whether the
// area accepted the drag when it entered.
bool DragAndDrop(CDragList* area, const QMimeData* data) {
    const QPoint at = area->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &enter);
    const bool accepted = enter.isAccepted();
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(area, &drop);
    return accepted;
}

class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        StoreFolder(QString());
        m_page = std::make_unique<RecordingPage>(&m_link, nullptr);
        m_page->SetFileChooser(&m_chooser);
        m_page->resize(m_page->minimumSizeHint());
        m_page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_page.get()));
    }
    // A left click through the window system, so that it lands on whatever lies on top at `at`.
    void ClickAt(QPoint at) {
        QTest::mouseClick(m_page->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    }

    CLibUSB m_link{VirtualUsb()};
    FakeChooser m_chooser;
    std::unique_ptr<RecordingPage> m_page;
};

TEST_F(SelectionTest, DropOfLocalFilesSubmitsThemInTheOrderOfTheDrop) {
    const QStringList paths = {QStringLiteral("/fw/R8V2"), QStringLiteral("/fw/a b/MLO"), QStringLiteral("/other/R8V1")};
    auto data = Urls({QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1]), QUrl::fromLocalFile(paths[2])});
    EXPECT_TRUE(DragAndDrop(m_page->DropArea(), data.get()));
    ASSERT_EQ(m_page->submissions.size(), 1u);
    EXPECT_EQ(m_page->submissions[0], paths);
    EXPECT_EQ(m_page->DropArea()->DropList(), paths);
    EXPECT_TRUE(m_chooser.startFolders.isEmpty()) << "a drop opened the file dialog";
    EXPECT_EQ(StoredFolder(), QString()) << "a drop is not a choice in the dialog";
}

TEST_F(SelectionTest, DropsThatAreNotAllLocalFilesAreRefused) {
    struct Case {
        const char* name;
        QList<QUrl> urls;
    };
    const std::vector<Case> cases = {
        {"a web link", {QUrl(QStringLiteral("https://example.com/MLO"))}},
        {"a local file and a web link",
         {QUrl::fromLocalFile(QStringLiteral("/fw/MLO")), QUrl(QStringLiteral("https://example.com/R8V1"))}},
        {"no links at all", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto data = Urls(c.urls);
        if (c.urls.isEmpty()) data->setText(QStringLiteral("/fw/MLO"));
        EXPECT_FALSE(DragAndDrop(m_page->DropArea(), data.get()));
    }
    EXPECT_TRUE(m_page->submissions.empty());
}

// The drop area lies over the button and the text: a click on any of them opens the dialog.
TEST_F(SelectionTest, ClickAnywhereOnTheDropAreaOpensTheFileDialog) {
    auto* button = m_page->findChild<QPushButton*>(QStringLiteral("selectButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Select File(s) ..."));
    const QRect area = m_page->DropArea()->geometry();
    ASSERT_TRUE(area.contains(button->geometry())) << "the button sticks out of the drop area";
    const QPoint points[] = {button->geometry().center(), area.topLeft() + QPoint(2, 2), area.bottomRight() - QPoint(2, 2)};
    for (const QPoint at : points) {
        SCOPED_TRACE(::testing::Message() << "click at " << at.x() << "," << at.y());
        const qsizetype before = m_chooser.startFolders.size();
        ClickAt(at);
        EXPECT_EQ(m_chooser.startFolders.size(), before + 1);
    }
    EXPECT_TRUE(m_page->submissions.empty()) << "a cancelled dialog submitted files";
    // Outside the area nothing opens.
    const qsizetype before = m_chooser.startFolders.size();
    ClickAt(area.bottomLeft() + QPoint(-5, 10));
    EXPECT_EQ(m_chooser.startFolders.size(), before);
}

TEST_F(SelectionTest, ChosenFilesAreSubmittedAndTheirFolderRemembered) {
    struct Case {
        const char* name;
        QStringList chosen;  // empty: the user cancels
        QString stored;
    };
    const std::vector<Case> cases = {
        {"one file", {QStringLiteral("/data/fw/MLO")}, QStringLiteral("/data/fw/")},
        {"several files: their own folder, not its parent",
         {QStringLiteral("/data/set 2/MLO"), QStringLiteral("/data/set 2/R8V1")}, QStringLiteral("/data/set 2/")},
        {"a file at the root", {QStringLiteral("/R8V4")}, QStringLiteral("/")},
        {"cancelled: the folder stays", {}, QStringLiteral("/")},
    };
    QString previous;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_page->submissions.clear();
        m_chooser.answer = c.chosen;
        ClickAt(m_page->DropArea()->geometry().center());
        ASSERT_FALSE(m_chooser.startFolders.isEmpty());
        EXPECT_EQ(m_chooser.startFolders.last(), previous) << "the dialog did not start in the remembered folder";
        if (c.chosen.isEmpty()) {
            EXPECT_TRUE(m_page->submissions.empty());
        } else {
            ASSERT_EQ(m_page->submissions.size(), 1u);
            EXPECT_EQ(m_page->submissions[0], c.chosen);
        }
        EXPECT_EQ(StoredFolder(), c.stored);
        previous = c.stored;
    }
}

// The drop frame's field and the idle progress image are of the page's own colour: neither may
// stand out as a block of another grey.
TEST_F(SelectionTest, DropFrameAndIdleImageBlendWithThePage) {
    const QImage shot = m_page->grab().toImage();
    const QRgb face = qRgb(240, 240, 240);
    const QRect frame = m_page->findChild<QWidget*>(QStringLiteral("dropFrame"))->geometry();
    struct Probe {
        const char* what;
        QPoint at;
    };
    const Probe probes[] = {
        {"page, left of the frame", QPoint(frame.left() - 10, frame.center().y())},
        {"inside the frame's field", frame.topLeft() + QPoint(20, 20)},
        {"page, left of the image", QPoint(CDialogTabFirmware::kImageLeft - 10, CDialogTabFirmware::kImageTop + 50)},
        {"the idle image", QPoint(CDialogTabFirmware::kImageLeft + 200, CDialogTabFirmware::kImageTop + 100)},
    };
    for (const Probe& p : probes) EXPECT_EQ(shot.pixel(p.at), face) << p.what;
}

}  // namespace
}  // namespace tessaly
