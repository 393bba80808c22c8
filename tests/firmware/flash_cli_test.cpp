// `tessaly-cli flash` as a user runs it: the real program on the virtual splicer's drop-in
// library, its exit codes, its closing texts and its dry run.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "shell.h"
#include "upload_support.h"
#include "zip_builder.h"

namespace tessaly {
namespace {

struct Outcome {
    int exitCode;
    std::string out;  // stdout
    std::string all;  // stdout, then stderr
};

// Runs the real CLI through the shell, with TMPDIR pointed at `tmp`, the virtual splicer's library
// first on LD_LIBRARY_PATH, and TESSALY_VSPLICER naming the splicer setup. stderr goes to a file
// and is appended after stdout, so `all` never interleaves the two streams.
Outcome Flash(const std::string& splicer, const std::string& args, const std::string& tmp) {
    const std::string errFile = tmp + "/stderr";
    // TESSALY_VSPLICER_LIB and TESSALY_CLI are string literals, joined to their neighbouring
    // literals at compile time.
    const std::string command = "TMPDIR='" + tmp + "' LD_LIBRARY_PATH='" TESSALY_VSPLICER_LIB "' TESSALY_VSPLICER='" +
                                splicer + "' '" TESSALY_CLI "' flash " + args + " 2>'" + errFile + "'";
    const tessaly::testing::ShellOutcome run = tessaly::testing::RunShell(command);
    // stdout seeds both fields; `all` is then extended with stderr.
    Outcome r{run.exitCode, run.out, run.out};
    std::ifstream err(errFile, std::ios::binary);
    r.all.append(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return r;
}

TEST(CliFlash, EndingsAndExitCodes) {
    testing::ScratchDir dir;
    const std::string mlo = dir.Write("MLO", testing::Pattern(3000));
    const std::string r8 = dir.Write("R8V1", testing::Pattern(100));
    const std::string txt = dir.Write("a.txt", testing::Pattern(5));
    // A stored MLO and a deflated 2000-byte R8V2. The dry-run case below expects R8V2's line with
    // kind code 0xAD and 2000 bytes.
    const std::string archive = test::ZipArchive{"", {test::Stored("MLO", "abc"), test::Deflated("R8V2", test::PatternBytes(2000))}, {}}.Build();
    const std::string package = dir.Write("fw.zip", testing::Bytes(archive.begin(), archive.end()));
    test::ZipMember bad = test::Stored("MLO", "abc");
    // Setting both CRC fields to 7 is meant to make them disagree with "abc", so the package is
    // refused as an invalid file with exit code 20.
    bad.centralCrc = bad.localCrc = 7;
    const std::string damagedBytes = test::ZipArchive{"", {bad}, {}}.Build();
    const std::string damaged = dir.Write("bad.zip", testing::Bytes(damagedBytes.begin(), damagedBytes.end()));
    struct Case {
        const char* splicer;
        std::string args;
        int exitCode;
        const char* text;  // on stdout or stderr
    };
    // Exit codes: 0 complete, 20 invalid file, 21 timeout, 22 access denied, 23 not connected. The
    // dry-run cases show that the exit code is the same as a real run would give.
    const Case cases[] = {
        {"splicer", "'" + mlo + "' '" + r8 + "'", 0, "Complete.\n"},
        {"splicer", "'" + package + "'", 0, "Complete.\n"},
        {"splicer", "'" + txt + "'", 20, "Error: Invalid file.\n"},
        {"splicer", "'" + damaged + "'", 20, "Error: Invalid file.\n"},
        {"splicer,silent_after=1", "'" + mlo + "'", 21, "Error: Communication timeout.\n"},
        {"splicer", "'" + dir.path() + "/R8V3'", 22, "Error: Access Denied.\n"},
        {"none", "'" + mlo + "'", 23, "Error: Device is not connected.\n"},
        {"splicer,unplug_after=3", "'" + mlo + "'", 23, "Error: Device is not connected.\n"},
        // No USB at all: works with no splicer, and exits as the real run would.
        {"none", "--dry-run '" + package + "'", 0, "  R8V2        0xAD        2000       4\n"},
        {"none", "--dry-run '" + txt + "' '" + mlo + "'", 0, "  a.txt                   not a firmware name\n"},
        {"none", "--dry-run '" + txt + "'", 20, "Error: Invalid file.\n"},
        {"none", "--dry-run '" + damaged + "'", 20, "Error: Invalid file.\n"},
        {"none", "--dry-run '" + dir.path() + "/R8V3'", 22, "cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.splicer) + " flash " + c.args);
        // Each case gets a fresh TMPDIR, so staging left by one case cannot affect the next.
        testing::ScratchDir tmp;
        const Outcome r = Flash(c.splicer, c.args, tmp.path());
        EXPECT_EQ(r.exitCode, c.exitCode) << r.all;
        // The expected text may appear on either stream.
        EXPECT_NE(r.all.find(c.text), std::string::npos) << r.all;
        if (c.exitCode != 0) {
            // A failing run must not also claim that it completed.
            EXPECT_EQ(r.all.find("Complete."), std::string::npos) << r.all;
        }
    }
}

}  // namespace
}  // namespace tessaly
