// tessaly-cli's history and image downloads through the system's libusb-0.1.so.4 against the
// virtual splicer behind emulated usbfs nodes: the saved files must be those the drop-in run
// saves, and a download the real library cuts short (unplug, time-out, overflow) must end with
// its documented exit code and leave no file behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;

using tessaly::testing::CliOutcome;
using tessaly::testing::Front;

class ReceiveUsbfs : public ::testing::Test {
protected:
    tessaly::testing::ScratchFolder scratch{"tessaly-usbfs-receive"};
    const fs::path& folder = scratch.Path();

    CliOutcome Run(Front front, const std::string& splicer, const std::string& arguments) {
        return tessaly::testing::RunCli(front, splicer, arguments, folder.string());
    }

    std::vector<char> Take(const std::string& name) {
        std::ifstream in(folder / name, std::ios::binary);
        std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        fs::remove(folder / name);
        return bytes;
    }

    bool Empty() const { return fs::is_empty(folder); }
};

TEST_F(ReceiveUsbfs, SavedFilesAreThoseOfTheDropIn) {
    struct Case {
        const char* splicer;
        const char* arguments;
        const char* file;
    };
    const Case cases[] = {
        {"splicer,history=20000", "history -o h.csv", "h.csv"},
        {"splicer,image=40x30", "image -o pic.bmp 7", "pic.bmp"},
    };
    for (const Case& c : cases) {
        const CliOutcome viaDropIn = Run(Front::DropIn, c.splicer, c.arguments);
        ASSERT_EQ(viaDropIn.exitCode, 0) << viaDropIn.out;
        const std::vector<char> expected = Take(c.file);
        const CliOutcome viaUsbfs = Run(Front::Usbfs, c.splicer, c.arguments);
        ASSERT_EQ(viaUsbfs.exitCode, 0) << viaUsbfs.out;
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(Take(c.file), expected) << c.arguments;
    }
}

TEST_F(ReceiveUsbfs, DownloadsCutShortLeaveNoFile) {
    // Replies 1 and 2 identify the splicer when the verb opens it; 3 is the header reply.
    struct Case {
        const char* what;
        const char* splicer;
        int exitCode;
        const char* text;
    };
    const Case cases[] = {
        {"no splicer", "none", 2, "Not connected."},
        {"pulled out mid-download", "splicer,history=100000,unplug_after=30", 15, "Receive data failed."},
        // The real 5 s time-out of a data read.
        {"no data reply", "splicer,history=100000,fault=noreply@40", 15, "Receive data failed."},
        // A data reply longer than asked reads as empty through the real library (the drop-in
        // hands over the part asked for): a failed read, the download ends.
        {"data reply longer than the read", "splicer,history=100000,fault=long@20:40", 15, "Receive data failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CliOutcome r = Run(Front::Usbfs, c.splicer, "history -o h.csv");
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
        EXPECT_TRUE(Empty()) << "no file, whole or partial";
    }
}

}  // namespace
