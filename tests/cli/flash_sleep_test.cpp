// `tessaly-cli flash` keeps the PC from sleeping while it uploads: a stand-in logind on a bus of
// the test's own sees the lock while the upload runs and sees it gone however the program ends,
// a crash included; a dry run asks for none; without a system bus the upload goes on. Linux only:
// the Windows hold is tested with the upload (tests/firmware).
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "child_process.h"
#include "cli_run.h"
#include "mock_logind.h"
#include "scratch_folder.h"
#include "upload_support.h"

namespace tessaly {
namespace {

const testing::Inhibitor kUploadsLock{"sleep:shutdown:idle", "Tessaly", "Updating the splicer's firmware", "block"};

class CliSleepHold : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(logind.Ready()) << "no bus with a stand-in logind (dbus-daemon and python3-dbusmock installed?)";
    }
    // The virtual splicer `splicer`, on the test's bus.
    testing::Environment Environment(const std::string& splicer) const {
        testing::Environment environment = testing::SplicerEnvironment(splicer);
        for (const auto& variable : logind.BusEnvironment()) environment.push_back(variable);
        environment.emplace_back(testing::kTempFolderVariable, dir.Utf8());
        return environment;
    }
    testing::MockLogind logind;
    testing::ScratchFolder dir;
};

// The start packet's acknowledgement comes 1.5 s late, as from a splicer erasing its flash: the
// lock is seen while the program waits for it.
TEST_F(CliSleepHold, HeldWhileTheUploadRunsAndGoneHoweverTheProgramEnds) {
    enum class End { Itself, Sigint, Sigkill };
    struct Case {
        const char* what;
        const char* splicer;
        End end;
        int exitCode;  // -1: killed
    };
    const Case cases[] = {
        {"complete", "", End::Itself, 0},
        {"ten bad replies", ",fault=badsum@3-13", End::Itself, 21},
        {"unplugged", ",unplug_after=4", End::Itself, 23},
        {"SIGINT", "", End::Sigint, 26},
        {"SIGKILL", "", End::Sigkill, -1},
    };
    const std::string mlo = dir.Write("MLO", testing::Pattern(1500));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::ChildProcess flash({testing::CliProgram(), "flash", mlo},
                                    Environment(std::string("splicer,ack_delay_ms=1500") + c.splicer));
        ASSERT_TRUE(flash.Started());
        ASSERT_EQ(logind.WaitForCount(1), 1u);
        EXPECT_EQ(logind.Inhibitors(), std::vector<testing::Inhibitor>{kUploadsLock});
        int exitCode = -1;
        switch (c.end) {
        case End::Itself: exitCode = flash.Wait(); break;
        case End::Sigint: exitCode = flash.StopWith(SIGINT); break;
        case End::Sigkill:
            flash.Kill();
            exitCode = flash.Wait();
            break;
        }
        EXPECT_EQ(exitCode, c.exitCode) << flash.Err();
        EXPECT_EQ(logind.WaitForCount(0), 0u);
    }
    EXPECT_EQ(logind.InhibitCalls(), 5);
}

TEST_F(CliSleepHold, ADryRunAsksForNone) {
    const std::string mlo = dir.Write("MLO", testing::Pattern(1500));
    const testing::RunOutcome r = testing::Run({testing::CliProgram(), "flash", "--dry-run", mlo}, Environment("splicer"));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(logind.InhibitCalls(), 0);
}

// A container: no system bus at all. The upload goes on; -v tells why nothing was held, once.
TEST(CliSleepHoldWithoutABus, TheUploadCompletesWithOneInfoLine) {
    testing::ScratchFolder dir;
    const std::string mlo = dir.Write("MLO", testing::Pattern(1500));
    testing::Environment environment = testing::SplicerEnvironment("splicer");
    environment.emplace_back("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + dir.Utf8() + "/no-bus");
    environment.emplace_back(testing::kTempFolderVariable, dir.Utf8());
    const testing::RunOutcome r = testing::Run({testing::CliProgram(), "-v", "flash", mlo}, environment);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "Complete.\n");
    std::vector<std::string> notHeld;
    size_t start = 0;
    for (size_t end; (end = r.err.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = r.err.substr(start, end - start);
        if (line.find("not held off") != std::string::npos) notHeld.push_back(line);
    }
    ASSERT_EQ(notHeld.size(), 1u) << r.err;
    EXPECT_NE(notHeld[0].find("tessaly-cli info: "), std::string::npos) << notHeld[0];
}

}  // namespace
}  // namespace tessaly
