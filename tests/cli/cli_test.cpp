// tessaly-cli as a user runs it: the real program, the USB library taken by soname from
// LD_LIBRARY_PATH (on Windows named by TESSALY_USB_LIBRARY), the virtual splicer's drop-in
// library standing in for hardware.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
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

using tessaly::testing::Environment;
using tessaly::testing::RunCli;
using tessaly::testing::SplicerEnvironment;
using tessaly::testing::Words;

// stdout and stderr together, as "2>&1" gives them.
struct Outcome {
    int exitCode;
    std::string out;
};

Outcome Folded(const std::vector<std::string>& arguments, const Environment& environment) {
    const tessaly::testing::RunOutcome r = RunCli(arguments, environment, {.folder = {}, .errIntoOut = true});
    return {r.exitCode, r.out};
}

Outcome Info(const std::string& splicer) { return Folded({"info"}, SplicerEnvironment(splicer)); }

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
        // The splicer sends the serial in Windows-1252 (0xD6 for "Ö"); it is printed as UTF-8.
        // Windows hands the variable to the splicer in that code page, Linux byte for byte.
#ifdef _WIN32
        {"splicer,serial=Z\u00d6-42", 0, "Connected.    SN: Z\u00d6-42  |  Model: 0x1f  |  Version: 2.1.0"},
#else
        {"splicer,serial=Z\xd6-42", 0, "Connected.    SN: Z\u00d6-42  |  Model: 0x1f  |  Version: 2.1.0"},
#endif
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
        // Found but not opened: not the same as not found.
        {"splicer,fail_open", 3, "Not connected."},
        {"splicer,fail_configuration", 3, "Not connected."},
        {"splicer,fail_claim", 3, "Not connected."},
    };
    for (const InfoCase& c : cases) {
        const Outcome r = Info(c.splicer);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.splicer << "\n" << r.out;
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.firstLine) << c.splicer;
    }
}

TEST(CliInfo, OpenFailureSaysWhyOnStderrOnly) {
    const tessaly::testing::RunOutcome r = RunCli({"info"}, SplicerEnvironment("splicer,fail_claim=EBUSY"));
    const std::string& err = r.err;
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.out, "Not connected.\n");
    EXPECT_NE(err.find("cannot claim interface 0"), std::string::npos) << err;
    EXPECT_NE(err.find(tessaly::platform::ErrorText(EBUSY)), std::string::npos) << err;
}

// A permission failure names the udev rule and the package that grant access (Linux: Windows
// has neither, its driver decides), in the one line that says why; other failures do not send
// the user to the package. Every failure to open points to the doctor.
TEST(CliInfo, PermissionFailureNamesTheUdevRuleAndThePackage) {
    struct AccessCase {
        const char* splicer;
        const char* step;
        int error;  // its text is the C library's, which differs between the systems
        bool hint;
    };
    const AccessCase cases[] = {
        {"splicer,fail_open", "cannot open the USB device", EACCES, true},
        {"splicer,fail_open=EPERM", "cannot open the USB device", EPERM, true},
        {"splicer,fail_claim=EACCES", "cannot claim interface 0 of the USB device", EACCES, true},
        {"splicer,fail_configuration=EPERM", "cannot set the USB device's configuration", EPERM, true},
        {"splicer,fail_claim=EBUSY", "cannot claim interface 0 of the USB device", EBUSY, false},
        {"splicer,fail_open=EIO", "cannot open the USB device", EIO, false},
    };
    for (const AccessCase& c : cases) {
        const tessaly::testing::RunOutcome r = RunCli({"info"}, SplicerEnvironment(c.splicer));
        const std::string& err = r.err;
        EXPECT_EQ(r.exitCode, 3) << c.splicer;
        EXPECT_EQ(r.out, "Not connected.\n") << c.splicer;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.splicer << "\n" << err;
        EXPECT_NE(err.find(c.step + std::string(": ") + tessaly::platform::ErrorText(c.error)), std::string::npos) << c.splicer << "\n" << err;
#ifdef _WIN32
        const bool rule = false;
#else
        const bool rule = c.hint;
#endif
        EXPECT_EQ(err.find("/usr/lib/udev/rules.d/60-tessaly.rules") != std::string::npos, rule) << c.splicer << "\n" << err;
        EXPECT_EQ(err.find("tessaly package") != std::string::npos, rule) << c.splicer << "\n" << err;
        if (!rule) {
            EXPECT_EQ(err.find("udev"), err.npos) << c.splicer << "\n" << err;
        }
        EXPECT_NE(err.find("; run 'tessaly-cli doctor' to see why and how to fix it\n"), std::string::npos)
            << c.splicer << "\n" << err;
    }
}

// The doctor through the drop-in: the library named as the virtual splicer, each splicer
// opened and claimed or the cause and its fix, and each system's own checks (the udev rule on
// Linux, the system folder's libusb0.dll on Windows). Exit 50 exactly when a check fails.
TEST(CliDoctor, EachSplicerOpenedOrItsCauseAndFix) {
    const tessaly::testing::ScratchFolder scratch("tessaly-doctor");
    std::ofstream(scratch.Path() / "60-tessaly.rules") << "ATTR{idVendor}==\"03eb\", ATTR{idProduct}==\"6124\"\n";
#ifdef _WIN32
    const char* root = std::getenv("SystemRoot");
    const bool systemLibrary =
        root != nullptr && std::filesystem::exists(std::filesystem::path(root) / "system32" / "libusb0.dll");
    const char* place = "bus 001, device 001";
#else
    const bool systemLibrary = true;  // no such check
    const char* place = "port 1-1 (bus 001, device 001)";
#endif
    struct Case {
        const char* splicer;
        const char* status;  // of the splicer's check, or of the bus's when there is none
        std::string reason;  // a part of it
        const char* fix;
    };
    const Case cases[] = {
        {"splicer", "PASS", "opened and claimed", ""},
        {"splicer,fail_claim=EBUSY", "FAIL",
         "cannot claim interface 0 of the USB device: " + tessaly::platform::ErrorText(EBUSY) +
             ": another program is using the splicer",
         "close the other program that uses the splicer (the window 'tessaly', another tessaly-cli)"},
        {"splicer,fail_open=EIO", "FAIL", "cannot open the USB device: " + tessaly::platform::ErrorText(EIO),
         "plug the splicer in again; if it stays so, try another USB port or cable"},
#ifdef _WIN32
        {"splicer,fail_open=EACCES", "FAIL", "the splicer's USB driver does not let this program open it",
         "install the splicer's USB driver package (it puts libusb0.dll into the system folder), then plug the "
         "splicer in again"},
#else
        {"splicer,fail_open=EACCES", "FAIL", "cannot open the USB device: " + tessaly::platform::ErrorText(EACCES) +
                                                  ": the system refused access",
         "plug the splicer in again, or: sudo udevadm trigger --subsystem-match=usb --attr-match=idVendor=03eb"},
#endif
        {"none", "WARN", "no splicer is attached", ""},
    };
    for (const Case& c : cases) {
        Environment environment = SplicerEnvironment(c.splicer);
        environment.push_back({"TESSALY_UDEV_RULES", scratch.Path().string()});
        environment.push_back({"DISPLAY", ":0"});
        environment.push_back({tessaly::testing::kTempFolderVariable, scratch.Path().string()});
        const tessaly::testing::RunOutcome r = RunCli({"doctor"}, environment);
        const bool fails = std::string(c.status) == "FAIL" || !systemLibrary;
        EXPECT_EQ(r.exitCode, fails ? 50 : 0) << c.splicer << "\n" << r.out << r.err;
        EXPECT_EQ(r.err, "") << c.splicer;
        EXPECT_TRUE(r.out.starts_with("PASS  USB library: ")) << r.out;
        EXPECT_NE(r.out.find(" is the virtual splicer, a stand-in for testing: no real splicer is reached through it\n"),
                  std::string::npos) << r.out;
#ifdef _WIN32
        EXPECT_NE(r.out.find(systemLibrary ? "\nPASS  libusb0.dll in the system folder: "
                                           : "\nFAIL  libusb0.dll in the system folder: "),
                  std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("udev"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("\nPASS  graphical session: a Windows desktop: "), std::string::npos) << r.out;
#else
        EXPECT_NE(r.out.find("\nPASS  udev rule: " + (scratch.Path() / "60-tessaly.rules").string()), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("\nPASS  graphical session: DISPLAY or WAYLAND_DISPLAY set: "), std::string::npos) << r.out;
#endif
        const std::string name = std::string(c.splicer) == "none" ? "splicers on the bus" : "splicer at " + std::string(place);
        const size_t at = r.out.find("\n" + std::string(c.status) + "  " + name + ": ");
        ASSERT_NE(at, std::string::npos) << c.splicer << "\n" << r.out;
        const size_t end = r.out.find('\n', at + 1);
        EXPECT_NE(r.out.substr(at, end - at).find(c.reason), std::string::npos) << c.splicer << "\n" << r.out;
        const bool fixed = r.out.compare(end + 1, 11, "      fix: ") == 0;
        EXPECT_EQ(fixed, std::string(c.status) != "PASS") << c.splicer << "\n" << r.out;
        if (*c.fix != '\0') {
            EXPECT_EQ(r.out.substr(end + 12, r.out.find('\n', end + 1) - end - 12), c.fix) << c.splicer;
        }
    }
}

TEST(CliInfo, MissingUsbLibraryIsToldPlainly) {
    // A file of the right name that is no library: loading it fails like a missing one would.
    const tessaly::testing::ScratchFolder scratch("tessaly-cli-test");
    const auto& dir = scratch.Path();
    std::ofstream(dir / tessaly::testing::kUsbLibraryName) << "not a library";
    // The system library must not be found either: point the loader at the broken file only.
    const Outcome r = Folded({"info"}, {{tessaly::testing::kLibrarySearchPath, dir.string()}});
    if (r.out.find("Connected") != std::string::npos || r.out.find("Not connected") != std::string::npos) {
        GTEST_SKIP() << "the loader found another libusb-0.1.so.4 first";
    }
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Connect the Fusion Splicer first!");
}

#ifdef _WIN32
// Without TESSALY_USB_LIBRARY the library comes from the system folder only: a working
// libusb0.dll (the virtual splicer's) in the current folder and on PATH is never run.
TEST(CliInfo, AUsbLibraryPlantedOutsideTheSystemFolderIsNotLoaded) {
    const char* root = std::getenv("SystemRoot");
    if (root != nullptr && std::filesystem::exists(std::filesystem::path(root) / "system32" / "libusb0.dll")) {
        GTEST_SKIP() << "the system folder holds a libusb0.dll of its own";
    }
    const tessaly::testing::ScratchFolder scratch("tessaly-cli-test");
    const auto& dir = scratch.Path();
    std::filesystem::copy_file(std::filesystem::path(TESSALY_VSPLICER_LIB) / "libusb0.dll", dir / "libusb0.dll");
    const char* path = std::getenv("PATH");
    const Environment environment{{"PATH", dir.string() + ";" + (path != nullptr ? path : "")},
                                  {"TESSALY_VSPLICER", "splicer"}};
    const tessaly::testing::RunOutcome r =
        RunCli({"info"}, environment, {.folder = dir.string(), .errIntoOut = true});
    EXPECT_EQ(r.exitCode, 5) << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Connect the Fusion Splicer first!");
}
#endif

TEST(CliInfo, UsbLibraryNamedByTheEnvironment) {
    // A missing file named by the variable: the soname on LD_LIBRARY_PATH must not be used.
    Environment environment = SplicerEnvironment("splicer");
    environment.emplace_back("TESSALY_USB_LIBRARY", "/nonexistent/libusb.so");
    const Outcome missing = Folded({"info"}, environment);
    EXPECT_EQ(missing.exitCode, 5) << missing.out;
    EXPECT_EQ(missing.out.substr(0, missing.out.find('\n')), "Connect the Fusion Splicer first!");
    EXPECT_NE(missing.out.find("/nonexistent/libusb.so"), std::string::npos) << missing.out;

    // The drop-in named by its path, with an empty library path.
    const Outcome named = Folded({"info"}, {{tessaly::testing::kLibrarySearchPath, ""},
                                            {"TESSALY_VSPLICER", "splicer"},
                                            {"TESSALY_USB_LIBRARY", std::string(TESSALY_VSPLICER_LIB) + "/" +
                                                                        tessaly::testing::kUsbLibraryName}});
    EXPECT_EQ(named.exitCode, 0) << named.out;
}

// ------------------------------------------------------------------ watch

// tessaly-cli watch as a child process, its stdout read line by line as it comes.
class Watch : public tessaly::testing::ChildProcess {
public:
    explicit Watch(const std::string& splicer)
        : ChildProcess({tessaly::testing::CliProgram(), "watch"}, SplicerEnvironment(splicer)) {}
};

using tessaly::testing::TextAfterTimestamp;

const std::string kConnectedLine = "Connected.    SN: AB1234  |  Model: 0x1f  |  Version: 2.1.0";

struct WatchCase {
    const char* splicer;
    std::vector<std::string> lines;  // expected, in order
    int signal;
    int earlyStopMs;  // 0: the signal comes after the lines; else this long after the start
};

// One line per change, the first being what the first poll found, then a stop signal: exit 0
// with the link closed and nothing more said.
TEST(CliWatch, LinePerChangeUntilStopped) {
    const WatchCase cases[] = {
        {"splicer,report_at_exit", {kConnectedLine}, SIGINT, 0},
        // On the bus for the first poll only (however late it comes): the next poll, 2 s after
        // the first, finds it gone.
        {"splicer,present_ms=0-1900,report_at_exit", {kConnectedLine, "Not connected."}, SIGTERM, 0},
        // Plugged in between the first two polls, unplugged between the next two.
        {"splicer,present_ms=1000-3000,report_at_exit", {"Not connected.", kConnectedLine, "Not connected."}, SIGINT, 0},
        {"none,report_at_exit", {"Not connected."}, SIGINT, 0},
        // A signal while the USB library is still starting ends the watch the same way.
        {"splicer,init_delay_ms=4000,report_at_exit", {kConnectedLine}, SIGINT, 1000},
    };
    for (const WatchCase& c : cases) {
        Watch watch(c.splicer);
        ASSERT_TRUE(watch.Started());
        int code = 0;
        if (c.earlyStopMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.earlyStopMs));
            code = watch.StopWith(c.signal);
        }
        for (const std::string& expected : c.lines) EXPECT_EQ(TextAfterTimestamp(watch.NextLine()), expected) << c.splicer;
        if (c.earlyStopMs == 0) code = watch.StopWith(c.signal);
        EXPECT_EQ(code, 0) << c.splicer;
        EXPECT_EQ(watch.RestOfOut(), "") << c.splicer;
        const std::string err = watch.Err();
        EXPECT_NE(err.find("at exit: 0 open handles, 0 claimed interfaces"), std::string::npos) << c.splicer << "\n" << err;
    }
}

TEST(CliWatch, SaysOnceWhyAnAttachedSplicerCannotBeOpened) {
    Watch watch("splicer,fail_open=EACCES");
    ASSERT_TRUE(watch.Started());
    EXPECT_EQ(TextAfterTimestamp(watch.NextLine()), "Not connected.");
    std::this_thread::sleep_for(std::chrono::milliseconds(4500));  // two polls or more
    EXPECT_EQ(watch.StopWith(SIGINT), 0);
    const std::string err = watch.Err();
    EXPECT_NE(err.find(std::string("could not be opened: cannot open the USB device: ") + tessaly::platform::ErrorText(EACCES)),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("could not be opened"), err.rfind("could not be opened")) << err;
    // Linux names the rule that grants access; Windows, where the driver decides, names none.
#ifdef _WIN32
    EXPECT_EQ(err.find("60-tessaly.rules"), std::string::npos) << err;
#else
    EXPECT_NE(err.find("60-tessaly.rules of the tessaly package"), std::string::npos) << err;
#endif
}

Outcome Cli(const std::vector<std::string>& arguments) {
    // The library is made unloadable: help, version and usage errors must not need it.
    return Folded(arguments, {{"TESSALY_USB_LIBRARY", "/nonexistent/libusb.so"}});
}

// A usage error names the word that was not understood.
TEST(CliConventions, UsageErrorsExitWith64) {
    struct Case {
        std::vector<std::string> arguments;
        const char* says;
    };
    const Case cases[] = {
        {{}, "a verb is required"},
        {{"bogus"}, "'bogus' is not a verb"},
        {{"info", "--bogus"}, "--bogus"},
        {{"info", "extra"}, "extra"},
        {{"--bogus", "info"}, "unknown option '--bogus'"},
        {{"watch", "extra"}, "extra"},
        {{"images", "1-1", "-d", ""}, "-d needs a folder name"},
        // The verb taken for the trace's file name, or no file name at all.
        {{"--trace", "info"}, "--trace needs a file name before the verb"},
        {{"--trace=", "info"}, "--trace needs a file name before the verb"},
        {{"--trace"}, "--trace needs a file name before the verb"},
        {{"-v"}, "a verb is required"},
        // A choice that names nothing; list and the verbs without a splicer take none.
        {{"info", "--serial", ""}, "--serial needs a serial number"},
        {{"history", "--port", ""}, "--port needs a port path"},
        {{"history", "--port="}, "--port"},
        {{"list", "--serial", "AB1234"}, "--serial"},
        {{"info", "--serial"}, "--serial"},
#ifdef _WIN32
        // The system tells no port paths: the choice cannot be made that way.
        {{"info", "--port", "1-1"}, "--port cannot be used here"},
#endif
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.arguments) line += " '" + a + "'";
        const Outcome r = Cli(c.arguments);
        EXPECT_EQ(r.exitCode, 64) << line << "\n" << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << line << "\n" << r.out;
    }
}

TEST(CliConventions, HelpNamesTheProgramFitsEightyColumnsAndListsExitCodes) {
    struct HelpCase {
        const char* arguments;
        std::vector<const char*> codes;
    };
    const HelpCase cases[] = {{"--help", {"0 ", "2 ", "3 ", "4 ", "5 ", "6 ", "64 "}},
                              {"info --help", {"0 ", "2 ", "3 ", "4 ", "5 ", "6 ", "64 ", "--serial", "--port"}},
                              {"list --help", {"0 ", "2 ", "5 ", "64 "}},
                              {"watch --help", {"0 ", "5 ", "64 ", "--serial", "--port"}},
                              {"backup --help", {"0 ", "40 ", "41 ", "42 ", "43 ", "44 ", "45 ", "130 ", "--serial", "--port"}}};
    for (const auto& [arguments, codes] : cases) {
        const Outcome r = Cli(Words(arguments));
        EXPECT_EQ(r.exitCode, 0) << arguments;
        EXPECT_NE(r.out.find("tessaly-cli"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(TESSALY_CLI), std::string::npos) << "build path in help:\n" << r.out;
        EXPECT_EQ(r.out.find('\r'), std::string::npos) << "lines end in \\n alone";
        for (const char* code : codes)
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
    const Outcome top = Cli({"--help"});
    EXPECT_NE(top.out.find("info"), std::string::npos);
    EXPECT_NE(top.out.find("watch"), std::string::npos);
}

TEST(CliConventions, VersionComesFromTheBuild) {
    const Outcome r = Cli({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::string("tessaly-cli ") + TESSALY_VERSION + "\n");
}

}  // namespace
