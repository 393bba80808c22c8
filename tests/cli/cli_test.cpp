// tessaly-cli as a user runs it: the real program, the USB library taken by soname from
// LD_LIBRARY_PATH, the virtual splicer's drop-in library standing in for hardware.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Outcome {
    int exitCode;
    std::string out;
};

// Runs the command with stderr folded into stdout.
Outcome Shell(const std::string& command) {
    Outcome r{-1, {}};
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0) r.out.append(chunk.data(), n);
    const int status = pclose(pipe);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

Outcome Info(const std::string& libraryDir, const std::string& splicer) {
    return Shell("LD_LIBRARY_PATH='" + libraryDir + "' TESSALY_VSPLICER='" + splicer + "' '" +
                 TESSALY_CLI + "' info");
}

struct InfoCase {
    const char* splicer;
    int exitCode;
    const char* firstLine;
};

TEST(CliInfo, StatusLineAndExitCode) {
    const InfoCase cases[] = {
        {"splicer", 0, "Connected.    SN: AB1234  |  Model: 0x1f  |  Version: 2.1.0"},
        {"splicer,serial=ZX-0042,model=0x0a,version=205", 0,
         "Connected.    SN: ZX-0042  |  Model: 0x0a  |  Version: 2.0.5"},
        {"none", 2, "Not connected."},
        {"splicer,marker=0", 4, "Not connected."},
        // The first identity query fails on its data reply's checksum; the second try succeeds.
        {"splicer,fault=badsum@2", 0, "Connected.    SN: AB1234  |  Model: 0x1f  |  Version: 2.1.0"},
        // Both queries fail.
        {"splicer,fault=badsum@2,fault=badsum@4", 4, "Not connected."},
        // Unplugged at the identity header request or at its data request:
        // gone, not a splicer that does not identify itself.
        {"splicer,unplug_after=1", 2, "Not connected."},
        {"splicer,unplug_after=2", 2, "Not connected."},
    };
    for (const InfoCase& c : cases) {
        const Outcome r = Info(TESSALY_VSPLICER_LIB, c.splicer);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.splicer << "\n" << r.out;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.firstLine) << c.splicer;
    }
}

TEST(CliInfo, MissingUsbLibraryIsToldPlainly) {
    // A file of the right name that is no library: loading it fails like a missing one would.
    const auto dir = std::filesystem::temp_directory_path() / "tessaly-cli-test-nolib";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "libusb-0.1.so.4") << "not a library";
    // The system library must not be found either: point the loader at the broken file only.
    const Outcome r = Shell("LD_LIBRARY_PATH='" + dir.string() + "' '" + TESSALY_CLI + "' info");
    std::filesystem::remove_all(dir);
    if (r.out.find("Connected") != std::string::npos || r.out.find("Not connected") != std::string::npos) {
        GTEST_SKIP() << "the loader found another libusb-0.1.so.4 first";
    }
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Connect the Fusion Splicer first!");
}

TEST(CliInfo, UsbLibraryNamedByTheEnvironment) {
    // A missing file named by the variable: the soname on LD_LIBRARY_PATH must not be used.
    const Outcome missing = Shell("LD_LIBRARY_PATH='" + std::string(TESSALY_VSPLICER_LIB) +
                                  "' TESSALY_VSPLICER=splicer TESSALY_USB_LIBRARY=/nonexistent/libusb.so '" +
                                  TESSALY_CLI + "' info");
    EXPECT_EQ(missing.exitCode, 5) << missing.out;
    EXPECT_EQ(missing.out.substr(0, missing.out.find('\n')), "Connect the Fusion Splicer first!");
    EXPECT_NE(missing.out.find("/nonexistent/libusb.so"), std::string::npos) << missing.out;

    // The drop-in named by its path, with an empty library path.
    const Outcome named = Shell("LD_LIBRARY_PATH= TESSALY_VSPLICER=splicer TESSALY_USB_LIBRARY='" +
                                std::string(TESSALY_VSPLICER_LIB) + "/libusb-0.1.so.4' '" + TESSALY_CLI +
                                "' info");
    EXPECT_EQ(named.exitCode, 0) << named.out;
}

std::string Cli(const std::string& arguments) {
    // The library is made unloadable: help, version and usage errors must not need it.
    return "TESSALY_USB_LIBRARY=/nonexistent/libusb.so '" + std::string(TESSALY_CLI) + "' " + arguments;
}

TEST(CliConventions, UsageErrorsExitWith64) {
    const char* cases[] = {"", "bogus", "info --bogus", "info extra", "--bogus info"};
    for (const char* arguments : cases) {
        const Outcome r = Shell(Cli(arguments));
        EXPECT_EQ(r.exitCode, 64) << "'" << arguments << "'\n" << r.out;
    }
}

TEST(CliConventions, HelpNamesTheProgramFitsEightyColumnsAndListsExitCodes) {
    for (const char* arguments : {"--help", "info --help"}) {
        const Outcome r = Shell(Cli(arguments));
        EXPECT_EQ(r.exitCode, 0) << arguments;
        EXPECT_NE(r.out.find("tessaly-cli"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(TESSALY_CLI), std::string::npos) << "build path in help:\n" << r.out;
        for (const char* code : {"0 ", "2 ", "3 ", "4 ", "5 ", "64 "})
            EXPECT_NE(r.out.find(code), std::string::npos) << "exit code " << code << " in " << arguments;
        size_t start = 0;
        while (start < r.out.size()) {
            const size_t end = r.out.find('\n', start);
            const std::string line = r.out.substr(start, end - start);
            EXPECT_LE(line.size(), 80u) << "'" << line << "'";
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    const Outcome top = Shell(Cli("--help"));
    EXPECT_NE(top.out.find("info"), std::string::npos);
}

TEST(CliConventions, VersionComesFromTheBuild) {
    const Outcome r = Shell(Cli("--version"));
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::string("tessaly-cli ") + TESSALY_VERSION + "\n");
}

}  // namespace
