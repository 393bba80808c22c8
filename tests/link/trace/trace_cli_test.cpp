// The trace and the log as a user meets them through tessaly-cli: a trace that cannot be
// written costs one warning line and never the run; a run killed mid-download leaves a trace
// that opens up to its last record; -v and TESSALY_DEBUG switch the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "capture_file.h"
#include "child_process.h"
#include "cli_run.h"
#include "vsplicer/replay.h"
#include "scratch_folder.h"
#ifndef _WIN32
#include "shell.h"
#endif
#include "tshark.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::ScratchFolder;
using testing::Environment;

struct CliRun {
    int exitCode;
    std::string out, err;
};

// `env` holds TESSALY_VSPLICER and the rest; the drop-in library is added here.
CliRun Cli(const std::vector<std::string>& args, const Environment& env) {
    Environment all = testing::SplicerEnvironment("");
    std::erase_if(all, [](const auto& v) { return v.first == "TESSALY_VSPLICER"; });
    all.insert(all.end(), env.begin(), env.end());
    const testing::RunOutcome r = testing::RunCli(args, all);
    EXPECT_NE(r.exitCode, -1) << "did not start or did not end";
    return {r.exitCode, r.out, r.err};
}

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(TraceCli, ATraceThatCannotBeWrittenIsOneWarningLine) {
    ScratchFolder scratch("tracecli");
    const fs::path link = scratch.Path() / "link.pcap";
    const fs::path target = scratch.Path() / "target";
    std::ofstream(target) << "keep";
    // mingw's std::filesystem makes no symbolic links, and Wine makes no reparse points.
    std::error_code noLink;
    fs::create_symlink(target, link, noLink);
    const std::string missing = (scratch.Path() / "none" / "t.pcap").string();
    const std::string firmware = (scratch.Path() / "R8V2").string();
    const std::string firmwareBytes(3000, '\x5a');
    std::ofstream(firmware, std::ios::binary) << firmwareBytes;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Environment env;
        std::string path;
        std::string outStart = "Connected.";
        size_t errLines = 1;  // the warning's, first
    } const cases[] = {
        {"--trace into a missing folder", {"--trace", missing, "info"}, {{"TESSALY_VSPLICER", "splicer"}}, missing},
        {"TESSALY_TRACE at a symbolic link", {"info"},
         {{"TESSALY_VSPLICER", "splicer"}, {"TESSALY_TRACE", link.string()}}, link.string()},
        // Written, it would take the firmware's place and be sent as the firmware.
        {"--trace at the file flashed", {"--trace", firmware, "flash", firmware}, {{"TESSALY_VSPLICER", "splicer"}},
         firmware, "Complete.", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (noLink && c.path == link.string()) continue;
        const CliRun r = Cli(c.args, c.env);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out.rfind(c.outStart, 0), 0u) << r.out;
        EXPECT_EQ(Lines(r.err), c.errLines) << r.err;
        EXPECT_EQ(r.err.rfind("tessaly-cli: warning: no USB trace: cannot write " + c.path + ": ", 0), 0u) << r.err;
    }
    std::ifstream in(target);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep");
    EXPECT_EQ(testing::Contents(firmware), firmwareBytes);
    if (noLink) GTEST_SKIP() << "the symbolic link row not run: this system makes no symbolic link";
}

// Killed (SIGKILL, TerminateProcess) in the middle of a 5 MiB download: every record written so
// far is whole, tshark reads them all, and the replay takes every completed transfer.
TEST(TraceCli, ARunKilledMidDownloadLeavesATraceThatOpens) {
    ScratchFolder scratch("tracecli");
    const std::string trace = (scratch.Path() / "killed.pcap").string();
    ChildProcess child({testing::CliProgram(), "--trace", trace, "history", "-o", (scratch.Path() / "h.csv").string()},
                       testing::SplicerEnvironment("splicer,history=5242880,latency_us=200"));
    ASSERT_TRUE(child.Started());
    // Killed once a few dozen blocks are in (a bound keeps a broken run from hanging the test).
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (std::error_code ec; (fs::file_size(trace, ec) < 40000 || ec) && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    child.Kill();
    EXPECT_EQ(child.Wait(), -1);  // killed, not ended

    vsplicer::Replay replay;
    std::string error;
    ASSERT_TRUE(replay.Load(trace, &error)) << error;
    if (!testing::kTsharkRuns) {
        EXPECT_GT(replay.Transfers(), 50u);
        GTEST_SKIP() << testing::kNoTshark << "; the replay read the trace";
    }
    const auto t = testing::Tshark(scratch, trace, "usb.transfer_type == 3",
                                   {"usb.urb_type", "usb.endpoint_address", "usb.urb_len", "usb.capdata"}, false);
    EXPECT_EQ(t.exitCode, 0);
    ASSERT_GT(t.rows.size(), 100u);
    ASSERT_LT(t.rows.size(), 4u * 10403u) << "the download ended before the kill";
    for (const auto& row : t.rows) {
        ASSERT_EQ(row.size(), 4u);
        // A reply is recorded whole: its bytes are as many as the completion says.
        if (row[0] == "'C'" && row[1] == "0x81") {
            EXPECT_EQ(row[3].size(), 2 * std::stoul(row[2]));
        }
    }
    EXPECT_GE(replay.Transfers(), t.rows.size() / 2 - 1);
}

#ifndef _WIN32
// Started with stdout and stderr closed, the program opens the trace and the saved file on
// numbers of their own: no log line, no output text in either, and the trace opens whole.
TEST(TraceCli, ClosedStandardStreamsPutNothingIntoTheTrace) {
    ScratchFolder scratch("tracecli");
    std::string command = "cd '" + scratch.Path().string() + "' &&";
    for (const auto& [name, value] : testing::SplicerEnvironment("splicer,history=3000"))
        command += " " + name + "='" + value + "'";
    command += " '" + testing::CliProgram() + "' -v --trace t.pcap history -o h.csv >&- 2>&-";
    const testing::ShellOutcome r = testing::RunShell(command);
    EXPECT_EQ(r.exitCode, 0);
    const fs::path trace = scratch.Path() / "t.pcap";
    const std::string bytes = testing::Contents(trace);
    EXPECT_TRUE(testing::WholeRecords(trace)) << bytes.size() << " bytes";
    EXPECT_EQ(bytes.find("tessaly-cli"), std::string::npos) << "a log line in the trace";
    EXPECT_EQ(bytes.find("Connected."), std::string::npos) << "the output in the trace";
    const std::string csv = testing::Contents(scratch.Path() / "h.csv");
    EXPECT_FALSE(csv.empty());
    EXPECT_EQ(csv.find("tessaly-cli"), std::string::npos) << "a log line in the saved file";
    vsplicer::Replay replay;
    std::string error;
    ASSERT_TRUE(replay.Load(trace.string(), &error)) << error;
    EXPECT_GT(replay.Transfers(), 8u);
    if (testing::kTsharkRuns) {
        const auto t = testing::Tshark(scratch, trace.string(), "", {"frame.number"}, false);
        EXPECT_EQ(t.exitCode, 0);
    }
}
#endif

TEST(LogCli, VerboseAndTheVariableSwitchTheLog) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* level;  // TESSALY_DEBUG, or null
        bool info, debug;
    } const cases[] = {
        {"nothing asked", {"info"}, nullptr, false, false},
        {"-v", {"-v", "info"}, nullptr, true, false},
        {"--verbose", {"--verbose", "info"}, nullptr, true, false},
        {"TESSALY_DEBUG=info", {"info"}, "info", true, false},
        {"TESSALY_DEBUG=error", {"info"}, "error", false, false},
        {"-v over TESSALY_DEBUG=error", {"-v", "info"}, "error", true, false},
        {"-v under TESSALY_DEBUG=debug", {"-v", "info"}, "debug", true, true},
    };
    const std::regex record("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z tessaly-cli (info|debug|warning|error): .*");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Environment env{{"TESSALY_VSPLICER", "splicer"}};
        if (c.level) env.emplace_back("TESSALY_DEBUG", c.level);
        const CliRun r = Cli(c.args, env);
        EXPECT_EQ(r.exitCode, 0);
        std::istringstream lines(r.err);
        bool info = false, debug = false;
        for (std::string line; std::getline(lines, line);) {
            EXPECT_TRUE(std::regex_match(line, record)) << line;
            info = info || line.find(" info: connection: Connected.    SN: AB1234") != std::string::npos;
            debug = debug || line.find(" debug: read transfer 4: 42 bytes announced") != std::string::npos;
        }
        EXPECT_EQ(info, c.info) << r.err;
        EXPECT_EQ(debug, c.debug) << r.err;
        if (!c.info && !c.debug) {
            EXPECT_EQ(r.err, "");
        }
    }
}

}  // namespace
}  // namespace tessaly
