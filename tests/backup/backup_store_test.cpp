// The store: folders named by time and taken only whole, links to the previous backup's
// identical files, --keep, and what killed or concurrent runs leave.
#include "backup/backup_store.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "backup/manifest.h"
#include "backup_fixture.h"
#include "file_size_limit.h"
#include "platform/folder_lock.h"
#include "scratch_folder.h"

namespace tessaly::backup {
namespace {

namespace fs = std::filesystem;
using test::Files;
using test::MakeBackup;
using test::NamesIn;

constexpr std::time_t kNight = 1797212703;  // 2026-12-14T01:45:03Z

TEST(BackupNames, TimesInUtcAndWhatCountsAsAFinalName) {
    EXPECT_EQ(BackupNameOf(kNight), "2026-12-14T014503Z");
    for (const char* name : {"2026-12-14T014503Z", "2026-12-14T014503Z-2", "2026-12-14T014503Z-99"})
        EXPECT_TRUE(IsBackupName(name)) << name;
    for (const char* name : {".partial-2026-12-14T014503Z", "2026-12-14T014503", "2026-12-14T014503Z-0",
                             "2026-12-14T014503Z-100", "2026-12-14T014503Z-x", "2026-12-14 014503Z", "notes"})
        EXPECT_FALSE(IsBackupName(name)) << name;
    EXPECT_EQ(FolderNameOfSerial("AB1234"), "AB1234");
    EXPECT_EQ(FolderNameOfSerial("../x y"), "_.._x_y");
    EXPECT_EQ(FolderNameOfSerial(""), "_");
}

TEST(BackupStore, WritesTheFilesAndTheManifestUnderTheFinalName) {
    testing::ScratchFolder root;
    const Files files = {{"history.csv", "a,b\n1,2\n"}, {"image-001.bmp", std::string(1000, 'x')}};
    const std::string path = MakeBackup(root.Utf8(), "AB1234", kNight, files);
    EXPECT_EQ(path, root.Utf8() + "/AB1234/2026-12-14T014503Z");
    EXPECT_EQ(NamesIn(root.Path() / "AB1234"), (std::vector<std::string>{".lock", "2026-12-14T014503Z"}));
    EXPECT_EQ(NamesIn(test::PathOf(path)), (std::vector<std::string>{"MANIFEST", "history.csv", "image-001.bmp"}));
    for (const auto& [name, content] : files) EXPECT_EQ(test::ReadAll(test::PathOf(path) / name), content) << name;
    const std::optional<Manifest> manifest = ReadManifest(path);
    ASSERT_TRUE(manifest.has_value());
    EXPECT_EQ(manifest->Field("serial"), "AB1234");
    ASSERT_EQ(manifest->files.size(), 2u);
    EXPECT_EQ(manifest->files[0].name, "history.csv");
    // sha256sum of "a,b\n1,2\n"
    EXPECT_EQ(manifest->files[0].sha256, "492d5ea496056f1a6a6592241032fab764c321596317930b4fa0e1e8bc3b7470");
    EXPECT_EQ(manifest->files[1].size, 1000u);
}

// A second run within the same second takes "-2"; identical files are links to the newest
// backup's, a changed one is written anew.
TEST(BackupStore, LinksWhatIsUnchangedAndWritesWhatChanged) {
    testing::ScratchFolder root;
    Files files = {{"history.csv", "h1"}, {"image-001.bmp", "one"}, {"image-002.bmp", "two"}};
    const std::string first = MakeBackup(root.Utf8(), "AB1234", kNight, files);
    const std::string second = MakeBackup(root.Utf8(), "AB1234", kNight, files);
    EXPECT_EQ(second, first + "-2");
    for (const auto& [name, content] : files) {
        EXPECT_TRUE(fs::equivalent(test::PathOf(first) / name, test::PathOf(second) / name)) << name;
#ifndef _WIN32  // the Windows build's library reads a link count of 1 for every file
        EXPECT_EQ(fs::hard_link_count(test::PathOf(second) / name), 2u) << name;
#endif
    }
    files["history.csv"] = "h2";
    const std::string third = MakeBackup(root.Utf8(), "AB1234", kNight + 60, files);
    EXPECT_FALSE(fs::equivalent(test::PathOf(second) / "history.csv", test::PathOf(third) / "history.csv"));
    EXPECT_EQ(test::ReadAll(test::PathOf(third) / "history.csv"), "h2");
    EXPECT_TRUE(fs::equivalent(test::PathOf(second) / "image-001.bmp", test::PathOf(third) / "image-001.bmp"));
#ifndef _WIN32
    EXPECT_EQ(fs::hard_link_count(test::PathOf(third) / "image-002.bmp"), 3u);
#endif
    EXPECT_EQ(test::ReadAll(test::PathOf(second) / "history.csv"), "h1");
}

// A file damaged since the previous backup was made (its manifest still says the old digest)
// is not linked into the new one: the new one gets the splicer's bytes.
TEST(BackupStore, AFileDamagedSinceIsNotPassedOn) {
    testing::ScratchFolder root;
    const Files files = {{"image-001.bmp", "abcdef"}};
    const std::string first = MakeBackup(root.Utf8(), "AB1234", kNight, files);
    // Damaged in place (the same inode), as a bad sector or a stray write would.
    std::fstream(test::PathOf(first) / "image-001.bmp", std::ios::in | std::ios::out | std::ios::binary).put('X');
    const std::string second = MakeBackup(root.Utf8(), "AB1234", kNight + 60, files);
    EXPECT_FALSE(fs::equivalent(test::PathOf(first) / "image-001.bmp", test::PathOf(second) / "image-001.bmp"));
    EXPECT_EQ(test::ReadAll(test::PathOf(second) / "image-001.bmp"), "abcdef");
}

// What a killed run left is removed by the next; a run in progress (holding the lock) is never
// disturbed: the second comer does nothing.
TEST(BackupStore, KilledRunsAreClearedAndARunningOneIsLeftAlone) {
    testing::ScratchFolder root;
    fs::create_directories(root.Path() / "AB1234" / ".partial-2026-12-13T014503Z");
    std::ofstream(root.Path() / "AB1234" / ".partial-2026-12-13T014503Z" / "image-001.bmp") << "half";
    BackupStore::BeginOutcome outcome;
    std::string why;
    int error = 0;
    auto store = BackupStore::Begin(root.Utf8(), "AB1234", kNight, &outcome, &why, &error);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Cleared(), (std::vector<std::string>{".partial-2026-12-13T014503Z"}));
    EXPECT_EQ(NamesIn(root.Path() / "AB1234"), (std::vector<std::string>{".lock", ".partial-2026-12-14T014503Z"}));

    auto second = BackupStore::Begin(root.Utf8(), "AB1234", kNight + 1, &outcome, &why, &error);
    EXPECT_FALSE(second);
    EXPECT_EQ(outcome, BackupStore::BeginOutcome::Busy);
    EXPECT_EQ(NamesIn(root.Path() / "AB1234"), (std::vector<std::string>{".lock", ".partial-2026-12-14T014503Z"}));
    store->Abandon();
    EXPECT_EQ(NamesIn(root.Path() / "AB1234"), (std::vector<std::string>{".lock"}));
}

#ifndef _WIN32
// A disk that fills up (a file-size limit stands in) fails the backup: nothing under a final
// name, no temporary folder, the earlier backup as it was.
TEST(BackupStore, AWriteThatFailsKeepsNothing) {
    testing::ScratchFolder root;
    const std::string earlier = MakeBackup(root.Utf8(), "AB1234", kNight, {{"image-001.bmp", "small"}});
    int error = 0;
    {
        testing::FileSizeLimit limit(4096);
        EXPECT_EQ(MakeBackup(root.Utf8(), "AB1234", kNight + 60,
                             {{"image-001.bmp", "small"}, {"image-002.bmp", std::string(8192, 'x')}}, &error),
                  "");
    }
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(NamesIn(root.Path() / "AB1234"), (std::vector<std::string>{".lock", "2026-12-14T014503Z"}));
    EXPECT_EQ(NamesIn(test::PathOf(earlier)), (std::vector<std::string>{"MANIFEST", "image-001.bmp"}));
}
#endif

// --keep: the newest N complete backups stay; nothing else in the folder is touched.
TEST(BackupStore, PruneKeepsTheNewestAndTouchesNothingElse) {
    testing::ScratchFolder root;
    for (int i = 0; i < 3; ++i) MakeBackup(root.Utf8(), "AB1234", kNight + 86400 * i, {{"a", "x"}});
    MakeBackup(root.Utf8(), "AB1234", kNight + 86400 * 2, {{"a", "x"}});  // "-2", the newest
    MakeBackup(root.Utf8(), "XY9", kNight, {{"a", "x"}});
    fs::create_directories(root.Path() / "AB1234" / "notes");
    fs::create_directories(root.Path() / "AB1234" / "2026-12-10T000000Z");  // no MANIFEST: not ours to judge
    int error = 0;
    const std::vector<std::string> removed = PruneBackups(root.Utf8() + "/AB1234", 2, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(removed, (std::vector<std::string>{"2026-12-14T014503Z", "2026-12-15T014503Z"}));
    EXPECT_EQ(NamesIn(root.Path() / "AB1234"), (std::vector<std::string>{".lock", "2026-12-10T000000Z",
                                                                           "2026-12-16T014503Z", "2026-12-16T014503Z-2",
                                                                           "notes"}));
    EXPECT_EQ(NamesIn(root.Path() / "XY9"), (std::vector<std::string>{".lock", "2026-12-14T014503Z"}));
    // The survivors' links hold the data still.
    EXPECT_EQ(test::ReadAll(root.Path() / "AB1234" / "2026-12-16T014503Z" / "a"), "x");
}

}  // namespace
}  // namespace tessaly::backup
