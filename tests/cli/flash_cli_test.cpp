// `tessaly-cli flash` as a user runs it: the real program on the virtual splicer's drop-in
// library, its exit codes, its closing texts and its dry run.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>
#include <iterator>
#include <optional>
#include <string>

#include "child_process.h"
#include "cli_run.h"
#ifndef _WIN32
#include "raw_child.h"
#endif
#include "scratch_folder.h"
#include "upload_support.h"
#include "zip_builder.h"

namespace tessaly {
namespace {

struct Outcome {
    int exitCode;
    std::string out;  // stdout
    std::string all;  // stdout, then stderr
};

// The staging folder goes in `tmp`.
Outcome Flash(const std::string& splicer, const std::vector<std::string>& args, const std::string& tmp) {
    std::vector<std::string> arguments{"flash"};
    arguments.insert(arguments.end(), args.begin(), args.end());
    testing::Environment environment = testing::SplicerEnvironment(splicer);
    environment.emplace_back(testing::kTempFolderVariable, tmp);
    // Bounded: a run that blocks for good must fail the test, not hang it.
    const testing::RunOutcome run = testing::RunCli(arguments, environment, {}, std::chrono::seconds(60));
    return {run.exitCode, run.out, run.out + run.err};
}

TEST(CliFlash, EndingsAndExitCodes) {
    testing::ScratchFolder dir;
    const std::string mlo = dir.Write("MLO", testing::Pattern(3000));
    const std::string r8 = dir.Write("R8V1", testing::Pattern(100));
    const std::string txt = dir.Write("a.txt", testing::Pattern(5));
    const std::string archive = test::ZipArchive{"", {test::Stored("MLO", "abc"), test::Deflated("R8V2", test::PatternBytes(2000))}, {}}.Build();
    const std::string package = dir.Write("fw.zip", testing::Bytes(archive.begin(), archive.end()));
    test::ZipMember bad = test::Stored("MLO", "abc");
    bad.centralCrc = bad.localCrc = 7;
    const std::string damagedBytes = test::ZipArchive{"", {bad}, {}}.Build();
    const std::string damaged = dir.Write("bad.zip", testing::Bytes(damagedBytes.begin(), damagedBytes.end()));
    const std::string fifoDir = dir.Utf8() + "/fifo";
    std::filesystem::create_directory(fifoDir);
#ifndef _WIN32
    const std::string fifo = fifoDir + "/MLO";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
#endif
    const std::string emptyBytes = test::ZipArchive{"", {}, {}}.Build();
    const std::string empty = dir.Write("empty.zip", testing::Bytes(emptyBytes.begin(), emptyBytes.end()));
    // A package in a folder of non-ASCII letters.
    const std::string zoePackage = dir.Utf8() + "/Zo\u00eb/\u00e5r.zip";
    const std::filesystem::path zoePath(std::u8string(zoePackage.begin(), zoePackage.end()));
    std::filesystem::create_directory(zoePath.parent_path());
    std::ofstream(zoePath, std::ios::binary) << archive;
    struct Case {
        const char* splicer;
        std::vector<std::string> args;
        int exitCode;
        const char* text;  // on stdout or stderr
    };
    const Case cases[] = {
        {"splicer", {mlo, r8}, 0, "Complete.\n"},
        {"splicer", {package}, 0, "Complete.\n"},
        {"splicer", {zoePackage}, 0, "Complete.\n"},
        {"splicer", {txt}, 20, "Error: Invalid file.\n"},
        {"splicer", {damaged}, 20, "Error: Invalid file.\n"},
        {"splicer,silent_after=1", {mlo}, 21, "Error: Communication timeout.\n"},
        {"splicer", {dir.Utf8() + "/R8V3"}, 22, "Error: Access Denied.\n"},
        {"none", {mlo}, 23, "Error: Device is not connected.\n"},
        {"splicer,unplug_after=3", {mlo}, 23, "Error: Device is not connected.\n"},
        // Replies whose checksum is wrong are bad replies: ten of them give the file up.
        {"splicer,fault=badsum@3,fault=badsum@4,fault=badsum@5,fault=badsum@6,fault=badsum@7,fault=badsum@8,"
         "fault=badsum@9,fault=badsum@10,fault=badsum@11,fault=badsum@12,fault=badsum@13",
         {mlo}, 21, "Error: Communication timeout.\n"},
        // The file given up is said to be so, not "sent"; the next one goes all the same.
        {"splicer,fault=noreply@3,fault=noreply@4,fault=noreply@5,fault=noreply@6,fault=noreply@7,fault=noreply@8,"
         "fault=noreply@9,fault=noreply@10,fault=noreply@11,fault=noreply@12,fault=noreply@13",
         {mlo, r8}, 21, " bytes  given up after ten bad replies\nR8V1 "},
        // No USB at all: works with no splicer, and exits as the real run would.
        {"none", {"--dry-run", package}, 0, "  R8V2        0xAD        2000       4\n"},
        {"none", {"--dry-run", zoePackage}, 0, "  R8V2        0xAD        2000       4\n"},
        {"none", {"--dry-run", txt, mlo}, 0, "  a.txt                   not a firmware name\n"},
        {"none", {"--dry-run", txt}, 20, "Error: Invalid file.\n"},
        {"none", {"--dry-run", damaged}, 20, "Error: Invalid file.\n"},
        {"none", {"--dry-run", dir.Utf8() + "/R8V3"}, 22, "cannot be opened"},
        // A path starting with '/' is a file on Windows too, never an option.
        {"none", {"--dry-run", "/nonexistent/R8V3"}, 22, "cannot be opened"},
#ifndef _WIN32
        // A FIFO is refused at once, saying what it is, instead of waiting for a writer.
        {"splicer", {fifo}, 22, "is a FIFO (named pipe), not a file."},
        {"none", {"--dry-run", fifo}, 22, "is a FIFO (named pipe), not a file."},
#endif
        {"splicer", {mlo, fifoDir}, 22, "is a folder, not a file."},
        // An archive of no members is an empty package, not a file with no firmware name.
        {"splicer", {empty}, 28, "the package holds no members"},
        {"none", {"--dry-run", empty}, 28, "the package holds no members"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += " '" + a + "'";
        SCOPED_TRACE(std::string(c.splicer) + " flash" + line);
        testing::ScratchFolder tmp;
        const Outcome r = Flash(c.splicer, c.args, tmp.Utf8());
        EXPECT_EQ(r.exitCode, c.exitCode) << r.all;
        EXPECT_NE(r.all.find(c.text), std::string::npos) << r.all;
        if (c.exitCode != 0) {
            EXPECT_EQ(r.all.find("Complete."), std::string::npos) << r.all;
        }
        // A dry run writes nothing, staging folder included; a real run at most that folder.
        if (c.args.front() == "--dry-run") {
            std::vector<std::string> written;
            for (const auto& e : std::filesystem::directory_iterator(tmp.Path())) written.push_back(e.path().filename().string());
            EXPECT_EQ(written, std::vector<std::string>{}) << "written by a dry run";
        }
    }
}

// The dry run and the real run decide by one plan: for each list they end with the same code,
// and the files the dry run would send are those the run sends (or refuses whole).
TEST(CliFlash, DryRunAndRunAgree) {
    testing::ScratchFolder dir;
    const std::string mlo = dir.Write("MLO", testing::Pattern(3000));
    const std::string r8 = dir.Write("R8V1", testing::Pattern(100));
    const std::string txt = dir.Write("a.txt", testing::Pattern(5));
    const std::string missing = dir.Utf8() + "/R8V3";
    // One byte beyond what 65,535 blocks carry; sparse, so it costs no disk.
    const std::string large = dir.Utf8() + "/big/MLO";
    std::filesystem::create_directory(dir.Utf8() + "/big");
    std::ofstream(large).close();
    std::filesystem::resize_file(large, 65535u * 504u + 1u);
    const std::string fits = dir.Utf8() + "/fits/MLO";
    std::filesystem::create_directory(dir.Utf8() + "/fits");
    std::ofstream(fits).close();
    std::filesystem::resize_file(fits, 504u);
    auto package = [&](const char* name, std::vector<test::ZipMember> members) {
        const std::string bytes = test::ZipArchive{"", std::move(members), {}}.Build();
        return dir.Write(name, testing::Bytes(bytes.begin(), bytes.end()));
    };
    const std::string good = package("good.zip", {test::Stored("readme.txt", "hi"), test::Deflated("R8V2", test::PatternBytes(2000))});
    test::ZipMember huge = test::Stored("MLO", "x");
    huge.dataDescriptor = true;
    huge.centralUncompressedSize = kMaxFirmwareFileBytes + 1;
    const std::string tooLarge = package("large.zip", {huge});
    const std::string noFirmware = package("docs.zip", {test::Stored("readme.txt", "hi")});
    struct Case {
        std::vector<std::string> files;
        int exitCode;
        std::vector<std::string> sent;  // names the run sends to their end
    };
    const Case cases[] = {
        {{mlo, r8}, 0, {"MLO", "R8V1"}},
        {{txt, r8}, 0, {"R8V1"}},                // dropped and accepted
        {{txt}, 20, {}},                         // refused: no firmware name
        {{r8, large}, 24, {}},                   // too large: refused before the first packet
        {{large, missing}, 24, {}},
        {{r8, missing}, 22, {"R8V1"}},           // cannot be opened: the run ends when it gets there
        {{fits}, 0, {"MLO"}},
        {{good}, 0, {"R8V2"}},                   // a package: staged (or only read), then sent
        {{tooLarge}, 24, {}},
        {{noFirmware}, 20, {}},
    };
    for (const Case& c : cases) {
        std::string list;
        for (const std::string& f : c.files) list += " '" + f + "'";
        SCOPED_TRACE("flash" + list);
        testing::ScratchFolder tmp;
        std::vector<std::string> dryArgs{"--dry-run"};
        dryArgs.insert(dryArgs.end(), c.files.begin(), c.files.end());
        const Outcome dry = Flash("none", dryArgs, tmp.Utf8());
        const Outcome run = Flash("splicer", c.files, tmp.Utf8());
        EXPECT_EQ(dry.exitCode, c.exitCode) << dry.all;
        EXPECT_EQ(run.exitCode, c.exitCode) << run.all;
        for (const std::string& name : c.sent) {
            EXPECT_NE(dry.out.find("\n  " + name + " "), std::string::npos) << dry.out;
            std::string padded = name;
            padded.resize(12, ' ');
            EXPECT_NE(run.all.find(padded + " 100%"), std::string::npos) << run.all;
        }
        // A file the run refuses whole is named by the dry run as the reason (a package's
        // member is refused before anything is listed).
        if (c.exitCode == 24 && c.files.front() != tooLarge) {
            EXPECT_NE(dry.out.find("too large: nothing would be sent"), std::string::npos) << dry.out;
            EXPECT_EQ(run.all.find(" sent\n"), std::string::npos) << run.all;
        }
    }
}

// A package the disk cannot hold is told as such, with its own exit code, and nothing is sent.
// Its members declare the largest size a member may have, a few more than the disk holds.
TEST(CliFlash, APackageTheDiskCannotHoldIsToldAsSuch) {
    testing::ScratchFolder dir;
    const uint64_t count = std::filesystem::space(dir.Path()).available / kMaxFirmwareFileBytes + 4;
    if (count > 65535) GTEST_SKIP() << "the disk holds more than an archive can declare";
    test::ZipArchive archive;
    for (uint64_t i = 0; i < count; ++i) {
        test::ZipMember m = test::Stored(i == 0 ? "MLO" : "part" + std::to_string(i), "x");
        m.dataDescriptor = true;
        m.centralUncompressedSize = kMaxFirmwareFileBytes;
        archive.members.push_back(std::move(m));
    }
    const std::string bytes = archive.Build();
    const std::string package = dir.Write("big.zip", testing::Bytes(bytes.begin(), bytes.end()));
    testing::ScratchFolder tmp;
    const Outcome r = Flash("splicer", {package}, tmp.Utf8());
    EXPECT_EQ(r.exitCode, 29) << r.all;
    EXPECT_NE(r.all.find("Error: Not enough space in "), std::string::npos) << r.all;
    EXPECT_EQ(r.all.find("Complete."), std::string::npos) << r.all;
}

// The signals that stop a run cleanly: a closed terminal or ssh session (SIGHUP) and a reader
// gone (SIGPIPE) as much as Ctrl-C. Windows has only its console events, all one to the test.
#ifdef _WIN32
const int kStopSignals[] = {SIGINT, SIGTERM};
#else
const int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
#endif

// A stop before the first packet ends the run with nothing sent, however early: here while the
// USB library is still starting.
TEST(CliFlash, AStopBeforeTheFirstPacketEndsTheRun) {
    testing::ScratchFolder dir;
    const std::string mlo = dir.Write("MLO", testing::Pattern(3000));
    for (const int signal : kStopSignals) {
        SCOPED_TRACE(signal);
        testing::Environment environment = testing::SplicerEnvironment("splicer,init_delay_ms=4000,report_at_exit");
        environment.emplace_back(testing::kTempFolderVariable, dir.Utf8());
        testing::ChildProcess flash({testing::CliProgram(), "flash", mlo}, environment);
        ASSERT_TRUE(flash.Started());
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        EXPECT_EQ(flash.StopWith(signal), 26);
        const std::string err = flash.Err();
        EXPECT_NE(err.find("Error: Upload stopped before it was complete."), std::string::npos) << err;
        EXPECT_EQ(flash.RestOfOut().find("Complete."), std::string::npos);
    }
}

// Two package runs at once, in one staging folder: the second is refused with the first run's
// process named, and the first sends its own members to their end.
TEST(CliFlash, ASecondPackageRunIsRefusedWhileTheFirstUploads) {
    testing::ScratchFolder dir;
    testing::ScratchFolder tmp;
    auto write = [&](const char* name, const test::ZipArchive& archive) {
        const std::string bytes = archive.Build();
        return dir.Write(name, testing::Bytes(bytes.begin(), bytes.end()));
    };
    const std::string first = write("a.zip", {"", {test::Stored("MLO", test::PatternBytes(3000, 1)),
                                                   test::Stored("R8V2", test::PatternBytes(2000, 2))}, {}});
    const std::string second = write("b.zip", {"", {test::Stored("R8V2", test::PatternBytes(700, 3))}, {}});
    // Each start packet is acknowledged late: the first run holds the folder for seconds.
    testing::Environment environment = testing::SplicerEnvironment("splicer,ack_delay_ms=3500");
    environment.emplace_back(testing::kTempFolderVariable, tmp.Utf8());
    testing::ChildProcess a({testing::CliProgram(), "-v", "flash", first}, environment);
    ASSERT_TRUE(a.Started());
    std::string log;
    while (log.find(" staged in ") == std::string::npos) {
        const std::optional<std::string> line = a.NextErrLine();
        ASSERT_TRUE(line.has_value()) << "the first run never staged its package:\n" << log;
        log += *line + "\n";
    }
    const Outcome b = Flash("splicer", {second}, tmp.Utf8());
    EXPECT_EQ(b.exitCode, 27) << b.all;
    EXPECT_NE(b.all.find("another package run (process "), std::string::npos) << b.all;
    EXPECT_EQ(b.all.find("Complete."), std::string::npos) << b.all;
    EXPECT_EQ(a.Wait(std::chrono::seconds(60)), 0);
    const std::string err = a.Err();
    EXPECT_NE(err.find("MLO          100%  3000 of 3000 bytes  sent"), std::string::npos) << err;
    EXPECT_NE(err.find("R8V2         100%  2000 of 2000 bytes  sent"), std::string::npos) << err;
    EXPECT_NE(a.RestOfOut().find("Complete."), std::string::npos);
}

// Once the upload runs, a stop ends it after the exchange in progress, with its own code and
// text: here after the first file's line, with the second (slowed) file on its way.
TEST(CliFlash, AStopMidUploadEndsBetweenBlocks) {
    testing::ScratchFolder dir;
    const std::string mlo = dir.Write("MLO", testing::Pattern(600));
    const std::string r8 = dir.Write("R8V1", testing::Pattern(200 * 504));
    for (const int signal : kStopSignals) {
        SCOPED_TRACE(signal);
        testing::Environment environment = testing::SplicerEnvironment("splicer,latency_us=3000");
        environment.emplace_back(testing::kTempFolderVariable, dir.Utf8());
        testing::ChildProcess flash({testing::CliProgram(), "flash", mlo, r8}, environment);
        ASSERT_TRUE(flash.Started());
        const std::optional<std::string> first = flash.NextErrLine();
        ASSERT_TRUE(first && first->starts_with("MLO ")) << flash.Err();
        EXPECT_EQ(flash.StopWith(signal), 26);
        const std::string err = flash.Err();
        EXPECT_NE(err.find("Error: Upload stopped before it was complete."), std::string::npos) << err;
        EXPECT_EQ(err.find("R8V1 "), std::string::npos) << "the second file is not said to be sent:\n" << err;
        EXPECT_EQ(flash.RestOfOut().find("Complete."), std::string::npos);
    }
}

// --wait follows the splicer through the restart that starts its new firmware: the one flashed
// (by its serial number) or the one chosen must leave the bus and come back. Each splicer
// restarts after the second file, the last of the upload.
TEST(CliFlash, WaitFollowsTheSplicerThroughItsRestart) {
    testing::ScratchFolder dir;
    const std::string mlo = dir.Write("MLO", testing::Pattern(3000));
    const std::string r8 = dir.Write("R8V1", testing::Pattern(100));
    const std::string restarts = "splicer,version=210,restart_files=2,restart_after_upload=";
    struct Case {
        const char* what;
        std::string splicer;
        std::vector<std::string> args;
        int exitCode;
        const char* out;  // stdout, whole
        const char* err;  // in stderr
        bool saysWaiting;  // "Waiting for the splicer to restart..." on stderr
    };
    const Case cases[] = {
        {"back with a new version", restarts + "700,restart_version=220", {"--wait"}, 0,
         "Complete.\nVersion: 2.1.0 -> 2.2.0\n", "", true},
        {"back unchanged", restarts + "300", {"--wait=20"}, 31, "Complete.\nVersion: 2.1.0 -> 2.1.0\n",
         "the splicer came back with version 2.1.0 unchanged", true},
        {"not back in time", restarts + "60000,restart_version=220", {"--wait=1"}, 30, "Complete.\n",
         "the splicer left the bus and was not back within 1 s", true},
        {"never leaves", "splicer", {"--wait=1"}, 30, "Complete.\n", "the splicer did not restart within 1 s", true},
        // Followed by its serial number: back under another one, it is not the splicer flashed.
        {"back as another splicer", restarts + "300,restart_version=220,restart_serial=ZZ9", {"--wait=2"}, 30,
         "Complete.\n", "was not back within 2 s", true},
        // The chosen one of two is followed, the other left alone.
        {"the chosen one of two", restarts + "300,serial=A,restart_version=211;splicer,serial=B", {"--serial", "A", "--wait=20"},
         0, "Complete.\nVersion: 2.1.0 -> 2.1.1\n", "", true},
        {"--progress none", restarts + "300,restart_version=220", {"--wait=20", "--progress", "none"}, 0,
         "Complete.\nVersion: 2.1.0 -> 2.2.0\n", "", false},
        // Only a run that ends "Complete." waits.
        {"an upload that failed", restarts + "300,unplug_after=5", {"--wait"}, 23, "", "Error: Device is not connected.", false},
        {"a dry run", "none", {"--dry-run", "--wait"}, 64, "", "--dry-run excludes --wait", false},
        {"no time at all", "splicer", {"--wait=0"}, 64, "", "SECONDS must be a whole number from 1 to 86400", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ScratchFolder tmp;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {mlo, r8});
        const auto started = std::chrono::steady_clock::now();
        const Outcome r = Flash(c.splicer, args, tmp.Utf8());
        EXPECT_EQ(r.exitCode, c.exitCode) << r.all;
        EXPECT_EQ(r.out, c.out) << r.all;
        EXPECT_NE(r.all.find(c.err), std::string::npos) << r.all;
        EXPECT_EQ(r.all.find("Waiting for the splicer to restart...\n") != std::string::npos, c.saysWaiting) << r.all;
        // Not back in time: the wait ends when its time is out, not the restart's.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    }
}

// A stop during the wait ends it with the flash's stop code; the upload was complete.
TEST(CliFlash, AStopDuringTheWaitEndsIt) {
    testing::ScratchFolder dir;
    const std::string mlo = dir.Write("MLO", testing::Pattern(600));
    testing::Environment environment = testing::SplicerEnvironment("splicer,restart_after_upload=60000");
    environment.emplace_back(testing::kTempFolderVariable, dir.Utf8());
    testing::ChildProcess flash({testing::CliProgram(), "flash", "--wait", mlo}, environment);
    ASSERT_TRUE(flash.Started());
    std::string err;
    while (err.find("Waiting for the splicer to restart...") == std::string::npos) {
        const std::optional<std::string> line = flash.NextErrLine();
        ASSERT_TRUE(line.has_value()) << "the run never waited:\n" << err;
        err += *line + "\n";
    }
    EXPECT_EQ(flash.StopWith(SIGINT), 26);
    err += flash.Err();
    EXPECT_NE(err.find("stopped while waiting for the splicer to restart"), std::string::npos) << err;
    EXPECT_EQ(err.find("Upload stopped"), std::string::npos) << err;
    EXPECT_EQ(flash.RestOfOut(), "Complete.\n");
}

#ifndef _WIN32
// A dry run stopped says what was stopped: nothing was being uploaded. The stop is pending when
// the program starts, so it comes before the package is checked, whatever the machine's speed.
TEST(CliFlash, AStoppedDryRunSaysNothingWasSent) {
    testing::ScratchFolder dir;
    const std::string archive = test::ZipArchive{"", {test::Stored("MLO", "abc"), test::Stored("R8V2", "de")}, {}}.Build();
    const std::string package = dir.Write("fw.zip", testing::Bytes(archive.begin(), archive.end()));
    testing::Environment environment = testing::SplicerEnvironment("none");
    environment.emplace_back(testing::kTempFolderVariable, dir.Utf8());
    int out[2], err[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    testing::RawChild flash({testing::CliProgram(), "flash", "--dry-run", package}, environment, out[1], err[1],
                            {SIGINT});
    ::close(out[1]);
    ::close(err[1]);
    ASSERT_TRUE(flash.Started());
    EXPECT_EQ(flash.Wait(std::chrono::seconds(20)), 26);
    auto drain = [](int fd) {
        std::string text;
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
        ::close(fd);
        return text;
    };
    const std::string said = drain(out[0]);
    const std::string why = drain(err[0]);
    EXPECT_NE(why.find("Dry run stopped"), std::string::npos) << why;
    EXPECT_EQ(why.find("Upload stopped"), std::string::npos) << why;
    EXPECT_EQ(said.find("Would send"), std::string::npos) << said;
}
#endif

}  // namespace
}  // namespace tessaly
