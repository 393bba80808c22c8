// tessaly-cli backup as an administrator runs it: the real program over the drop-in virtual
// splicer, into a scratch folder. Two splicers, one holding fewer images; unchanged files linked;
// runs cut short by an unplug, a stop signal or a full disk keeping nothing; --verify; --keep;
// exit codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/sha256.h"
#include "child_process.h"
#include "cli_run.h"
#include "file_size_limit.h"
#include "platform/folder_lock.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using tessaly::testing::RunCli;
using tessaly::testing::RunOutcome;
using tessaly::testing::SplicerEnvironment;
using tessaly::testing::Words;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> NamesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code e;
    for (const auto& entry : fs::directory_iterator(folder, e)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The backups of a splicer's folder: the names that do not start with '.'.
std::vector<std::string> Backups(const fs::path& splicer) {
    std::vector<std::string> names = NamesIn(splicer);
    std::erase_if(names, [](const std::string& n) { return n.empty() || n[0] == '.'; });
    return names;
}

// The manifest's port line: Windows tells no port paths, and the line is left out.
std::string PortLine(const std::string& port) {
#ifdef _WIN32
    (void)port;
    return {};
#else
    return "port: " + port + "\n";
#endif
}

// How a line names a splicer by where it sits: Windows tells no port path.
std::string DevicePlace(const std::string& port, const std::string& numbers) {
#ifdef _WIN32
    (void)port;
    return numbers;
#else
    return "port " + port + " (" + numbers + ")";
#endif
}

// A splicer that answers quickly: small images, a short history.
const std::string kSmall = "splicer,history=3000,image=8x6";

class BackupCli : public ::testing::Test {
protected:
    tessaly::testing::ScratchFolder scratch{"tessaly-backup"};
    const fs::path root = scratch.Path() / "backups";
    const std::string rootText = scratch.Utf8() + "/backups";

    RunOutcome Backup(const std::string& splicer, const std::string& arguments) {
        std::vector<std::string> args = Words("backup --progress none " + arguments);
        args.push_back(rootText);
        return RunCli(args, SplicerEnvironment(splicer));
    }
};

// Two splicers at once, one missing images here and there: each its own dated folder holding
// what it has, the manifest saying who, when and what, each line true to its file.
TEST_F(BackupCli, TwoSplicersEachGetTheirFilesAndAManifest) {
    const std::string splicers = "splicer,serial=AA1,history=3000,image=16x12,missing_images=2,5-7,500;"
                                 "splicer,serial=BB2,port=1-3,history=0,image=8x6,version=205";
    const RunOutcome r = Backup(splicers, "--all");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    struct Expected {
        const char* serial;
        bool history;
        std::vector<int> missing;
        std::string fields;  // the manifest's fields that do not depend on the time
    };
    const Expected expected[] = {
        {"AA1", true, {2, 5, 6, 7, 500}, "serial: AA1\nmodel: 0x1f\nversion: 2.1.0\n" + PortLine("1-1")},
        {"BB2", false, {}, "serial: BB2\nmodel: 0x1f\nversion: 2.0.5\n" + PortLine("1-3")},
    };
    for (const Expected& e : expected) {
        const std::vector<std::string> backups = Backups(root / e.serial);
        ASSERT_EQ(backups.size(), 1u) << e.serial;
        const fs::path folder = root / e.serial / backups[0];
        EXPECT_NE(r.out.find(std::string(e.serial) + ": " + rootText + "/" + e.serial + "/" + backups[0] + ": "),
                  std::string::npos)
            << r.out;
        std::vector<std::string> names = {"MANIFEST"};
        if (e.history) names.push_back("history.csv");
        for (int n = 1; n <= 500; ++n) {
            if (std::find(e.missing.begin(), e.missing.end(), n) != e.missing.end()) continue;
            char name[32];
            std::snprintf(name, sizeof name, "image-%03d.bmp", n);
            names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(NamesIn(folder), names) << e.serial;

        const std::string manifest = ReadAll(folder / "MANIFEST");
        EXPECT_EQ(manifest.rfind(std::string("tessaly backup manifest 1\n") + e.fields + "started: ", 0), 0u) << manifest;
        std::string missing;
        for (const int n : e.missing) missing += (missing.empty() ? "" : " ") + std::to_string(n);
        EXPECT_NE(manifest.find("\nhistory: " + std::string(e.history ? "history.csv" : "none on the splicer") +
                                "\nmissing images: " + (missing.empty() ? "none" : missing) + "\n\n"),
                  std::string::npos)
            << manifest;
        // Every file but the manifest has its line, with its own digest and size.
        size_t lines = 0;
        for (const std::string& name : names) {
            if (name == "MANIFEST") continue;
            const std::string bytes = ReadAll(folder / name);
            const std::string digest = tessaly::Sha256::Hex(
                tessaly::Sha256::Of({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
            EXPECT_NE(manifest.find("\n" + digest + "  " + std::to_string(bytes.size()) + "  " + name + "\n"),
                      std::string::npos)
                << e.serial << " " << name;
            ++lines;
        }
        // The title, the fields, the empty line, then nothing but the files.
        const std::ptrdiff_t fieldLines = std::count(e.fields.begin(), e.fields.end(), '\n') + 4;  // + times, history, missing
        EXPECT_EQ(std::count(manifest.begin(), manifest.end(), '\n'), static_cast<std::ptrdiff_t>(lines) + fieldLines + 2)
            << manifest;
    }
    // A BMP of the splicer's size: the header, then 16 x 12 pixels of 3 bytes (rows of 48 need no padding).
    EXPECT_EQ(fs::file_size(root / "AA1" / Backups(root / "AA1")[0] / "image-001.bmp"), 54u + 16 * 12 * 3);
}

// The next run of an unchanged splicer links every file to the run before; a changed history
// is a new file, the images still links.
TEST_F(BackupCli, UnchangedFilesAreLinkedAndAChangedHistoryIsNew) {
    ASSERT_EQ(Backup(kSmall, "").exitCode, 0);
    const RunOutcome second = Backup(kSmall, "");
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.out.find("0 files new, 501 linked"), std::string::npos) << second.out;
    const RunOutcome third = Backup("splicer,history=4000,image=8x6", "");
    ASSERT_EQ(third.exitCode, 0) << third.err;
    EXPECT_NE(third.out.find("1 files new, 500 linked"), std::string::npos) << third.out;

    const std::vector<std::string> b = Backups(root / "AB1234");
    ASSERT_EQ(b.size(), 3u);
    const fs::path first = root / "AB1234" / b[0], next = root / "AB1234" / b[1], last = root / "AB1234" / b[2];
    for (const char* name : {"history.csv", "image-001.bmp", "image-250.bmp", "image-500.bmp"})
        EXPECT_TRUE(fs::equivalent(first / name, next / name)) << name;
    EXPECT_FALSE(fs::equivalent(next / "history.csv", last / "history.csv"));
    EXPECT_EQ(fs::file_size(last / "history.csv"), 4000u - 8);  // the export's own header is not kept
    EXPECT_TRUE(fs::equivalent(first / "image-500.bmp", last / "image-500.bmp"));
#ifndef _WIN32  // the Windows build's library reads a link count of 1 for every file
    EXPECT_EQ(fs::hard_link_count(last / "image-500.bmp"), 3u);
    EXPECT_EQ(fs::hard_link_count(last / "history.csv"), 1u);
#endif
}

// A splicer unplugged at any moment of the run: no new backup under a final name, no temporary
// folder left, the earlier backup as it was.
TEST_F(BackupCli, AnUnplugKeepsNothingAndLeavesTheEarlierBackup) {
    ASSERT_EQ(Backup(kSmall, "").exitCode, 0);
    const std::vector<std::string> before = Backups(root / "AB1234");
    const fs::path earlier = root / "AB1234" / before[0];
    const std::vector<std::string> earlierFiles = NamesIn(earlier);
    const std::string earlierManifest = ReadAll(earlier / "MANIFEST");
    // The run's requests: 2 to identify, 1 + 6 for the history (3000 bytes), then 2 per image:
    // 1009 in all.
    struct Case {
        int unplugAfter;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {1, 2, "Not connected."},                  // while it is identified
        {4, 41, "failed at history: "},            // within the history
        {10, 41, "failed at image 1: "},           // at the first image's request
        {400, 41, "failed at image 196: "},        // halfway
        {1009, 41, "failed at image 500: "},       // at the last image's data, its last request
    };
    for (const Case& c : cases) {
        const RunOutcome r = Backup(kSmall + ",unplug_after=" + std::to_string(c.unplugAfter), "");
        EXPECT_EQ(r.exitCode, c.exitCode) << c.unplugAfter << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.unplugAfter << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.unplugAfter;
        EXPECT_EQ(NamesIn(root / "AB1234"), (std::vector<std::string>{".lock", before[0]})) << c.unplugAfter;
        EXPECT_EQ(NamesIn(earlier), earlierFiles) << c.unplugAfter;
        EXPECT_EQ(ReadAll(earlier / "MANIFEST"), earlierManifest) << c.unplugAfter;
    }
    const RunOutcome check = RunCli({"backup", "--verify", rootText}, {});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

// SIGINT during the run: exit 130, nothing kept.
TEST_F(BackupCli, AStopSignalKeepsNothing) {
    ASSERT_EQ(Backup(kSmall, "").exitCode, 0);
    const std::vector<std::string> before = Backups(root / "AB1234");
    // Slow enough (2 ms an exchange, about 2 s in all) that the stop comes mid-run.
    tessaly::testing::ChildProcess run({tessaly::testing::CliProgram(), "backup", "--progress", "plain", rootText},
                                       SplicerEnvironment(kSmall + ",latency_us=2000"));
    ASSERT_TRUE(run.Started());
    std::string err;
    while (err.find("10%") == std::string::npos) {
        const std::optional<std::string> line = run.NextErrLine();
        ASSERT_TRUE(line.has_value()) << "no progress came:\n" << err;
        err += *line + "\n";
    }
    EXPECT_EQ(run.StopWith(SIGINT), 130);
    err += run.Err();
    EXPECT_NE(err.find("AB1234: stopped by a signal. No backup kept; the earlier ones are untouched."),
              std::string::npos)
        << err;
    EXPECT_EQ(run.RestOfOut(), "");
    EXPECT_EQ(NamesIn(root / "AB1234"), (std::vector<std::string>{".lock", before[0]}));
}

#ifndef _WIN32
// A full disk (a file-size limit, inherited by the program, stands in): exit 42, nothing kept.
TEST_F(BackupCli, AFullDiskKeepsNothing) {
    ASSERT_EQ(Backup(kSmall, "").exitCode, 0);
    const std::vector<std::string> before = Backups(root / "AB1234");
    RunOutcome r;
    {
        tessaly::testing::FileSizeLimit limit(2048);
        r = Backup("splicer,history=3000,image=32x32", "");
    }
    EXPECT_EQ(r.exitCode, 42) << r.err;
    EXPECT_NE(r.err.find("AB1234: failed at "), std::string::npos) << r.err;
    EXPECT_EQ(NamesIn(root / "AB1234"), (std::vector<std::string>{".lock", before[0]}));
}
#endif

// --all: the exit code is the splicers' own when they failed alike, else 40; each failure is
// named, and a failing splicer does not stop the others.
TEST_F(BackupCli, AllSaysWhichSplicersFailed) {
    struct Case {
        const char* name;
        std::string splicers;
        int exitCode;
        std::vector<std::string> complete;  // serial numbers backed up
        std::string says;
    };
    const Case cases[] = {
        {"one_cannot_be_opened", kSmall + ",serial=AA1;splicer,serial=BB2,port=1-3,fail_open", 40, {"AA1"},
         DevicePlace("1-3", "bus 001, device 002") + ": a splicer is attached but could not be opened"},
        {"one_unplugged", kSmall + ",serial=AA1;" + kSmall + ",serial=BB2,port=1-3,unplug_after=50", 40, {"AA1"},
         "BB2: failed at image "},
        {"both_unplugged", kSmall + ",serial=AA1,unplug_after=50;" + kSmall + ",serial=BB2,port=1-3,unplug_after=60", 41,
         {}, "BB2: failed at image "},
        {"none_attached", "none", 2, {}, "no splicer is attached"},
    };
    for (const Case& c : cases) {
        fs::remove_all(root);
        const RunOutcome r = Backup(c.splicers, "--all");
        EXPECT_EQ(r.exitCode, c.exitCode) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
        for (const char* serial : {"AA1", "BB2"}) {
            const bool complete = std::find(c.complete.begin(), c.complete.end(), serial) != c.complete.end();
            EXPECT_EQ(Backups(root / serial).size(), complete ? 1u : 0u) << c.name << " " << serial;
        }
    }
}

// A second run on a splicer being backed up does nothing: exit 43.
TEST_F(BackupCli, ASecondRunOnOneSplicerWaitsForNoneAndDoesNothing) {
    fs::create_directories(root / "AB1234");
    tessaly::platform::File lock;
    std::string holder;
    int error = 0;
    ASSERT_EQ(tessaly::platform::TryLockFile(rootText + "/AB1234/.lock", &lock, &holder, &error),
              tessaly::platform::LockOutcome::Taken);
    const RunOutcome r = Backup(kSmall, "");
    EXPECT_EQ(r.exitCode, 43) << r.err;
    EXPECT_NE(r.err.find("another backup of this splicer is running"), std::string::npos) << r.err;
    EXPECT_EQ(NamesIn(root / "AB1234"), (std::vector<std::string>{".lock"}));
}

// --verify names each damaged or missing file and the backups that are whole.
TEST_F(BackupCli, VerifyNamesDamagedAndMissingFiles) {
    ASSERT_EQ(Backup(kSmall, "").exitCode, 0);
    ASSERT_EQ(Backup("splicer,serial=XY9,history=3000,image=8x6", "").exitCode, 0);
    const RunOutcome whole = RunCli({"backup", "--verify", rootText}, {});
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(std::count(whole.out.begin(), whole.out.end(), '\n'), 2) << whole.out;

    const std::string name = Backups(root / "AB1234")[0];
    const fs::path damaged = root / "AB1234" / name;
    {
        std::fstream f(damaged / "image-007.bmp", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(60);
        const int byte = f.peek();
        f.put(static_cast<char>(byte ^ 0x01));
    }
    fs::remove(damaged / "image-300.bmp");
    const RunOutcome r = RunCli({"backup", "--verify", rootText}, {});
    EXPECT_EQ(r.exitCode, 44) << r.err;
    const std::string where = rootText + "/AB1234/" + name;
    EXPECT_NE(r.out.find(where + ": image-007.bmp: damaged (SHA-256 differs from the manifest)\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(where + ": image-300.bmp: missing"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("/XY9/"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("1 of 2 backups damaged"), std::string::npos) << r.err;

    tessaly::testing::ScratchFolder empty;
    EXPECT_EQ(RunCli({"backup", "--verify", empty.Utf8()}, {}).exitCode, 45);
}

// --keep N: the newest N of the splicer stay, and only after a complete run.
TEST_F(BackupCli, KeepRemovesAllButTheNewest) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Backup(kSmall, "").exitCode, 0);
    ASSERT_EQ(Backup("splicer,serial=XY9,history=3000,image=8x6", "").exitCode, 0);
    const std::vector<std::string> three = Backups(root / "AB1234");
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(Backup(kSmall + ",unplug_after=40", "--keep 1").exitCode, 41);
    EXPECT_EQ(Backups(root / "AB1234"), three);  // a failed run removes nothing
    const RunOutcome r = Backup(kSmall, "--keep 2");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> now = Backups(root / "AB1234");
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0], three[2]);
    for (const std::string& gone : {three[0], three[1]})
        EXPECT_NE(r.out.find("AB1234: removed " + rootText + "/AB1234/" + gone + " (--keep)"), std::string::npos) << r.out;
    EXPECT_EQ(Backups(root / "XY9").size(), 1u);
}

TEST_F(BackupCli, UsageErrors) {
    for (const char* line : {"backup --all --serial AB1234 DIR", "backup --verify --keep 2 DIR", "backup --keep 0 DIR",
                             "backup --verify --all DIR", "backup"}) {
        const RunOutcome r = RunCli(Words(line), SplicerEnvironment(kSmall));
        EXPECT_EQ(r.exitCode, 64) << line << ": " << r.err;
    }
}

}  // namespace
