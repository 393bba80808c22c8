// tessaly-cli as a user runs it on a machine with a splicer: the system's libusb-0.1.so.4
// against emulated usbfs nodes served by vsplicer-usbfs. Status lines and exit codes must be
// those of the drop-in runs: the real library's time-outs, empty reads and vanishing device
// must all end in the documented outcome.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "child_process.h"
#include "cli_runner.h"
#include "watch_line.h"

namespace {

using tessaly::testing::CliOutcome;
using tessaly::testing::Front;
using tessaly::testing::RunCli;
using tessaly::testing::Shell;

CliOutcome UnderUsbfs(const std::string& splicer, const std::string& arguments) {
    return RunCli(Front::Usbfs, splicer, arguments);
}

std::string FirstLine(const std::string& s) { return s.substr(0, s.find('\n')); }

constexpr const char* kConnected = "Connected.    SN: AB1234  |  Model: 0x1f  |  Version: 2.1.0";

TEST(CliUsbfs, InfoStatusLineAndExitCode) {
    struct Case {
        const char* splicer;
        int exitCode;
        const char* firstLine;
    };
    const Case cases[] = {
        {"splicer", 0, kConnected},
        {"splicer,serial=ZX-0042,model=0x0a,version=205", 0,
         "Connected.    SN: ZX-0042  |  Model: 0x0a  |  Version: 2.0.5"},
        {"none", 2, "Not connected."},
        {"other_device", 2, "Not connected."},
        {"splicer,bus=2", 0, kConnected},
        {"splicer,marker=0", 4, "Not connected."},
        {"splicer,fail_claim=EBUSY", 3, "Not connected."},
        {"splicer,fail_configuration=EIO", 3, "Not connected."},
        // The first query's data reply fails its checksum, comes one byte too long (an empty
        // read through the real library), or never comes (a real 1 s time-out): the second
        // query succeeds.
        {"splicer,fault=badsum@2", 0, kConnected},
        {"splicer,fault=long@2:1", 0, kConnected},
        {"splicer,fault=noreply@2", 0, kConnected},
        {"splicer,fault=badsum@2,fault=badsum@4", 4, "Not connected."},
        // Unplugged at the identity header request or at its data request: gone.
        {"splicer,unplug_after=1", 2, "Not connected."},
        {"splicer,unplug_after=2", 2, "Not connected."},
    };
    for (const Case& c : cases) {
        const CliOutcome r = UnderUsbfs(c.splicer, "info");
        EXPECT_EQ(r.exitCode, c.exitCode) << c.splicer << "\n" << r.out;
        EXPECT_EQ(FirstLine(r.out), c.firstLine) << c.splicer << "\n" << r.out;
    }
}

TEST(CliUsbfs, OpenFailureGivesTheSystemsReason) {
    const CliOutcome r = UnderUsbfs("splicer,fail_claim=EBUSY", "info");
    EXPECT_NE(r.out.find("cannot claim interface 0 of the USB device: Device or resource busy"), std::string::npos)
        << r.out;
}

using tessaly::testing::TextAfterTimestamp;

TEST(CliUsbfs, WatchSeesTheSplicerComeAndGo) {
    // On the bus for its first 3 s: the monitor's first poll or, when it comes before the bed's
    // scheduler has plugged the splicer in, its second one (2 s later) finds it; a poll after 3 s
    // finds its node gone. The stop signal reaches tessaly-cli through the runner.
    tessaly::testing::ChildProcess watch({VSPLICER_USBFS, TESSALY_CLI, "watch"},
                                         {{"TESSALY_VSPLICER", "splicer,present_ms=0-3000"}});
    ASSERT_TRUE(watch.Started());
    std::string first = TextAfterTimestamp(watch.NextLine());
    if (first == "Not connected.") first = TextAfterTimestamp(watch.NextLine());
    EXPECT_EQ(first, kConnected);
    EXPECT_EQ(TextAfterTimestamp(watch.NextLine()), "Not connected.");
    EXPECT_EQ(watch.StopWith(SIGINT), 0);
    EXPECT_EQ(watch.RestOfOut(), "");
    EXPECT_EQ(watch.Err(), "");
}

// Several splicers, one node and one sysfs folder each (named by its port path): the system's
// library lists them in an order of its own; list orders them by port path.
TEST(CliUsbfs, SeveralSplicersAreListedAndChosen) {
    const std::string three = "splicer;splicer,serial=XY123,port=1-3.2;splicer,serial=F,port=2-1,fail_claim=EBUSY";
    const CliOutcome list = UnderUsbfs(three, "list");
    EXPECT_EQ(list.exitCode, 0) << list.out;
    EXPECT_EQ(list.out,
              "1-1  001/002  SN: AB1234  |  Model: 0x1f  |  Version: 2.1.0\n"
              "1-3.2  001/003  SN: XY123  |  Model: 0x1f  |  Version: 2.1.0\n"
              "2-1  002/002  could not be opened: cannot claim interface 0 of the USB device: Device or resource busy"
              " (is another program using the splicer?)\n");

    struct Case {
        const char* arguments;
        int exitCode;
        const char* firstLine;
    };
    const Case cases[] = {
        {"info --serial XY123", 0, "Connected.    SN: XY123  |  Model: 0x1f  |  Version: 2.1.0"},
        {"info --port 1-1", 0, kConnected},
        {"info --port 2-1", 3, "Not connected."},
        {"info --port 1-3", 2, "Not connected."},  // a hub's port, no splicer's
    };
    for (const Case& c : cases) {
        const CliOutcome r = UnderUsbfs(three, c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments << "\n" << r.out;
        EXPECT_EQ(FirstLine(r.out), c.firstLine) << c.arguments;
    }

    // No choice among two: nothing reaches either (the runner reports what each was sent).
    const CliOutcome open = UnderUsbfs("report_requests,splicer;splicer,serial=XY123", "history -o /dev/null");
    EXPECT_EQ(open.exitCode, 6) << open.out;
    EXPECT_NE(open.out.find("tessaly-cli:   port 1-1 (bus 001, device 002)\ntessaly-cli:   port 1-2 (bus 001, device 003)\n"),
              std::string::npos)
        << open.out;
    EXPECT_NE(open.out.find("at exit: splicer AB1234 at 1-1: 0 requests"), std::string::npos) << open.out;
    EXPECT_NE(open.out.find("at exit: splicer XY123 at 1-2: 0 requests"), std::string::npos) << open.out;
}

// Unplugged from 1-1 and plugged into 1-4 before the program looks (the program waits 1.5 s
// under the runner): the serial number finds it, the old port does not.
TEST(CliUsbfs, AMovedSplicerKeepsItsSerialNumberNotItsPort) {
    const std::string moving = "splicer,serial=M,port=1-1,present_ms=0-500;splicer,serial=M,port=1-4,present_ms=500-;"
                               "splicer,serial=O,port=1-2";
    struct Case {
        const char* arguments;
        int exitCode;
        const char* firstLine;
    };
    const Case cases[] = {
        {"info --serial M", 0, "Connected.    SN: M  |  Model: 0x1f  |  Version: 2.1.0"},
        {"info --port 1-1", 2, "Not connected."},
        {"info --port 1-4", 0, "Connected.    SN: M  |  Model: 0x1f  |  Version: 2.1.0"},
    };
    for (const Case& c : cases) {
        const CliOutcome r = Shell("TESSALY_VSPLICER='" + moving + "' '" + VSPLICER_USBFS + "' sh -c \"sleep 1.5; exec '" +
                                   TESSALY_CLI + "' " + c.arguments + "\"");
        EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments << "\n" << r.out;
        EXPECT_EQ(FirstLine(r.out), c.firstLine) << c.arguments;
    }
}

TEST(CliUsbfs, RunnerFailuresAreToldApart) {
    // The runner's own failure (125) must not pass for one of the program's exit codes.
    const CliOutcome noProgram = Shell(std::string("'") + VSPLICER_USBFS + "'");
    EXPECT_EQ(noProgram.exitCode, 125) << noProgram.out;
    const CliOutcome badProgram = Shell(std::string("'") + VSPLICER_USBFS + "' /nonexistent/program");
    EXPECT_EQ(badProgram.exitCode, 127) << badProgram.out;
}

}  // namespace
