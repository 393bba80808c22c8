// --verify's check: every file against its manifest line, and which folders are backups.
#include "backup/verify.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "backup_fixture.h"
#include "scratch_folder.h"

namespace tessaly::backup {
namespace {

namespace fs = std::filesystem;
using test::MakeBackup;

// A fixed start time for MakeBackup. The other test adds 86400 seconds, one day, to get a second
// backup of the same splicer.
constexpr std::time_t kNight = 1797212703;  // 2026-12-14T01:45:03Z

// Joins each problem as "file:name " with a trailing space, in the order of check.problems. So an
// expected "" means no problem, and the two-problem case names history.csv first.
std::string Problems(const BackupCheck& check) {
    std::string text;
    for (const FileProblem& p : check.problems) text += p.file + ":" + ProblemName(p.problem) + " ";
    return text;
}

TEST(Verify, NamesEachDamagedMissingOrUnlistedFile) {
    struct Case {
        const char* name;
        // A plain function pointer, so only captureless lambdas fit.
        void (*harm)(const fs::path& backup);
        const char* problems;
    };
    const Case cases[] = {
        {"whole", [](const fs::path&) {}, ""},
        {"flipped_byte",
         [](const fs::path& b) {
             // Opened for both reading and writing, so byte 100 is overwritten in place. The size
             // stays 300 and only the digest can show the damage.
             std::fstream f(b / "image-002.bmp", std::ios::in | std::ios::out | std::ios::binary);
             f.seekp(100);
             f.put('\x01');
         },
         "image-002.bmp:damaged "},
        {"cut_short", [](const fs::path& b) { fs::resize_file(b / "history.csv", 3); }, "history.csv:damaged "},
        {"missing", [](const fs::path& b) { fs::remove(b / "image-001.bmp"); }, "image-001.bmp:missing "},
        {"folder_in_place", [](const fs::path& b) {
             fs::remove(b / "image-001.bmp");
             // A folder under a listed file's name counts as missing, not as damaged.
             fs::create_directory(b / "image-001.bmp");
         }, "image-001.bmp:missing "},
        {"unlisted", [](const fs::path& b) { std::ofstream(b / "stray.txt") << "?"; }, "stray.txt:unlisted "},
        {"no_manifest", [](const fs::path& b) { fs::remove(b / "MANIFEST"); }, "MANIFEST:bad-manifest "},
        {"two_at_once",
         [](const fs::path& b) {
             fs::remove(b / "history.csv");
             // The put lands at the start of the file and replaces its first byte, with the size
             // unchanged.
             std::fstream(b / "image-001.bmp", std::ios::in | std::ios::out | std::ios::binary).put('\xff');
         },
         "history.csv:missing image-001.bmp:damaged "},
    };
    for (const Case& c : cases) {
        // Each case builds a fresh backup in its own scratch folder, so one case's harm never
        // reaches the next.
        testing::ScratchFolder root;
        const std::string path = MakeBackup(root.Utf8(), "AB1234", kNight,
                                            {{"history.csv", "a,b\n1,2\n"}, {"image-001.bmp", std::string(300, 'a')},
                                             {"image-002.bmp", std::string(300, 'b')}});
        // An empty path is how MakeBackup reports that no backup was made.
        ASSERT_FALSE(path.empty());
        c.harm(test::PathOf(path));
        const BackupCheck check = VerifyBackup(path);
        EXPECT_EQ(Problems(check), c.problems) << c.name;
    }
}

// The top folder, a splicer's folder or one backup; temporary folders are no backups.
TEST(Verify, FindsTheBackupsBelowAnyOfItsFolders) {
    testing::ScratchFolder root;
    const std::string a1 = MakeBackup(root.Utf8(), "AB1234", kNight, {{"a", "1"}});
    const std::string a2 = MakeBackup(root.Utf8(), "AB1234", kNight + 86400, {{"a", "1"}});
    const std::string x1 = MakeBackup(root.Utf8(), "XY9", kNight, {{"a", "1"}});
    // A folder whose name starts with '.' under a splicer's folder must never be listed as a
    // backup.
    fs::create_directories(root.Path() / "AB1234" / ".partial-2026-12-16T014503Z");
    // From the top folder, the backups of both splicers come back in this order.
    EXPECT_EQ(BackupsBelow(root.Utf8()), (std::vector<std::string>{a1, a2, x1}));
    EXPECT_EQ(BackupsBelow(root.Utf8() + "/AB1234"), (std::vector<std::string>{a1, a2}));
    // Given a backup folder itself, the result is that one backup.
    EXPECT_EQ(BackupsBelow(x1), (std::vector<std::string>{x1}));
    testing::ScratchFolder empty;
    // A folder holding no backups gives an empty list.
    EXPECT_TRUE(BackupsBelow(empty.Utf8()).empty());
}

}  // namespace
}  // namespace tessaly::backup
