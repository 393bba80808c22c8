// tessaly-cli doctor and report on a machine as the technician meets it: the system's
// libusb-0.1.so.4 against emulated usbfs nodes and sysfs (vsplicer-usbfs), the program run as
// root or, for the access cases, as the unprivileged user "nobody" (setpriv), with the udev
// rule folder, /proc, the staging folder and the session set up per case. Each set-up must
// give its FAIL or WARN with the fix a technician types; a healthy one all PASS and exit 0.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli_runner.h"
#include "scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using tessaly::testing::CliOutcome;
using tessaly::testing::ScratchFolder;
using tessaly::testing::Shell;

constexpr int kNobody = 65534;
constexpr const char* kRule =
    "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"03eb\", ATTR{idProduct}==\"6124\", TAG+=\"uaccess\"\n";

enum class Rule { Present, None, NewerThanNode };
enum class Staging { Own, Foreign };

struct MachineSetup {
    const char* name;
    const char* splicer = "splicer";
    bool asNobody = false;
    Rule rule = Rule::Present;
    bool seat = true;
    bool display = true;
    Staging staging = Staging::Own;
    bool holder = false;  // /proc shows a process with the node open
};

// A machine's state around the program: folders any user may enter.
struct Machine {
    ScratchFolder scratch{"tessaly-doctor"};
    fs::path rules = scratch.Path() / "rules.d";
    fs::path tmp = scratch.Path() / "tmp";
    fs::path proc = scratch.Path() / "proc";

    explicit Machine(const MachineSetup& s) {
        fs::permissions(scratch.Path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        fs::create_directories(rules);
        fs::create_directories(tmp);
        fs::create_directories(proc);
        if (s.rule != Rule::None) {
            std::ofstream(rules / "60-tessaly.rules") << kRule;
            // Installed an hour before the splicer was plugged in, or (its node unchanged
            // since) an hour after.
            const auto when = fs::file_time_type::clock::now() +
                              (s.rule == Rule::NewerThanNode ? std::chrono::hours(1) : -std::chrono::hours(1));
            fs::last_write_time(rules / "60-tessaly.rules", when);
        }
        if (s.asNobody) chown(tmp.c_str(), kNobody, kNobody);
        if (s.staging == Staging::Foreign) {
            fs::create_directories(tmp / "RUD8A");
            chown((tmp / "RUD8A").c_str(), kNobody, kNobody);
        }
        if (s.holder) {
            fs::create_directories(proc / "4242" / "fd");
            std::ofstream(proc / "4242" / "comm") << "splicetool\n";
            fs::create_symlink("/dev/bus/usb/001/002", proc / "4242" / "fd" / "7");
        }
    }

    // `tessaly-cli ARGS` behind vsplicer-usbfs, stderr folded in.
    CliOutcome Run(const MachineSetup& s, const std::string& arguments, const std::string& staging = {}) const {
        std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u XDG_SEAT -u XDG_SESSION_ID";
        env += " TESSALY_UDEV_RULES='" + rules.string() + "' TESSALY_PROC='" + proc.string() + "' TMPDIR='" +
               (staging.empty() ? tmp.string() : staging) + "' TESSALY_VSPLICER='" + s.splicer + "'";
        if (s.seat) env += " XDG_SEAT=seat0";
        if (s.display) env += " DISPLAY=:0";
        const std::string as = s.asNobody ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
        return Shell(env + " '" + VSPLICER_USBFS + "' " + as + "'" + TESSALY_CLI + "' " + arguments);
    }
};

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The check's line ("FAIL  name: reason") and, when it does not pass, its fix line.
struct Found {
    std::string line;
    std::string fix;
};

Found CheckLine(const std::string& out, const std::string& name) {
    const std::vector<std::string> lines = Lines(out);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].size() < 6 || lines[i].compare(6, name.size() + 2, name + ": ") != 0) continue;
        const bool fix = i + 1 < lines.size() && lines[i + 1].starts_with("      fix: ");
        return {lines[i], fix ? lines[i + 1].substr(11) : std::string()};
    }
    return {};
}

constexpr const char* kSplicer = "splicer at port 1-1 (bus 001, device 002)";

TEST(DoctorUsbfs, EachFaultGivesItsFindingAndItsFix) {
    struct Case {
        MachineSetup setup;
        const char* check;
        const char* status;
        const char* reason;  // a part of the reason
        const char* fix;     // the fix line, whole ("" when it passes)
    };
    const std::string nobodyGrant = "sudo setfacl -m u:nobody:rw /dev/bus/usb/001/002";
    const Case cases[] = {
        {{.name = "the user has no access to the node", .asNobody = true}, kSplicer, "FAIL",
         "you (nobody) may not open /dev/bus/usb/001/002 (root:root, rw-r--r--): the udev rule gave you no access",
         "log out and in again at the computer, then plug the splicer in again; or, until it is unplugged: "
         "sudo setfacl -m u:nobody:rw /dev/bus/usb/001/002"},
        {{.name = "a session without a seat", .asNobody = true, .seat = false}, kSplicer, "FAIL",
         "gives access only to the user logged in at this computer's seat, and this session has none",
         "log in at the computer itself; or, until the splicer is unplugged: "
         "sudo setfacl -m u:nobody:rw /dev/bus/usb/001/002"},
        {{.name = "no rule file", .rule = Rule::None}, "udev rule", "FAIL",
         "no udev rule names the splicer (03eb:6124), so only root may open it",
         "sudo apt install tessaly, then plug the splicer in again"},
        {{.name = "no rule file, a user", .asNobody = true, .rule = Rule::None}, kSplicer, "FAIL",
         "may not open /dev/bus/usb/001/002 (root:root, rw-r--r--): no udev rule gives access",
         "sudo apt install tessaly, then plug the splicer in again"},
        {{.name = "the rule came after the splicer", .asNobody = true, .rule = Rule::NewerThanNode}, kSplicer, "FAIL",
         "the splicer was plugged in before the udev rule was installed",
         "plug the splicer in again, or: sudo udevadm trigger --subsystem-match=usb --attr-match=idVendor=03eb"},
        {{.name = "another process holds the interface", .splicer = "splicer,fail_claim=EBUSY", .holder = true},
         kSplicer, "FAIL", "Device or resource busy: another program is using the splicer: splicetool (process 4242)",
         "close splicetool, or end it: kill 4242"},
        {{.name = "held, and /proc does not say by whom", .splicer = "splicer,fail_claim=EBUSY"}, kSplicer, "FAIL",
         "another program is using the splicer",
         "close the other program that uses the splicer (the window 'tessaly', another tessaly-cli)"},
        {{.name = "a staging folder of another user's", .staging = Staging::Foreign}, "staging folder", "FAIL",
         "/RUD8A cannot be used: ", ""},
        {{.name = "no display", .display = false}, "graphical session", "WARN",
         "none (neither DISPLAY nor WAYLAND_DISPLAY is set): the window 'tessaly' cannot open here",
         "log in at the computer's screen, or connect with: ssh -X"},
        {{.name = "no splicer", .splicer = "other_device"}, "splicers on the bus", "WARN",
         "no splicer is attached (the system sees none either)",
         "plug the splicer in and switch it on; 'lsusb -d 03eb:6124' then lists it"},
    };
    for (const Case& c : cases) {
        const Machine machine(c.setup);
        const CliOutcome r = machine.Run(c.setup, "doctor");
        const bool fails = std::string(c.status) == "FAIL";
        EXPECT_EQ(r.exitCode, fails ? 50 : 0) << c.setup.name << "\n" << r.out;
        const Found found = CheckLine(r.out, c.check);
        EXPECT_TRUE(found.line.starts_with(std::string(c.status) + "  ")) << c.setup.name << "\n" << r.out;
        EXPECT_NE(found.line.find(c.reason), std::string::npos) << c.setup.name << "\n" << r.out;
        if (*c.fix != '\0') {
            EXPECT_EQ(found.fix, c.fix) << c.setup.name << "\n" << r.out;
        } else {  // the foreign folder's path is the scratch folder's
            EXPECT_EQ(found.fix, "sudo rm -r -- '" + (machine.tmp / "RUD8A").string() +
                                     "' (it is made again when a package is sent)")
                << c.setup.name << "\n" << r.out;
        }
        // Nothing but the cause fails: the other checks stay as on a healthy machine.
        const std::vector<std::string> lines = Lines(r.out);
        const auto notPassing = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
            return l.starts_with("FAIL  ") || l.starts_with("WARN  ");
        });
        EXPECT_EQ(notPassing, c.setup.rule == Rule::None && c.setup.asNobody ? 2 : 1) << c.setup.name << "\n" << r.out;
    }
}

TEST(DoctorUsbfs, AHealthySetUpPassesEveryCheck) {
    const MachineSetup healthy{.name = "healthy"};
    const Machine machine(healthy);
    const CliOutcome r = machine.Run(healthy, "doctor");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 7u) << r.out;
    const char* const names[] = {"USB library", "splicers on the bus", "udev rule", kSplicer, "staging folder",
                                 "graphical session"};
    for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(lines[i].starts_with(std::string("PASS  ") + names[i] + ": ")) << r.out;
    EXPECT_NE(lines[0].find("/libusb-0.1.so.4"), std::string::npos) << r.out;
    EXPECT_NE(lines[3].find("opened and claimed (/dev/bus/usb/001/002)"), std::string::npos) << r.out;
    EXPECT_EQ(lines[6], "6 passed, 0 warnings, 0 failed");
}

// A staging folder on a disk with less room than the largest firmware file: a warning, since
// a small package still fits.
TEST(DoctorUsbfs, AStagingFolderOnANearlyFullDiskIsAWarning) {
    const MachineSetup setup{.name = "nearly full"};
    const Machine machine(setup);
    const fs::path small = machine.scratch.Path() / "small";
    fs::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=8m") != 0)
        GTEST_SKIP() << "this test needs to mount a small tmpfs (root, outside a restricted container)";
    const CliOutcome r = machine.Run(setup, "doctor", small.string());
    ::umount(small.c_str());
    EXPECT_EQ(r.exitCode, 0) << r.out;
    const Found found = CheckLine(r.out, "staging folder");
    EXPECT_EQ(found.line, "WARN  staging folder: " + (small / "RUD8A").string() +
                              " (made when a package is sent): only 8.0 MiB free, and a firmware file can take 31.5 MiB")
        << r.out;
    EXPECT_EQ(found.fix, "free space on that disk, or stage elsewhere: TMPDIR=/a/folder/with/space tessaly-cli flash ...");
}

// The report opens with tar, holds every part, keeps the serial number and tells of the
// remembered folders only whether they exist; its trace opens in tshark with the info run's
// four bulk transfers. A second report beside it takes a new name; one that cannot be written
// leaves nothing and exits 17.
TEST(ReportUsbfs, OneArchiveWithEveryPart) {
    const MachineSetup setup{.name = "report"};
    const Machine machine(setup);
    const fs::path work = machine.scratch.Path() / "work";
    const fs::path config = machine.scratch.Path() / "config";
    fs::create_directories(work);
    fs::create_directories(config / "KORVAL");
    fs::create_directories(machine.scratch.Path() / "pictures");
    std::ofstream(config / "KORVAL" / "Tessaly.conf")
        << "[Config]\nPATH_SAVEIMG=" << (machine.scratch.Path() / "pictures").string()
        << "\nPATH_FIRMWARE=/nowhere/private-firmware-folder\n";
    const std::string in = "cd '" + work.string() + "' && XDG_CONFIG_HOME='" + config.string() + "' ";

    const CliOutcome r = Shell(in + "TESSALY_VSPLICER=splicer '" + VSPLICER_USBFS + "' '" + TESSALY_CLI + "' report");
    ASSERT_EQ(r.exitCode, 0) << r.out;
    ASSERT_TRUE(r.out.starts_with("tessaly-report-") && r.out.ends_with(".tgz\n")) << r.out;
    const std::string file = r.out.substr(0, r.out.size() - 1);
    const std::string folder = file.substr(0, file.size() - 4);

    const CliOutcome listed = Shell("tar -tzf '" + (work / file).string() + "'");
    ASSERT_EQ(listed.exitCode, 0) << listed.out;
    EXPECT_EQ(listed.out, folder + "/\n" + folder + "/doctor.txt\n" + folder + "/versions.txt\n" + folder +
                              "/splicers.txt\n" + folder + "/folders.txt\n" + folder + "/info.txt\n" + folder +
                              "/info.log\n" + folder + "/info.pcap\n");
    ASSERT_EQ(Shell("tar -xzf '" + (work / file).string() + "' -C '" + work.string() + "'").exitCode, 0);
    const fs::path parts = work / folder;
    auto read = [&](const char* name) {
        std::ifstream f(parts / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    // The doctor's result as the verb prints it (the udev rule folders are the system's here).
    const CliOutcome doctor = Shell(in + "TESSALY_VSPLICER=splicer '" + VSPLICER_USBFS + "' '" + TESSALY_CLI + "' doctor");
    // The staging folder's free space may move between the two runs: its line is left out.
    auto steady = [](const std::string& text) {
        std::string kept;
        for (const std::string& line : Lines(text))
            if (!line.starts_with("PASS  staging folder: ")) kept += line + "\n";
        return kept;
    };
    EXPECT_EQ(steady(read("doctor.txt")), steady(doctor.out));
    EXPECT_NE(read("doctor.txt").find("PASS  USB library: "), std::string::npos) << read("doctor.txt");
    const std::string versions = read("versions.txt");
    EXPECT_TRUE(versions.starts_with("tessaly-cli " TESSALY_VERSION "\nUSB library: ")) << versions;
    EXPECT_NE(versions.find("/libusb-0.1.so.4"), std::string::npos) << versions;
    EXPECT_NE(versions.find("\ncompression: zlib "), std::string::npos) << versions;
    EXPECT_NE(versions.find("\nsystem: Linux "), std::string::npos) << versions;
    EXPECT_EQ(read("splicers.txt"), "1-1  001/002  SN: AB1234  |  Model: 0x1f  |  Version: 2.1.0\n");
    EXPECT_EQ(read("folders.txt"), "PATH_SAVEIMG: the folder exists\nPATH_FIRMWARE: the folder does not exist\n");
    EXPECT_EQ(read("info.txt"), "$ tessaly-cli --trace info.pcap -v info\n"
                                "Connected.    SN: AB1234  |  Model: 0x1f  |  Version: 2.1.0\n(exit code 0)\n");
    EXPECT_NE(read("info.log").find(" tessaly-cli info: link: opened the splicer at 001/002\n"), std::string::npos)
        << read("info.log");
    // Nothing of the settings but that: no folder's path.
    EXPECT_NE(Shell("grep -r -e private-firmware-folder -e pictures '" + parts.string() + "'").exitCode, 0);

    const std::string tshark = TESSALY_TSHARK;
    if (tshark.empty() || tshark.find("NOTFOUND") != std::string::npos) {
        ADD_FAILURE() << "tshark was not found when the build was configured: install Debian's tshark";
    } else {
        // tshark's notes (run as root...) go to stderr, which Shell folds in: kept apart here.
        const CliOutcome frames = Shell("(HOME='" + work.string() + "' '" + tshark + "' -n -r '" + (parts / "info.pcap").string() +
                                        "' -Y 'usb.transfer_type == 0x03' -T fields -e usb.endpoint_address -e usb.urb_type"
                                        " 2>/dev/null)");
        EXPECT_EQ(frames.exitCode, 0);
        EXPECT_EQ(frames.out, "0x02\t'S'\n0x02\t'C'\n0x81\t'S'\n0x81\t'C'\n0x02\t'S'\n0x02\t'C'\n0x81\t'S'\n0x81\t'C'\n");
    }

    // Into a folder: a name of its own beside the first, never over it.
    const CliOutcome second = Shell(in + "TESSALY_VSPLICER=splicer '" + VSPLICER_USBFS + "' '" + TESSALY_CLI + "' report .");
    EXPECT_EQ(second.exitCode, 0) << second.out;
    EXPECT_TRUE(second.out.starts_with("./tessaly-report-")) << second.out;
    EXPECT_NE(second.out, "./" + file + "\n");
    EXPECT_TRUE(fs::exists(work / file));

    const CliOutcome refused =
        Shell(in + "TESSALY_VSPLICER=splicer '" + VSPLICER_USBFS + "' '" + TESSALY_CLI + "' report /nowhere/report.tgz");
    EXPECT_EQ(refused.exitCode, 17) << refused.out;
    EXPECT_NE(refused.out.find("tessaly-cli: the report could not be written to /nowhere/report.tgz: "), std::string::npos)
        << refused.out;
}

}  // namespace
