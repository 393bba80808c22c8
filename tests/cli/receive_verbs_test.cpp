// The history, image, images and set-model verbs as a user runs them: the real program over
// the drop-in virtual splicer, in a scratch folder of its own.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/calendar.h"
#include "child_process.h"
#include "cli_run.h"
#include "scratch_folder.h"
#ifndef _WIN32
#include "raw_child.h"
#include "shell.h"
#endif

namespace {

namespace fs = std::filesystem;

using tessaly::testing::SplicerEnvironment;

std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

fs::path PathOf(const std::string& utf8) { return std::u8string(utf8.begin(), utf8.end()); }

struct Outcome {
    int exitCode;
    std::string out;  // stdout and stderr together
};

class ReceiveVerbs : public ::testing::Test {
protected:
    tessaly::testing::ScratchFolder scratch{"tessaly-cli-receive"};
    const fs::path& folder = scratch.Path();

    // Runs tessaly-cli in the scratch folder with `arguments` (split at spaces).
    Outcome Run(const std::string& splicer, const std::string& arguments) {
        const tessaly::testing::RunOutcome r = tessaly::testing::RunCli(
            tessaly::testing::Words(arguments), SplicerEnvironment(splicer), {.folder = Utf8(folder), .errIntoOut = true});
        return {r.exitCode, r.out};
    }

    // Beneath the scratch folder, '/' between the parts on both systems. Links are not
    // followed: "stdout" leads to the test program's own standard output, a regular file when
    // that output goes to one.
    std::vector<std::string> Files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (!e.is_symlink() && e.is_regular_file()) names.push_back(Utf8(fs::relative(e.path(), folder).generic_u8string()));
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ReceiveVerbs, HistoryIsSavedUnderTheWindowsDefaultName) {
    const Outcome r = Run("splicer,history=1000", "history");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("FS_History_", 0), 0u) << files[0];
    EXPECT_EQ(files[0].size(), std::string("FS_History_261212090507.csv").size()) << files[0];
    EXPECT_EQ(fs::file_size(folder / files[0]), 992u);
    EXPECT_NE(r.out.find(files[0]), std::string::npos) << "the saved path is printed:\n" << r.out;
    // Not a terminal: plain progress lines, the window's texts.
    EXPECT_NE(r.out.find("Waiting...\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Receiving... 50%\nReceiving... 100%\n"), std::string::npos) << r.out;
}

TEST_F(ReceiveVerbs, ImageIsSavedAsBmp) {
    const Outcome r = Run("splicer,image=4x2", "image -o pic 7");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Files(), std::vector<std::string>{"pic.bmp"});
    EXPECT_EQ(fs::file_size(folder / "pic.bmp"), 54u + 12 * 2);
    const Outcome named = Run("splicer,image=4x2", "image -o Zo\u00eb-\u00e5ngstr\u00f6m.bmp 7");
    ASSERT_EQ(named.exitCode, 0) << named.out;
    EXPECT_EQ(Files(), (std::vector<std::string>{"Zo\u00eb-\u00e5ngstr\u00f6m.bmp", "pic.bmp"}));
    EXPECT_NE(named.out.find("Zo\u00eb-\u00e5ngstr\u00f6m.bmp\n"), std::string::npos) << "the name printed as given:\n" << named.out;
    // A folder whose name holds a space, given with the system's separator last (on Windows a
    // backslash before the closing quote of the command line, which must stay a backslash).
    fs::remove(folder / "pic.bmp");
    fs::remove(folder / PathOf("Zo\u00eb-\u00e5ngstr\u00f6m.bmp"));
    fs::create_directory(folder / "my pics");
    const tessaly::testing::RunOutcome inFolder = tessaly::testing::RunCli(
        {"image", "-o", "my pics" + std::string(1, static_cast<char>(fs::path::preferred_separator)), "7"},
        SplicerEnvironment("splicer,image=4x2"), {.folder = Utf8(folder), .errIntoOut = true});
    ASSERT_EQ(inFolder.exitCode, 0) << inFolder.out;
    const std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].starts_with("my pics/") && files[0].ends_with(".bmp")) << files[0];
}

struct FailureCase {
    const char* splicer;
    const char* arguments;
    int exitCode;
    const char* text;
};

TEST_F(ReceiveVerbs, FailuresHaveTheirTextAndExitCodeAndLeaveNoFile) {
    // Replies 1 and 2 are the splicer's identification when the verb opens it.
    const FailureCase cases[] = {
        {"none", "history -o h.csv", 2, "Not connected."},
        {"splicer,history=0", "history -o h.csv", 13, "Error: Export file not found, Please Check it on Machine."},
        {"splicer,fault=noreply@3", "history -o h.csv", 12, "tessaly-cli: Send command failed."},
        // A fault in the middle of a download.
        {"splicer,history=100000,fault=noreply@62", "history -o h.csv", 15, "tessaly-cli: Receive data failed."},
        {"splicer,history=6000000", "history -o h.csv", 14, "5242880"},
        {"splicer", "image -o x.bmp -- -3", 11, "tessaly-cli: Image ID out of limit."},
        {"splicer", "image -o x.bmp 0", 11, "tessaly-cli: Image ID out of limit."},
        {"splicer", "image -o x.bmp 501", 11, "tessaly-cli: Image ID out of limit."},
        {"splicer", "image -o x.bmp seven", 11, "tessaly-cli: Image ID out of limit."},
        {"splicer,image=10x10,fault=badlen@3:100", "image -o x.bmp 5", 16, "Image data invalid"},
        {"splicer,fault=badlen@3:0", "image -o x.bmp 5", 13, "Error: Image not found, Please Check it on Machine."},
        {"splicer,image=4x2", "image -o no/such/folder/x.bmp 5", 17, "tessaly-cli: Create file failed."},
        {"splicer", "image -o x.bmp -3", 11, "tessaly-cli: Image ID out of limit."},
        {"splicer", "image", 64, ""},
#ifdef _WIN32
        // A name the system keeps for a device would take the file there, or nowhere.
        {"splicer,history=1000", "history -o aux.csv", 17, "tessaly-cli: aux.csv: a device name on Windows"},
        {"splicer,image=4x2", "image -o COM1.bmp 5", 17, "tessaly-cli: COM1.bmp: a device name on Windows"},
#endif
    };
    for (const FailureCase& c : cases) {
        const Outcome r = Run(c.splicer, c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.splicer << " / " << c.arguments << "\n" << r.out;
        EXPECT_NE(r.out.find(c.text), std::string::npos) << c.arguments << "\n" << r.out;
        EXPECT_TRUE(Files().empty()) << c.splicer << " / " << c.arguments;
    }
}

// Where -o puts the file: a folder (with or without its slash) takes the default name, "-" and
// a link to standard output (as /dev/stdout) are standard output, and a default name that is taken (as by a run earlier in the
// same second) is never replaced.
TEST_F(ReceiveVerbs, WhereTheOutputOptionPutsTheFile) {
    struct Case {
        const char* what;
        const char* arguments;
        bool taken;                      // default names of the next ten seconds exist already
        std::vector<std::string> files;  // beneath the scratch folder, the time as "?"
        size_t bytesOnStdout;            // the CSV itself; 0 when stdout holds only the path
        const char* takenIn = "";        // where the taken names are, beneath the scratch folder
    };
    const std::vector<std::string> tenTaken(10, "FS_History_?.csv");
    std::vector<std::string> suffixed = {"FS_History_?-2.csv"};
    suffixed.insert(suffixed.end(), tenTaken.begin(), tenTaken.end());
    std::vector<std::string> suffixedInOut;
    for (const std::string& name : suffixed) suffixedInOut.push_back("out/" + name);
    const Case cases[] = {
        {"a folder with its slash", "history -o out/", false, {"out/FS_History_?.csv"}, 0},
        {"a folder without its slash", "history -o out", false, {"out/FS_History_?.csv"}, 0},
#ifdef _WIN32
        {"a folder with its backslash", "history -o out\\", false, {"out/FS_History_?.csv"}, 0},
#endif
        {"a folder of non-ASCII letters", "history -o Zo\u00eb", false, {"Zo\u00eb/FS_History_?.csv"}, 0},
        {"standard output", "history -o -", false, {}, 992},
#ifndef _WIN32
        // "stdout" is a link to the process's own standard output, as /dev/stdout is: written
        // into, under its own name. Through /proc, so that a save that wrongly renamed onto the
        // link's end could never replace a node of the system's /dev.
        {"standard output by its device name", "history -o stdout", false, {}, 992},
#endif
        {"a default name that is taken", "history", true, suffixed, 0},
        {"a default name that is taken in the folder given", "history -o out/", true, suffixedInOut, 0, "out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
        fs::create_directories(folder / "out");
        fs::create_directories(folder / PathOf("Zo\u00eb"));
#ifndef _WIN32
        fs::create_symlink("/proc/self/fd/1", folder / "stdout");
#endif
        std::vector<std::string> planted;
        for (int second = 0; c.taken && second < 10; ++second) {
            const std::time_t when = std::time(nullptr) + second;
            std::tm local{};
            tessaly::platform::LocalTime(when, local);
            char name[64];
            std::snprintf(name, sizeof name, "FS_History_%02d%02d%02d%02d%02d%02d.csv", local.tm_year % 100,
                          local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
            const fs::path at = fs::path(c.takenIn) / name;
            planted.push_back(Utf8(at));
            std::ofstream(folder / at) << "old";
        }
        const tessaly::testing::RunOutcome r =
            tessaly::testing::RunCli(tessaly::testing::Words(c.arguments), SplicerEnvironment("splicer,history=1000"),
                                     {.folder = Utf8(folder), .errIntoOut = false});
        ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
        std::vector<std::string> files;
        for (std::string name : Files()) {
            if (const size_t at = name.find("FS_History_"); at != std::string::npos) name.replace(at + 11, 12, "?");
            files.push_back(name);
        }
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.files);
        for (const std::string& name : planted) {
            std::ifstream in(folder / PathOf(name));
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old") << name << " was replaced";
        }
        if (c.bytesOnStdout != 0) {
            EXPECT_EQ(r.out.size(), c.bytesOnStdout);
        } else {
            EXPECT_NE(r.out.find(".csv\n"), std::string::npos) << "the saved path is printed:\n" << r.out;
        }
    }
}

TEST_F(ReceiveVerbs, AFullDiskLeavesNoFile) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no file-size limit to stand in for the full disk";
#else
    // A file-size limit stands in for the full disk: the write fails part-way.
    const tessaly::testing::ShellOutcome r = tessaly::testing::RunShell(
        "cd '" + folder.string() + "' && ulimit -f 64 && LD_LIBRARY_PATH='" + TESSALY_VSPLICER_LIB +
        "' TESSALY_VSPLICER=splicer,history=200000 '" + TESSALY_CLI + "' history -o h.csv 2>&1");
    EXPECT_EQ(r.exitCode, 17) << r.out;
    EXPECT_NE(r.out.find("tessaly-cli: Create file failed."), std::string::npos) << r.out;
    EXPECT_TRUE(Files().empty()) << "neither the file nor a temporary one stays";
#endif
}

TEST_F(ReceiveVerbs, ImagesSkipsMissingOnesAndSummarises) {
    // Image 2's header reply (the fifth reply, after two of identification and two of image
    // 1) announces no image.
    const Outcome r = Run("splicer,image=2x2,fault=badlen@5:0", "images 1-3 -d backup");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Files(), (std::vector<std::string>{"backup/image-001.bmp", "backup/image-003.bmp"}));
    EXPECT_NE(r.out.find("image 2: Error: Image not found, Please Check it on Machine."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("images 1-3: 2 saved, 1 not on the splicer, 0 damaged, in backup\n"), std::string::npos)
        << r.out;
}

// A single number and a range of one are ranges too, and so are three-digit numbers up to the
// last image the splicer keeps.
TEST_F(ReceiveVerbs, ImagesRunsEveryImageOfTheRange) {
    struct Case {
        const char* range;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"7", {"image-007.bmp"}},
        {"5-5", {"image-005.bmp"}},
        {"498-500", {"image-498.bmp", "image-499.bmp", "image-500.bmp"}},
    };
    for (const Case& c : cases) {
        const Outcome r = Run("splicer,image=2x2", std::string("images ") + c.range + " -d " + c.range);
        EXPECT_EQ(r.exitCode, 0) << c.range << "\n" << r.out;
        std::vector<std::string> want;
        for (const std::string& f : c.files) want.push_back(std::string(c.range) + "/" + f);
        EXPECT_EQ(Files(), want) << c.range;
        fs::remove_all(folder / c.range);
    }
    // A folder of non-ASCII letters, made by the run.
    const Outcome r = Run("splicer,image=2x2", "images 1-2 -d \u00e5r/Zo\u00eb");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(Files(), (std::vector<std::string>{"\u00e5r/Zo\u00eb/image-001.bmp", "\u00e5r/Zo\u00eb/image-002.bmp"}));
    EXPECT_NE(r.out.find("images 1-2: 2 saved, 0 not on the splicer, 0 damaged, in \u00e5r/Zo\u00eb\n"), std::string::npos)
        << r.out;
}

TEST_F(ReceiveVerbs, ImagesCountsADamagedImageAndExits16) {
    // Image 2's header reply (the fifth) announces fewer bytes than its 10 x 10 pixels need.
    const Outcome r = Run("splicer,image=10x10,fault=badlen@5:100", "images 1-3 -d backup");
    EXPECT_EQ(r.exitCode, 16) << r.out;
    EXPECT_EQ(Files(), (std::vector<std::string>{"backup/image-001.bmp", "backup/image-003.bmp"}));
    EXPECT_NE(r.out.find("images 1-3: 2 saved, 0 not on the splicer, 1 damaged, in backup\n"), std::string::npos)
        << r.out;
}

TEST_F(ReceiveVerbs, ImagesStopsAtAFailedTransferAndSaysWhere) {
    // Image 2's data reply (the sixth) never comes.
    const Outcome r = Run("splicer,image=2x2,fault=noreply@6", "images 1-3 -d backup");
    EXPECT_EQ(r.exitCode, 15) << r.out;
    EXPECT_EQ(Files(), std::vector<std::string>{"backup/image-001.bmp"});
    EXPECT_NE(r.out.find("image 2: Receive data failed."), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 saved, 0 not on the splicer, 0 damaged, in backup; stopped at image 2"), std::string::npos)
        << r.out;
}

// A stop signal mid-download ends the run at the next exchange: exit 130, neither the file nor
// a temporary one left. The splicer is slowed so that the download is still running when the
// line the test waits for appears on stderr.
TEST_F(ReceiveVerbs, AStopSignalMidDownloadLeavesNoFile) {
    struct Case {
        const char* splicer;
        std::vector<std::string> arguments;  // after the program
        const char* lineStart;  // on stderr, once the download has begun
        int signal;
        const char* says;  // on stdout, besides nothing
    };
    const std::string out = Utf8(folder) + "/";
    const Case cases[] = {
        {"splicer,history=5242880,latency_us=500", {"history", "-o", out}, "Receiving... ", SIGINT, ""},
        {"splicer,history=5242880,latency_us=500", {"history", "-o", out + "named.csv"}, "Receiving... ", SIGTERM, ""},
        {"splicer,image=1000x1000,latency_us=500", {"image", "-o", out, "7"}, "Receiving... ", SIGINT, ""},
        // Image 1 (its header is the third reply) is not on the splicer; image 2 is being read
        // once that is said.
        {"splicer,image=1000x1000,latency_us=500,fault=badlen@3:0", {"images", "1-3", "-d", out + "backup"},
         "image 1: ", SIGINT, "images 1-3: 0 saved, 1 not on the splicer, 0 damaged, in " },
#ifndef _WIN32
        // The terminal or the ssh session closed, a reader gone: the same clean stop.
        {"splicer,history=5242880,latency_us=500", {"history", "-o", out}, "Receiving... ", SIGHUP, ""},
        {"splicer,image=1000x1000,latency_us=500", {"image", "-o", out + "named.bmp", "7"}, "Receiving... ", SIGPIPE, ""},
#endif
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv{tessaly::testing::CliProgram()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        tessaly::testing::ChildProcess cli(argv, SplicerEnvironment(c.splicer));
        ASSERT_TRUE(cli.Started());
        std::optional<std::string> line;
        while ((line = cli.NextErrLine()) && !line->starts_with(c.lineStart)) {}
        ASSERT_TRUE(line) << c.arguments[0] << ": the download never began\n" << cli.Err();
        EXPECT_EQ(cli.StopWith(c.signal), 130) << c.arguments[0];
        const std::string said = cli.RestOfOut();
        const std::string err = cli.Err();
        EXPECT_NE(err.find("tessaly-cli: stopped by a signal; nothing was written"), std::string::npos) << err;
        if (*c.says == 0) EXPECT_EQ(said, "") << c.arguments[0];
        else EXPECT_TRUE(said.starts_with(c.says) && said.ends_with("; stopped at image 2\n")) << said;
        EXPECT_EQ(Files(), std::vector<std::string>{}) << c.arguments[0] << " " << c.signal;
    }
}

// A stop that comes once the last block has arrived is too late to stop anything: the save
// goes on to its end, whole under its name, and no temporary file is left, whichever signal it
// was (a closed terminal used to kill the run mid-save, leaving its temporary file).
TEST_F(ReceiveVerbs, AStopAtTheSaveLetsItFinishWhole) {
#ifdef _WIN32
    const int signals[] = {SIGINT};
#else
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
#endif
    for (const int signal : signals) {
        SCOPED_TRACE(signal);
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
        tessaly::testing::ChildProcess cli({tessaly::testing::CliProgram(), "history", "-o", Utf8(folder / "h.csv")},
                                           SplicerEnvironment("splicer,history=5242880"));
        ASSERT_TRUE(cli.Started());
        std::optional<std::string> line;
        while ((line = cli.NextErrLine()) && *line != "Receiving... 100%") {}
        ASSERT_TRUE(line) << cli.Err();
        EXPECT_EQ(cli.StopWith(signal), 0) << cli.Err();
        EXPECT_EQ(Files(), std::vector<std::string>{"h.csv"});
        std::error_code missing;
        EXPECT_EQ(fs::file_size(folder / "h.csv", missing), 5242880u - 8) << missing.message();
    }
}

// image-NNN.bmp are names the program chooses: what is at one (an earlier run's image, a link
// planted in a shared folder, a FIFO) is never replaced, followed or written into; the image
// takes the next free suffix, and stderr says where it went.
TEST_F(ReceiveVerbs, ImagesNeverReplaceOrWriteThroughWhatIsAtTheirNames) {
    struct Case {
        const char* what;
        std::function<bool(const fs::path& at)> plant;  // false: this system cannot make it
        std::function<void(const fs::path& at)> check;  // what was planted, afterwards
    };
    const fs::path outside = folder / "outside.bmp";
    const Case cases[] = {
        {"an earlier run's image",
         [](const fs::path& at) { return static_cast<bool>(std::ofstream(at) << "old"); },
         [](const fs::path& at) {
             std::ifstream in(at);
             EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
         }},
        {"a symbolic link to another file",
         [&](const fs::path& at) {
             std::ofstream(outside) << "keep";
             std::error_code refused;
             fs::create_symlink(outside, at, refused);
             return !refused;
         },
         [&](const fs::path& at) {
             EXPECT_TRUE(fs::is_symlink(at));
             std::ifstream in(outside);
             EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep") << "written through the link";
         }},
#ifndef _WIN32
        // Written into, it would hold the run until someone read it.
        {"a FIFO", [](const fs::path& at) { return ::mkfifo(at.c_str(), 0600) == 0; },
         [](const fs::path& at) { EXPECT_TRUE(fs::is_fifo(at)); }},
#endif
    };
    std::string notMade;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
        fs::create_directory(folder / "backup");
        const fs::path at = folder / "backup" / "image-002.bmp";
        if (!c.plant(at)) {
            notMade += std::string(notMade.empty() ? "" : ", ") + c.what;
            continue;
        }
        const tessaly::testing::RunOutcome r =
            tessaly::testing::RunCli({"images", "1-2", "-d", "backup"}, SplicerEnvironment("splicer,image=2x2"),
                                     {.folder = Utf8(folder), .errIntoOut = true}, std::chrono::seconds(30));
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_TRUE(fs::is_regular_file(folder / "backup" / "image-001.bmp"));
        std::error_code missing;
        EXPECT_EQ(fs::file_size(folder / "backup" / "image-002-2.bmp", missing), 54u + 8 * 2) << missing.message();
        EXPECT_NE(r.out.find("image 2: image-002.bmp is taken; saved as backup"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("images 1-2: 2 saved,"), std::string::npos) << r.out;
        c.check(at);
    }
    if (!notMade.empty()) GTEST_SKIP() << "this system would not make: " << notMade;
}

#ifndef _WIN32
// Standard error into a pipe nobody reads: once the pipe is full, every log line would wait for
// good. A stop must still end the run, with its usual code and no temporary file. The log's
// line per image fills a pipe cut to one page long before the range ends.
TEST_F(ReceiveVerbs, AStopEndsARunWhoseStderrNobodyReads) {
    int err[2];
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    ASSERT_GT(::fcntl(err[0], F_SETPIPE_SZ, 4096), 0);
    tessaly::testing::Environment environment = SplicerEnvironment("splicer,image=2x2");
    environment.emplace_back("TESSALY_DEBUG", "debug");
    tessaly::testing::RawChild cli({tessaly::testing::CliProgram(), "images", "1-500", "-d", Utf8(folder)},
                                   environment, -1, err[1]);
    ::close(err[1]);
    ASSERT_TRUE(cli.Started());
    // Full: what is queued no longer grows.
    int queued = -1, before = -2;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (queued != before && std::chrono::steady_clock::now() < until) {
        before = queued;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::ioctl(err[0], FIONREAD, &queued);
    }
    ASSERT_GT(queued, 0) << "nothing was logged";
    ::kill(cli.Pid(), SIGTERM);
    EXPECT_EQ(cli.Wait(std::chrono::seconds(20)), 130);
    ::close(err[0]);
    const std::vector<std::string> files = Files();
    EXPECT_LT(files.size(), 500u) << "the run was not held up at all";
    for (const std::string& name : files) EXPECT_TRUE(name.starts_with("image-")) << name;
}

// Standard output whose reader is gone: the write fails (EPIPE) and says so, as any other file
// that cannot be written, instead of the run being killed without a word.
TEST_F(ReceiveVerbs, AClosedStandardOutputIsAWriteThatFailed) {
    int out[2], err[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    ::close(out[0]);
    tessaly::testing::RawChild cli({tessaly::testing::CliProgram(), "history", "-o", "-"},
                                   SplicerEnvironment("splicer,history=1000"), out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    ASSERT_TRUE(cli.Started());
    std::string said;
    char chunk[4096];
    for (ssize_t n; (n = ::read(err[0], chunk, sizeof chunk)) > 0;) said.append(chunk, static_cast<size_t>(n));
    ::close(err[0]);
    EXPECT_EQ(cli.Wait(std::chrono::seconds(20)), 17) << said;
    EXPECT_NE(said.find("tessaly-cli: standard output: Broken pipe"), std::string::npos) << said;
}
#endif

TEST_F(ReceiveVerbs, BadRangesAndModelCodesAreRefusedBeforeTheSplicerIsSought) {
    // With no splicer attached, a verb that went looking would exit 2.
    for (const char* arguments : {"images 0-3", "images 5-2", "images 1-501", "images abc", "images 1-", "set-model 6",
                                  "set-model -- -1", "set-model x", "set-model 10"}) {
        const Outcome r = Run("none", arguments);
        EXPECT_EQ(r.exitCode, 64) << arguments << "\n" << r.out;
        EXPECT_EQ(r.out.find("Not connected"), std::string::npos) << arguments;
    }
    EXPECT_NE(Run("none", "set-model 6").out.find("nothing was sent"), std::string::npos);
}

TEST_F(ReceiveVerbs, SetModelWritesOrSaysThereIsNoSplicer) {
    const Outcome written = Run("splicer", "set-model 3");
    EXPECT_EQ(written.exitCode, 0) << written.out;
    EXPECT_EQ(written.out, "Model code 3 written.\n");
    EXPECT_EQ(Run("none", "set-model 3").exitCode, 2);
}

TEST_F(ReceiveVerbs, HelpFitsEightyColumnsAndListsTheExitCodes) {
    struct Case {
        const char* verb;
        std::vector<const char*> codes;
    };
    const Case cases[] = {
        {"history", {"0 ", "2 ", "12 ", "13 ", "14 ", "15 ", "17 ", "64 ", "130 "}},
        {"image", {"0 ", "11 ", "12 ", "13 ", "15 ", "16 ", "17 ", "64 ", "130 "}},
        {"images", {"0 ", "11 ", "13 ", "15 ", "16 ", "17 ", "64 ", "130 "}},
        {"set-model", {"0 ", "2 ", "18 ", "64 "}},
    };
    for (const Case& c : cases) {
        const Outcome r = Run("none", std::string(c.verb) + " --help");
        EXPECT_EQ(r.exitCode, 0) << c.verb;
        EXPECT_NE(r.out.find("tessaly-cli " + std::string(c.verb)), std::string::npos) << r.out;
        for (const char* code : c.codes) EXPECT_NE(r.out.find("\n  " + std::string(code)), std::string::npos) << c.verb << code;
        size_t start = 0;
        while (start < r.out.size()) {
            const size_t end = r.out.find('\n', start);
            EXPECT_LE(r.out.substr(start, end - start).size(), 80u) << r.out.substr(start, end - start);
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
}

}  // namespace
