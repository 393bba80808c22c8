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

TEST(CliUsbfs, RunnerFailuresAreToldApart) {
    // The runner's own failure (125) must not pass for one of the program's exit codes.
    const CliOutcome noProgram = Shell(std::string("'") + VSPLICER_USBFS + "'");
    EXPECT_EQ(noProgram.exitCode, 125) << noProgram.out;
    const CliOutcome badProgram = Shell(std::string("'") + VSPLICER_USBFS + "' /nonexistent/program");
    EXPECT_EQ(badProgram.exitCode, 127) << badProgram.out;
}

}  // namespace
