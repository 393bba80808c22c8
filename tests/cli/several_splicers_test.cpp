// tessaly-cli with several splicers on the drop-in library's bus: list, choosing one by serial
// number or port path, the open choice that sends nothing, a splicer that moves to another
// port, and watch reporting every splicer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "cli_run.h"
#include "platform/error_text.h"
#include "scratch_folder.h"
#include "watch_line.h"

namespace {

using tessaly::testing::RunCli;
using tessaly::testing::RunOutcome;
using tessaly::testing::SplicerEnvironment;
using tessaly::testing::TextAfterTimestamp;

// A port path as list prints it: Windows tells none.
std::string Port(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return "-";
#else
    return path;
#endif
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

std::string Status(const std::string& serial, const char* model = "0x1f", const char* version = "2.1.0") {
    return "SN: " + serial + "  |  Model: " + model + "  |  Version: " + version;
}

TEST(CliList, OneLinePerSplicerWithWhyOneWasNotIdentified) {
    struct Case {
        const char* splicer;
        std::vector<std::string> lines;  // each line starts so; as many lines
    };
    const Case cases[] = {
        {"splicer;splicer,serial=XY123,model=0x0a,version=205,port=1-3.2",
         {Port("1-1") + "  001/001  " + Status("AB1234"), Port("1-3.2") + "  001/002  " + Status("XY123", "0x0a", "2.0.5")}},
        // Listed by port path, whatever the order of the bus: 1-2 before 1-10, the second bus last
        // (where no port path is known, by bus and device number).
        {"splicer,serial=C,port=2-1;splicer,serial=B,port=1-10;splicer,serial=A,port=1-2",
#ifdef _WIN32
         {"-  001/001  " + Status("B"), "-  001/002  " + Status("A"), "-  002/001  " + Status("C")}},
#else
         {"1-2  001/002  " + Status("A"), "1-10  001/001  " + Status("B"), "2-1  002/001  " + Status("C")}},
#endif
        {"splicer;splicer,serial=F,fail_open;splicer,serial=M,marker=0",
         {Port("1-1") + "  001/001  " + Status("AB1234"),
          Port("1-2") + "  001/002  could not be opened: cannot open the USB device: " + tessaly::platform::ErrorText(EACCES),
          Port("1-3") + "  001/003  did not identify itself"}},
        {"other_device,splicer", {Port("1-2") + "  001/002  " + Status("AB1234")}},
    };
    for (const Case& c : cases) {
        const RunOutcome r = RunCli({"list"}, SplicerEnvironment(c.splicer));
        EXPECT_EQ(r.exitCode, 0) << c.splicer << "\n" << r.err;
        EXPECT_EQ(r.err, "") << c.splicer;
        const std::vector<std::string> lines = Lines(r.out);
        ASSERT_EQ(lines.size(), c.lines.size()) << c.splicer << "\n" << r.out;
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].starts_with(c.lines[i])) << "'" << lines[i] << "'\nnot '" << c.lines[i] << "'";
    }
    const RunOutcome none = RunCli({"list"}, SplicerEnvironment("none"));
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_EQ(none.err, "tessaly-cli: no splicer is attached\n");
}

// What each splicer was sent, from the drop-in's report at exit.
std::string Requests(const RunOutcome& r, const std::string& serial, const std::string& port) {
    const std::string head = "TESSALY_VSPLICER: at exit: splicer " + serial + " at " + port + ": ";
    const size_t at = r.err.find(head);
    if (at == std::string::npos) return "(no report)";
    return r.err.substr(at + head.size(), r.err.find(' ', at + head.size()) - at - head.size());
}

// Every verb that talks to a splicer: with two attached and no choice it stops before any
// request (exit 6, the candidates named); --serial and --port each reach the one they name.
TEST(CliChoice, EveryVerbNeedsAChoiceAmongSeveralAndSendsToTheChosenOneOnly) {
    const tessaly::testing::ScratchFolder scratch("tessaly-choice-test");
    const std::string dir = scratch.Utf8();
    std::ofstream(scratch.Path() / "R8V1", std::ios::binary) << std::string(3000, 'x');
    const std::vector<std::vector<std::string>> verbs = {
        {"info"},
        {"history", "-o", dir + "/history.csv"},
        {"image", "-o", dir + "/image.bmp", "1"},
        {"images", "-d", dir + "/images", "1-2"},
        {"set-model", "1"},
        {"flash", dir + "/R8V1"},
    };
    const auto environment = SplicerEnvironment("report_requests,splicer;splicer,serial=XY123,image=8x4,history=600");
    for (const std::vector<std::string>& verb : verbs) {
        const RunOutcome open = RunCli(verb, environment);
        EXPECT_EQ(open.exitCode, 6) << verb[0] << "\n" << open.err;
        EXPECT_EQ(open.out, "") << verb[0];
        EXPECT_TRUE(open.err.starts_with("tessaly-cli: 2 splicers are attached (nothing was sent):\n"))
            << verb[0] << "\n" << open.err;
        EXPECT_NE(open.err.find("tessaly-cli: choose one with --serial SN"), std::string::npos) << verb[0] << "\n" << open.err;
#ifndef _WIN32
        EXPECT_NE(open.err.find("tessaly-cli:   port 1-1 (bus 001, device 001)\ntessaly-cli:   port 1-2 (bus 001, device 002)\n"),
                  std::string::npos)
            << open.err;
#endif
        EXPECT_EQ(Requests(open, "AB1234", "1-1"), "0") << verb[0];
        EXPECT_EQ(Requests(open, "XY123", "1-2"), "0") << verb[0];

        struct Chosen {
            std::vector<std::string> options;
            const char* firstAsked;  // what the splicer that is not chosen was sent
        };
        std::vector<Chosen> choices = {{{"--serial", "XY123"}, "2"}};  // it was asked who it is
#ifndef _WIN32
        choices.push_back({{"--port", "1-2"}, "0"});
#endif
        for (const Chosen& chosen : choices) {
            std::vector<std::string> arguments = verb;
            arguments.insert(arguments.begin() + 1, chosen.options.begin(), chosen.options.end());
            const RunOutcome r = RunCli(arguments, environment);
            EXPECT_EQ(r.exitCode, 0) << verb[0] << " " << chosen.options[0] << "\n" << r.out << r.err;
            EXPECT_EQ(Requests(r, "AB1234", "1-1"), chosen.firstAsked) << verb[0] << " " << chosen.options[0];
            EXPECT_NE(Requests(r, "XY123", "1-2"), "0") << verb[0] << " " << chosen.options[0];
        }
    }
    // With one splicer nothing is needed, and a choice that names it does no harm.
    EXPECT_EQ(RunCli({"info"}, SplicerEnvironment("splicer")).out, "Connected.    " + Status("AB1234") + "\n");
    EXPECT_EQ(RunCli({"info", "--serial", "AB1234"}, SplicerEnvironment("splicer")).exitCode, 0);
}

TEST(CliChoice, AnAbsentChoiceIsNamed) {
    struct Case {
        std::vector<std::string> arguments;
        const char* splicer;
        int exitCode;
        const char* out;
        const char* says;
    };
    const Case cases[] = {
        {{"info", "--serial", "NOPE"}, "splicer;splicer,serial=XY123", 2, "Not connected.\n",
         "tessaly-cli: no splicer with serial number NOPE is attached\n"},
        {{"history", "--port", "1-9"}, "splicer;splicer,serial=XY123", 2, "", "tessaly-cli: no splicer at port 1-9 is attached\n"},
        {{"set-model", "--serial", "XY123", "--port", "1-1", "2"}, "splicer;splicer,serial=XY123", 2, "",
         "tessaly-cli: no splicer with serial number XY123 at port 1-1 is attached\n"},
        {{"flash", "--serial", "NOPE", "R8V1"}, "none", 2, "", "tessaly-cli: no splicer with serial number NOPE is attached\n"},
        // The one that cannot be opened may be the one asked for: its reason follows.
        {{"info", "--serial", "NOPE"}, "splicer;splicer,fail_claim=EBUSY", 2, "Not connected.\n",
         "tessaly-cli: a splicer is attached but could not be opened: cannot claim interface 0"},
    };
    const tessaly::testing::ScratchFolder scratch("tessaly-choice-test");
    std::ofstream(scratch.Path() / "R8V1") << "firmware";
    for (const Case& c : cases) {
#ifdef _WIN32
        if (std::find(c.arguments.begin(), c.arguments.end(), "--port") != c.arguments.end()) continue;  // a usage error there
#endif
        const RunOutcome r = RunCli(c.arguments, SplicerEnvironment(c.splicer), {.folder = scratch.Utf8(), .errIntoOut = false});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments[0] << "\n" << r.err;
        EXPECT_EQ(r.out, c.out) << c.arguments[0];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.arguments[0] << "\n" << r.err;
    }
}

// A splicer unplugged from port 1-1 and plugged into 1-4 (here: before the program first looks,
// init_delay_ms outlasting its first window) keeps its serial number: --serial finds it, --port
// 1-1 no longer does.
TEST(CliChoice, AMovedSplicerKeepsItsSerialNumberNotItsPort) {
    const std::string moving = "splicer,serial=M,port=1-1,present_ms=0-1000;splicer,serial=M,port=1-4,present_ms=1000-;"
                               "splicer,serial=O,port=1-2";
    struct Case {
        const char* arguments;
        bool moved;
        int exitCode;
        const char* firstLine;
    };
    const std::string m = "Connected.    " + Status("M");
    const Case cases[] = {
        {"info --serial M", false, 0, m.c_str()},
        {"info --port 1-1", false, 0, m.c_str()},
        {"info --serial M", true, 0, m.c_str()},
        {"info --port 1-1", true, 2, "Not connected."},
        {"info --port 1-4", true, 0, m.c_str()},
    };
    for (const Case& c : cases) {
#ifdef _WIN32
        if (std::string(c.arguments).find("--port") != std::string::npos) continue;
#endif
        const RunOutcome r = RunCli(tessaly::testing::Words(c.arguments),
                                    SplicerEnvironment(moving + (c.moved ? ";init_delay_ms=1500" : "")));
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments << (c.moved ? " (moved)" : "") << "\n" << r.err;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.firstLine) << c.arguments << (c.moved ? " (moved)" : "");
    }
#ifndef _WIN32
    const RunOutcome list = RunCli({"list"}, SplicerEnvironment(moving + ";init_delay_ms=1500"));
    EXPECT_EQ(Lines(list.out), (std::vector<std::string>{"1-2  001/002  " + Status("O"), "1-4  001/003  " + Status("M")}));
#endif
}

// Watching every splicer: each by its status line, "Disconnected." for one that leaves while
// another stays. With a choice watch follows one: by serial number across a move, by port not.
TEST(CliWatch, SeveralSplicersEachByItsSerialNumber) {
    const std::string moving = "splicer,serial=M,port=1-1,present_ms=0-1900;splicer,serial=M,port=1-4,present_ms=1900-;"
                               "splicer,serial=O,port=1-2";
    struct Case {
        std::string splicer;
        std::vector<std::string> options;
        std::vector<std::string> lines;
        int afterMs;  // then the rest of stdout must stay empty this long
    };
    std::vector<Case> cases = {
        {"splicer,serial=A,present_ms=0-1900;splicer,serial=B", {},
         {"Connected.    " + Status("A"), "Connected.    " + Status("B"), "Disconnected.    SN: A"}, 0},
        {moving, {"--serial", "M"}, {"Connected.    " + Status("M"), "Not connected.", "Connected.    " + Status("M")}, 0},
    };
#ifndef _WIN32
    cases.push_back({moving, {"--port", "1-1"}, {"Connected.    " + Status("M"), "Not connected."}, 2500});
#endif
    for (const Case& c : cases) {
        std::vector<std::string> argv{tessaly::testing::CliProgram(), "watch"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        tessaly::testing::ChildProcess watch(argv, SplicerEnvironment(c.splicer + ";report_at_exit"));
        ASSERT_TRUE(watch.Started());
        for (const std::string& expected : c.lines) EXPECT_EQ(TextAfterTimestamp(watch.NextLine()), expected) << c.splicer;
        if (c.afterMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c.afterMs));
        EXPECT_EQ(watch.StopWith(SIGINT), 0) << c.splicer;
        EXPECT_EQ(watch.RestOfOut(), "") << c.splicer;
        EXPECT_NE(watch.Err().find("at exit: 0 open handles, 0 claimed interfaces"), std::string::npos) << c.splicer;
    }
}

}  // namespace
