// What a status area says for assistive technology: the voice's words and percentage for each
// kind of job, the job's texts handed on to the picture, the accessible interface's role, value
// and description, and the pace at which changes are told.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

#include "window/shell/job_voice.h"

namespace tessaly::app {
namespace {

// The picture as the voice hands it on: every event, as a line.
class RecordingPicture final : public JobObserver {
public:
    std::vector<std::string> seen;
    void JobStarted(JobKind) override { seen.push_back("started"); }
    void ItemListed(int index, const std::string& name) override { seen.push_back("listed " + std::to_string(index) + " " + name); }
    void ItemStarted(const JobItem& item) override { seen.push_back("item " + item.name); }
    void Progress(int, uint64_t done, uint64_t total) override {
        seen.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
    }
    void ItemEnded(int index, int count, bool) override {
        seen.push_back("ended " + std::to_string(index) + "/" + std::to_string(count));
    }
    void Message(JobText, const std::string& text) override { seen.push_back("message " + text); }
    void JobEnded(JobStatus) override { seen.push_back("job ended"); }
};

QString Words(JobKind kind, const QString& name, int percent) {
    return QStringLiteral("%1|%2|%3").arg(static_cast<int>(kind)).arg(name).arg(percent);
}

TEST(JobVoiceTest, KeepsWhatEachKindOfJobSaysAndHandsEveryEventOn) {
    struct Step {
        const char* what;
        std::function<void(CJobVoice&)> event;
        QString text;
        int percent;
    };
    const QString files = QString::number(static_cast<int>(JobKind::FirmwareFiles));
    const QString package = QString::number(static_cast<int>(JobKind::FirmwarePackage));
    const QString history = QString::number(static_cast<int>(JobKind::HistoryDownload));
    const std::vector<Step> steps = {
        {"a download starts", [](CJobVoice& v) { v.JobStarted(JobKind::HistoryDownload); }, {}, 0},
        {"its request is out", [](CJobVoice& v) { v.Message(JobText::Waiting, "Waiting..."); }, "Waiting...", 0},
        {"a third arrived, cut toward zero",
         [](CJobVoice& v) { v.Progress(0, 1, 3); }, history + "||33", 33},
        {"all arrived", [](CJobVoice& v) { v.Progress(0, 3, 3); }, history + "||100", 100},
        {"files: the first starts",
         [](CJobVoice& v) {
             v.JobStarted(JobKind::FirmwareFiles);
             v.ItemStarted(JobItem{0, 2, "R8V1", 100, 1});
         },
         files + "|R8V1|0", 0},
        {"files: half of it", [](CJobVoice& v) { v.Progress(0, 50, 100); }, files + "|R8V1|50", 50},
        {"files: the second starts afresh", [](CJobVoice& v) { v.ItemStarted(JobItem{1, 2, "R8V2", 10, 2}); },
         files + "|R8V2|0", 0},
        {"files: the closing text", [](CJobVoice& v) { v.Message(JobText::Complete, "Complete."); }, "Complete.", 0},
        {"a package counts its members, not its bytes",
         [](CJobVoice& v) {
             v.JobStarted(JobKind::FirmwarePackage);
             v.ItemStarted(JobItem{0, 4, "R8V1", 100, 1});
             v.Progress(0, 99, 100);
         },
         {}, 0},
        {"a package's first of four members ends", [](CJobVoice& v) { v.ItemEnded(0, 4, false); }, package + "|R8V1|25", 25},
    };
    RecordingPicture picture;
    CJobVoice voice(picture, &Words);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.event(voice);
        EXPECT_EQ(voice.Current().text, step.text);
        EXPECT_EQ(voice.Current().percent, step.percent);
    }
    // Every event reached the picture, the texts as the job said them (no translation is loaded).
    const std::vector<std::string> expected = {"started", "message Waiting...", "progress 1/3", "progress 3/3",
                                               "started", "item R8V1", "progress 50/100", "item R8V2",
                                               "message Complete.", "started", "item R8V1", "progress 99/100",
                                               "ended 0/4"};
    EXPECT_EQ(picture.seen, expected);
    EXPECT_EQ(voice.Current().messages, 2);
}

class StatusAreaTest : public ::testing::Test {
protected:
    RecordingPicture picture;
    CJobVoice voice{picture, &Words};
    QWidget parent;
    CStatusArea* area = new CStatusArea(voice, &parent);
};

TEST_F(StatusAreaTest, IsAProgressBarWhoseValueAndDescriptionAreTheVoices) {
    area->setAccessibleName(QStringLiteral("Upload progress"));
    area->setAccessibleDescription(QStringLiteral("No upload has run yet."));
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(area);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::ProgressBar);
    EXPECT_EQ(access->text(QAccessible::Name), QStringLiteral("Upload progress"));
    // Before any job: the description the page gave.
    EXPECT_EQ(access->text(QAccessible::Description), QStringLiteral("No upload has run yet."));
    QAccessibleValueInterface* value = access->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);

    voice.JobStarted(JobKind::FirmwareFiles);
    voice.ItemStarted(JobItem{0, 1, "R8V1", 200, 1});
    voice.Progress(0, 150, 200);
    EXPECT_EQ(value->currentValue().toInt(), 75);
    EXPECT_EQ(access->text(QAccessible::Value), QStringLiteral("75%"));
    EXPECT_EQ(access->text(QAccessible::Description), QStringLiteral("%1|R8V1|75").arg(static_cast<int>(JobKind::FirmwareFiles)));
}

// A change is told at once, the next ones no sooner than the period after it, and the last one
// always, by the area's own timer when no frame comes again.
TEST_F(StatusAreaTest, TellsChangesAtMostEveryPeriodAndTheLastOneAlways) {
    voice.JobStarted(JobKind::HistoryDownload);
    voice.Progress(0, 10, 100);
    area->Announce();
    EXPECT_EQ(area->Told().percent, 10);
    for (int done = 11; done <= 60; ++done) {
        voice.Progress(0, static_cast<uint64_t>(done), 100);
        area->Announce();  // a frame after each block, far faster than the period
    }
    EXPECT_EQ(area->Told().percent, 10) << "told again within the period";
    EXPECT_TRUE(QTest::qWaitFor([&] { return area->Told().percent == 60; }, 5 * CStatusArea::kAnnouncePeriodMs));
    voice.Progress(0, 70, 100);
    area->Announce();
    EXPECT_TRUE(QTest::qWaitFor([&] { return area->Told().percent == 70; }, 5 * CStatusArea::kAnnouncePeriodMs));
    EXPECT_EQ(area->Told().text, QStringLiteral("%1||70").arg(static_cast<int>(JobKind::HistoryDownload)));
}

}  // namespace
}  // namespace tessaly::app
