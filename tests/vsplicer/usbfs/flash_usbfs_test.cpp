// tessaly-cli flash through the system's libusb-0.1.so.4 against the virtual splicer behind
// emulated usbfs nodes: image files and a package end as they do over the drop-in, a splicer
// slow to acknowledge a start packet is waited for through the real library, and a splicer
// pulled out in the middle of an upload ends the run as not connected, never as complete, and
// one that restarts after the upload is followed back by --wait.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli_runner.h"
#include "scratch_folder.h"
#include "zip_builder.h"

namespace {

namespace fs = std::filesystem;
using tessaly::testing::CliOutcome;
using tessaly::testing::Front;

class FlashUsbfs : public ::testing::Test {
protected:
    tessaly::testing::ScratchFolder scratch{"tessaly-usbfs-flash"};
    const fs::path& folder = scratch.Path();

    void SetUp() override {
        Write("MLO", tessaly::test::PatternBytes(5000, 1));
        Write("R8V1", tessaly::test::PatternBytes(1000, 2));
        tessaly::test::ZipArchive package;
        package.members = {tessaly::test::Deflated("MLO", tessaly::test::PatternBytes(6000, 3)),
                           tessaly::test::Stored("R8V1", tessaly::test::PatternBytes(1200, 4)),
                           tessaly::test::Deflated("readme.txt", "Release notes.\n")};
        Write("firmware.zip", package.Build());
    }

    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder / name, std::ios::binary) << bytes;
    }

    // The package is staged beneath the scratch folder, apart from other tests' runs.
    CliOutcome Flash(Front front, const std::string& splicer, const std::string& files) {
        return tessaly::testing::RunCli(front, splicer, "flash " + files, folder.string(),
                                        "TMPDIR='" + folder.string() + "'");
    }
};

TEST_F(FlashUsbfs, EndsAsOverTheDropIn) {
    for (const char* files : {"MLO R8V1", "firmware.zip"}) {
        SCOPED_TRACE(files);
        const CliOutcome viaDropIn = Flash(Front::DropIn, "splicer", files);
        const CliOutcome viaUsbfs = Flash(Front::Usbfs, "splicer", files);
        EXPECT_EQ(viaUsbfs.exitCode, 0) << viaUsbfs.out;
        EXPECT_NE(viaUsbfs.out.find("Complete."), std::string::npos) << viaUsbfs.out;
        EXPECT_EQ(viaUsbfs.exitCode, viaDropIn.exitCode);
        EXPECT_EQ(viaUsbfs.out, viaDropIn.out);
    }
}

TEST_F(FlashUsbfs, SlowOrVanishingSplicer) {
    struct Case {
        const char* what;
        const char* splicer;
        int exitCode;
        const char* text;
    };
    const Case cases[] = {
        // Each start packet is answered 1.2 s late, within the 5 s the read waits.
        {"a splicer erasing its flash first", "splicer,ack_delay_ms=1200", 0, "Complete."},
        // Requests 1 and 2 identify the splicer, 3 is the first start packet: it leaves after
        // taking the second data block.
        {"pulled out after a write", "splicer,unplug_after=5", 23, "Error: Device is not connected."},
        // It leaves 1.5 s after start, while the first start packet's acknowledgement is read.
        {"pulled out during an acknowledgement read", "splicer,ack_delay_ms=4000,present_ms=0-1500", 23,
         "Error: Device is not connected."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CliOutcome r = Flash(Front::Usbfs, c.splicer, "MLO R8V1");
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out;
        EXPECT_NE(r.out.find(c.text), std::string::npos) << r.out;
        if (c.exitCode != 0) {
            EXPECT_EQ(r.out.find("Complete."), std::string::npos) << r.out;
        }
    }
}

// The splicer restarts after the last file of the upload behind the system's library too: its
// node goes, and a node of a new device number comes at the same port, telling the new version.
TEST_F(FlashUsbfs, RestartsAfterTheUpload) {
    const CliOutcome r = Flash(Front::Usbfs, "splicer,restart_after_upload=800,restart_files=2,restart_version=220",
                               "--wait=20 MLO R8V1");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("Complete.\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Version: 2.1.0 -> 2.2.0\n"), std::string::npos) << r.out;
    // Without a restart the wait runs out, through the real library as over the drop-in.
    const CliOutcome stays = Flash(Front::Usbfs, "splicer", "--wait=1 MLO R8V1");
    EXPECT_EQ(stays.exitCode, 30) << stays.out;
    EXPECT_NE(stays.out.find("the splicer did not restart within 1 s"), std::string::npos) << stays.out;
}

}  // namespace
