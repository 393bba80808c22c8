// Uploads started from the Firmware page to the in-process virtual splicer: what the splicer
// receives, what the page shows where its progress image stands, drops and closing during a run.
#include <gtest/gtest.h>

#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "drop_files.h"
#include "firmware/firmware_package.h"
#include "firmware/firmware_texts.h"
#include "platform/folder_lock.h"
#include "window/firmware_page/tab_firmware.h"
#include "virtual_usb.h"
#include "zip_builder.h"

namespace tessaly {
namespace {

using namespace std::chrono_literals;

constexpr QRgb kPaper = 0xFFF0F0F0;  // 240, 240, 240
constexpr QRgb kGrey = 0xFFCCCCCC;   // 204, 204, 204

bool IsRed(QRgb c) { return qRed(c) > 200 && qGreen(c) < 100 && qBlue(c) < 100; }
bool IsDark(QRgb c) { return qRed(c) < 200 && qRed(c) == qGreen(c) && qGreen(c) == qBlue(c); }

// Pixels of `shot` in the band of the image's rows [top, top + 20) that satisfy `test`.
template <typename Test>
int CountInRow(const QImage& shot, int imageTop, Test test) {
    int n = 0;
    for (int y = imageTop; y < imageTop + 20; ++y) {
        for (int x = 2; x < 150; ++x) n += test(shot.pixel(CDialogTabFirmware::kImageLeft + x, CDialogTabFirmware::kImageTop + y)) ? 1 : 0;
    }
    return n;
}

QRgb PageAt(const QImage& shot, int x, int y) {
    return shot.pixel(CDialogTabFirmware::kImageLeft + x, CDialogTabFirmware::kImageTop + y);
}

bool Drop(CDialogTabFirmware& page, const QStringList& paths) { return testing::DropFiles(page.DropArea(), paths); }

QMessageBox* OpenBox() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box != nullptr && box->isVisible()) return box;
    }
    return nullptr;
}

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Answers every message box the page opens while it lives, keeping the texts.
struct BoxAnswerer {
    QStringList shown;
    QTimer timer;
    BoxAnswerer() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (QMessageBox* box = OpenBox()) {
                shown << box->text();
                box->accept();
            }
        });
        timer.start(20);
    }
};

class PageUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_files.isValid());
        // The page lies on a stand-in for the tab control, as in the window: disabling the one
        // disables the other.
        m_page = std::make_unique<CDialogTabFirmware>(&m_splicer.link, &m_tab);
        m_page->SetTabCtrl(&m_tab);
        m_tab.resize(m_page->minimumSizeHint());
        m_page->resize(m_page->minimumSizeHint());
        m_tab.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_tab));
    }
    void TearDown() override {
        if (QMessageBox* box = OpenBox()) box->accept();
        m_page.reset();
    }
    QString File(const QString& name, const std::string& content) {
        const QString path = m_files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content.data(), static_cast<qint64>(content.size()));
        return path;
    }
    // Until the worker has ended and its last frame and the tab control's switch have arrived.
    void WaitForEnd() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m_page->IsUploadRunning(); }, 30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_tab.isEnabled(); }));
        QCoreApplication::processEvents();
    }

    testing::AttachedSplicer m_splicer;
    QTemporaryDir m_files;
    QWidget m_tab;
    std::unique_ptr<CDialogTabFirmware> m_page;
};

TEST_F(PageUploadTest, DroppedFilesAreSentInOrderAndTheProgressShownOnThePage) {
    const std::string r8v1 = test::PatternBytes(1000, 3), mlo = test::PatternBytes(1500, 4);
    ASSERT_TRUE(Drop(*m_page, {File("R8V1", r8v1), File("a.txt", "not firmware"), File("MLO", mlo)}));
    WaitForEnd();

    const auto received = m_splicer.splicer->ReceivedFiles();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].kind, 0xAC);
    EXPECT_EQ(received[0].data, Bytes(r8v1));
    EXPECT_TRUE(received[0].complete);
    EXPECT_EQ(received[1].kind, 0xAB);
    EXPECT_EQ(received[1].data, Bytes(mlo));
    EXPECT_TRUE(received[1].complete);

    // The page as it is on screen: rows at y = 2 and 32 of the image, each a name and a full
    // bar; "Complete." in red at y = 62; the rest of the image plain.
    const QImage shot = m_page->grab().toImage();
    for (const int row : {2, 32}) {
        SCOPED_TRACE(::testing::Message() << "row at y = " << row);
        EXPECT_EQ(PageAt(shot, 152, row), kGrey) << "box corner";
        EXPECT_EQ(PageAt(shot, 300, row + 10), kGrey) << "bar not filled to its end";
        EXPECT_EQ(PageAt(shot, 492, row + 19), kGrey);
        EXPECT_EQ(PageAt(shot, 493, row + 10), kPaper) << "the box reaches past x = 492";
        EXPECT_GT(CountInRow(shot, row, IsDark), 10) << "no file name";
        EXPECT_EQ(CountInRow(shot, row, IsRed), 0);
    }
    EXPECT_GT(CountInRow(shot, 62, IsRed), 20) << "no closing text at y = 62";
    EXPECT_EQ(PageAt(shot, 300, 70), kPaper);
    EXPECT_EQ(PageAt(shot, 300, 150), kPaper);
    EXPECT_EQ(shot.copy(CDialogTabFirmware::kImageLeft, CDialogTabFirmware::kImageTop, 495, 190),
              m_page->Image().convertToFormat(shot.format()))
        << "the page does not show its image at (123, 128)";
}

// A slow splicer keeps the first upload running while the second drop arrives.
TEST_F(PageUploadTest, ADropDuringAnUploadChangesNothing) {
    m_splicer.splicer->SetLatency(2ms);
    const std::string mlo = test::PatternBytes(60 * 504, 5);
    const QStringList first = {File("MLO", mlo)};
    ASSERT_TRUE(Drop(*m_page, first));
    ASSERT_TRUE(m_page->IsUploadRunning());
    EXPECT_FALSE(Drop(*m_page, {File("R8V1", "second"), File("R8V2", "third")}));
    EXPECT_EQ(m_page->DropArea()->DropList(), first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_tab.isEnabled(); }));
    WaitForEnd();
    const auto received = m_splicer.splicer->ReceivedFiles();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].data, Bytes(mlo));
    EXPECT_GT(CountInRow(m_page->grab().toImage(), 32, IsRed), 20) << "no closing text after one file";
}

TEST_F(PageUploadTest, ClosingIsRefusedWithAReasonWhileAnUploadRuns) {
    QString why;
    EXPECT_TRUE(m_page->CanClose(&why));
    m_splicer.splicer->SetLatency(2ms);
    ASSERT_TRUE(Drop(*m_page, {File("MLO", test::PatternBytes(60 * 504, 6))}));
    ASSERT_TRUE(m_page->IsUploadRunning());
    EXPECT_FALSE(m_page->CanClose(&why));
    EXPECT_EQ(why, QString::fromLatin1(CDialogTabFirmware::kTextUploadRunning));
    WaitForEnd();
    EXPECT_EQ(m_splicer.splicer->ReceivedFiles().size(), 1u);
    EXPECT_TRUE(m_splicer.splicer->ReceivedFiles()[0].complete) << "the refused close cut the transfer off";
    EXPECT_TRUE(m_page->CanClose(&why));
}

// The page's dispatch: one archive is a package, staged in the user's temporary folder and
// shown as one overall bar.
TEST_F(PageUploadTest, OneChosenArchiveIsUploadedAsAPackage) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    const std::string mlo = test::PatternBytes(700, 7), r8v1 = test::PatternBytes(900, 8);
    test::ZipArchive zip;
    zip.members = {test::Deflated("MLO", mlo), test::Stored("R8V1", r8v1)};
    ASSERT_TRUE(Drop(*m_page, {File("package.zip", zip.Build())}));
    WaitForEnd();
    qputenv("TMPDIR", oldTmp);
    const auto received = m_splicer.splicer->ReceivedFiles();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].data, Bytes(mlo));
    EXPECT_EQ(received[1].data, Bytes(r8v1));
    const QImage shot = m_page->grab().toImage();
    EXPECT_EQ(PageAt(shot, 400, 12), kGrey) << "the overall bar is not full";
    EXPECT_EQ(PageAt(shot, 300, 40), kPaper) << "a package has no per-file rows";
    EXPECT_GT(CountInRow(shot, 32, IsRed), 20) << "no closing text at y = 32";
}

// With no splicer a package is not staged at all: staging then would only replace what another
// run may be sending from the same folder. The page says why, as the upload would.
TEST_F(PageUploadTest, APackageIsNotStagedWhileNotConnected) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    m_splicer.link.CloseDevice();
    test::ZipArchive zip;
    zip.members = {test::Stored("R8V2", test::PatternBytes(500, 9))};
    BoxAnswerer boxes;  // the job's box, answered when it opens
    ASSERT_TRUE(Drop(*m_page, {File("package.zip", zip.Build())}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_page->IsUploadRunning(); }, 30000));
    qputenv("TMPDIR", oldTmp);
    EXPECT_EQ(boxes.shown, QStringList{QStringLiteral("Error: Device is not connected.")});
    EXPECT_FALSE(QFile::exists(tmp.path() + QStringLiteral("/RUD8A"))) << "staged while not connected";
    EXPECT_FALSE(m_page->IsUploadRunning());
    EXPECT_TRUE(m_splicer.splicer->ReceivedFiles().empty());
}

// The page's stop reaches the upload through the token it hands the job: the run ends at its
// next exchange with the stop message, the splicer keeps an unfinished file, and the page takes
// the next drop.
TEST_F(PageUploadTest, AStopEndsTheUploadAtItsNextExchange) {
    m_splicer.splicer->SetLatency(2ms);
    BoxAnswerer boxes;
    ASSERT_TRUE(Drop(*m_page, {File("MLO", test::PatternBytes(200 * 504, 12))}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_splicer.splicer->Requests().size() > 3; }, 30000));
    m_page->StopUpload();
    WaitForEnd();
    EXPECT_EQ(boxes.shown, QStringList{QString::fromLatin1(kTextStopped)});
    const auto received = m_splicer.splicer->ReceivedFiles();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_FALSE(received[0].complete);
    EXPECT_LT(m_splicer.splicer->Requests().size(), 150u) << "the run went on after the stop";

    m_splicer.splicer->SetLatency({});
    const std::string r8v1 = test::PatternBytes(900, 13);
    ASSERT_TRUE(Drop(*m_page, {File("R8V1", r8v1)}));
    WaitForEnd();
    ASSERT_EQ(m_splicer.splicer->ReceivedFiles().size(), 2u);
    EXPECT_EQ(m_splicer.splicer->ReceivedFiles()[1].data, Bytes(r8v1));
}

// Staging is a step of the job: while the run waits for another run's hold on the staging
// folder the window keeps taking input, and the page's stop ends it with nothing staged.
TEST_F(PageUploadTest, AStopDuringStagingLeavesNothingAndTheWindowStaysResponsive) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QByteArray oldTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", tmp.path().toLocal8Bit());
    const std::string folder = StagingFolder();
    std::string why;
    ASSERT_TRUE(PrepareStagingFolder(folder, &why)) << why;
    platform::File other;
    std::string holder;
    int error = 0;
    ASSERT_EQ(platform::TryLockFile(folder + kStagingLockName, &other, &holder, &error), platform::LockOutcome::Taken);

    test::ZipArchive zip;
    zip.members = {test::Stored("MLO", test::PatternBytes(700, 10)), test::Stored("R8V1", test::PatternBytes(900, 11))};
    BoxAnswerer boxes;
    ASSERT_TRUE(Drop(*m_page, {File("package.zip", zip.Build())}));
    ASSERT_TRUE(m_page->IsUploadRunning());
    // A timer of the window thread keeps firing while the job waits.
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
    tick.start(10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 20; }, 2000)) << "the window was held up by the staging";
    EXPECT_TRUE(m_page->IsUploadRunning()) << "the run did not wait for the staging folder";
    m_page->StopUpload();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_page->IsUploadRunning(); }, 30000));
    other.Close();
    qputenv("TMPDIR", oldTmp);
    EXPECT_EQ(boxes.shown, QStringList{QString::fromLatin1(kTextStopped)});
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder + "MLO")));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder + "R8V1")));
    EXPECT_TRUE(m_splicer.splicer->ReceivedFiles().empty());
    EXPECT_TRUE(m_tab.isEnabled());
}

}  // namespace
}  // namespace tessaly
