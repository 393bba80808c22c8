// The doctor's checks. Each reason says what was found in the words a technician uses, and
// each fix is a command to type, with the names and paths of this machine filled in.
#include "doctor/doctor.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>

#include "firmware/firmware_package.h"
#include "firmware/firmware_wire.h"
#include "link/lib_usb.h"
#include "link/protocol.h"
#include "link/usb_api.h"
#include "platform/error_text.h"
#include "platform/files.h"
#include "platform/graphical_session.h"
#include "platform/session.h"
#include "platform/usb_access.h"

namespace tessaly::doctor {
namespace {

// Offered as the first remedy in several fixes, since udev applies its rules again to a splicer
// that is plugged in anew.
constexpr const char* kPlugAgain = "plug the splicer in again";
constexpr const char* kInstallPackage = "sudo apt install tessaly";

// Every check starts as Pass with an empty fix; callers set status, reason and fix only where
// something is found.
Check Named(const char* key, std::string name) {
    Check c;
    c.key = key;
    c.name = std::move(name);
    return c;
}

// Bus and address are zero-padded to three digits. Bus 1, address 2 on port "1-1" gives "port 1-1
// (bus 001, device 002)"; with no port it is just "bus 001, device 002".
std::string Place(const FoundSplicer& f) {
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, "bus %03d, device %03d", f.bus, f.address);
    return f.port.empty() ? numbers : "port " + f.port + " (" + numbers + ")";
}

// Picks the singular only for exactly one: Count(1, "splicer", "splicers") is "1 splicer", and 0
// or 3 take the plural.
std::string Count(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Both ids are written as four lowercase hex digits joined by a colon, the form lsusb's -d option
// takes.
std::string SplicerIdText() {
    char id[16];
    std::snprintf(id, sizeof id, "%04x:%04x", unsigned{kSplicerVendor}, unsigned{kSplicerProduct});
    return id;
}

// udev applies its rules to a splicer again when it is plugged in, or when told to.
std::string TriggerFix() {
    // The first four characters of the id text are the vendor id, so the trigger is limited to
    // devices of the splicer's vendor.
    return std::string(kPlugAgain) + ", or: sudo udevadm trigger --subsystem-match=usb --attr-match=idVendor=" +
           SplicerIdText().substr(0, 4);
}

// A library that failed to load is the only Fail here; `why` carries the loader's own message into
// the reason.
Check LibraryCheck(const UsbApi* usb, const std::string& why) {
    Check c = Named("usb-library", "USB library");
    if (usb == nullptr) {
        c.status = Status::Fail;
        c.reason = "the USB library cannot be loaded: " + why;
        c.fix = platform::UsbLibraryInstallFix();
        return c;
    }
    const UsbLibraryFacts facts = LoadedUsbLibrary();
    // Falls back to the name that was asked for when the loaded library reports no file of its
    // own.
    const std::string file = facts.file.empty() ? facts.asked : facts.file;
    if (facts.virtualSplicer) {
        c.reason = file + " is the virtual splicer, a stand-in for testing: no real splicer is reached through it";
        return c;
    }
    c.reason = file + (facts.version.empty() ? "" : ", version " + facts.version);
    // Notes the variable only when the name asked for differs from the standard one, so the reader
    // sees where the other name came from.
    if (facts.asked != kUsbLibrarySoname) c.reason += std::string(" (named by ") + kUsbLibraryVariable + ")";
    return c;
}

// Windows loads the library from the system folder only; the driver package puts it there.
std::optional<Check> SystemLibraryCheck() {
    const platform::SystemUsbLibrary lib = platform::SystemFolderUsbLibrary();
    // An empty path means the platform has no system folder to look in, and the check is left out
    // of the findings.
    if (lib.path.empty()) return std::nullopt;
    Check c = Named("system-library", "libusb0.dll in the system folder");
    if (lib.present) {
        c.reason = lib.path + " is there";
    } else {
        c.status = Status::Fail;
        c.reason = lib.path + " is missing: the splicer's USB driver is not installed";
        c.fix = platform::UsbLibraryInstallFix();
    }
    return c;
}

// Compares the kernel's own USB list, filtered to the splicer's vendor and product, with what the
// USB library enumerated.
Check BusCheck(const UsbApi* usb, const std::vector<FoundSplicer>& found) {
    Check c = Named("bus", "splicers on the bus");
    std::vector<platform::KernelUsbDevice> kernel;
    for (const platform::KernelUsbDevice& d : platform::KernelUsbDevices())
        if (d.vendor == kSplicerVendor && d.product == kSplicerProduct) kernel.push_back(d);
    const bool kernelKnown = platform::KernelUsbListKnown();
    std::string seen;
    for (const FoundSplicer& f : found) seen += (seen.empty() ? "" : ", ") + Place(f);
    // Fails only when the kernel's list is known and holds more splicers than the library sees.
    // Kernel 2 and library 1 fails; equal counts, or fewer in the kernel, fall through.
    if (kernelKnown && kernel.size() > found.size()) {
        std::string ports;
        for (const platform::KernelUsbDevice& d : kernel) ports += (ports.empty() ? "" : ", ") + d.port;
        c.status = Status::Fail;
        c.reason = "the system sees " + Count(kernel.size(), "splicer", "splicers") + " (" + ports + ") but the USB library " +
                   (usb == nullptr ? "is missing" : "sees " + std::to_string(found.size()));
        // With no library the fix is to install it; with one, the device was probably not
        // re-enumerated, so replug or trigger udev.
        c.fix = usb == nullptr ? platform::UsbLibraryInstallFix()
                               : std::string(kPlugAgain) + "; if it stays so: sudo udevadm trigger --subsystem-match=usb";
        return c;
    }
    // Warn rather than Fail: nothing is broken, only nothing is attached.
    if (found.empty()) {
        c.status = Status::Warn;
        c.reason = "no splicer is attached" + std::string(kernelKnown ? " (the system sees none either)" : "");
        c.fix = "plug the splicer in and switch it on" +
                (kernelKnown ? "; 'lsusb -d " + SplicerIdText() + "' then lists it" : std::string());
        return c;
    }
    c.reason = Count(found.size(), "splicer", "splicers") + ": " + seen;
    return c;
}

// The newest rule file naming the splicer; none on a system without udev.
std::optional<Check> RuleCheck(std::vector<platform::RuleFile>& rules) {
    // `rules` is filled only here and stays empty where there are no udev rule folders; the
    // splicer checks read it afterwards.
    if (platform::UdevRuleFolders().empty()) return std::nullopt;
    rules = platform::UsbRuleFiles(kSplicerVendor, kSplicerProduct);
    Check c = Named("udev-rule", "udev rule");
    if (rules.empty()) {
        c.status = Status::Fail;
        c.reason = "no udev rule names the splicer (" + SplicerIdText() + "), so only root may open it";
        c.fix = std::string(kInstallPackage) + ", then " + kPlugAgain;
        return c;
    }
    // Names only the first file returned, even when several rule files name the splicer.
    c.reason = rules.front().path + " gives the user logged in at the seat access";
    return c;
}

// Why this user may not open the node, and the fix: the first cause that fits.
void NoAccess(Check& c, const platform::UsbNode& node, const std::vector<platform::RuleFile>& rules) {
    const std::string user = platform::UserName();
    c.status = Status::Fail;
    c.reason = "you (" + user + ") may not open " + node.path + " (" + node.owner + ", " + node.mode + ")";
    // Starts at 0 so that an empty list gives 0, but that case is taken by the first branch before
    // the comparison is made.
    int64_t newestRule = 0;
    for (const platform::RuleFile& r : rules) newestRule = std::max(newestRule, r.modified);
    const std::string grant = "sudo setfacl -m u:" + user + ":rw " + node.path;
    if (rules.empty()) {
        c.reason += ": no udev rule gives access";
        c.fix = std::string(kInstallPackage) + ", then " + kPlugAgain;
    } else if (node.changed < newestRule) {
        c.reason += ": the splicer was plugged in before the udev rule was installed, so the rule was not applied";
        c.fix = TriggerFix();
    } else if (platform::SeatsGrantDeviceAccess() && platform::SessionSeat().empty()) {
        c.reason += ": the udev rule gives access only to the user logged in at this computer's seat, and this "
                    "session has none (ssh or a remote login)";
        c.fix = "log in at the computer itself; or, until the splicer is unplugged: " + grant;
    } else {
        c.reason += ": the udev rule gave you no access" + std::string(node.aclNamesUser ? "" : " (no access list entry names you)");
        c.fix = "log out and in again at the computer, then " + std::string(kPlugAgain) + "; or, until it is unplugged: " +
                grant;
    }
}

Check SplicerCheck(CLibUSB& link, const FoundSplicer& f, const std::vector<platform::RuleFile>& rules) {
    Check c = Named("splicer", "splicer at " + Place(f));
    // The virtual splicer's devices have no node: a path of that name is another device's.
    const platform::UsbNode node =
        LoadedUsbLibrary().virtualSplicer ? platform::UsbNode{} : platform::UsbNodeOf(f.bus, f.address);
    // A node that exists and is not writable is reported without trying to open it. An unknown or
    // missing node goes on to the open attempt.
    if (!node.path.empty() && node.exists && !node.writable) {
        NoAccess(c, node, rules);
        return c;
    }
    OpenError error;
    if (link.OpenDevice(f.device, &error) != nullptr) {
        // Closed straight away so the check does not keep the interface claimed from other
        // programs.
        link.CloseDevice();
        c.reason = "opened and claimed" + (node.exists ? " (" + node.path + ")" : std::string());
        return c;
    }
    c.status = Status::Fail;
    c.reason = error.Plain();
    if (error.error == EBUSY) {
        // Looks up which processes hold the node. When none can be found, the reason stays
        // generic.
        const std::vector<platform::NodeHolder> holders = platform::ProcessesHolding(node.path);
        if (holders.empty()) {
            c.reason += ": another program is using the splicer";
            c.fix = "close the other program that uses the splicer (the window 'tessaly', another tessaly-cli)";
        } else {
            std::string names, pids;
            for (const platform::NodeHolder& h : holders) {
                names += (names.empty() ? "" : ", ") + h.name + " (process " + std::to_string(h.pid) + ")";
                pids += " " + std::to_string(h.pid);
            }
            c.reason += ": another program is using the splicer: " + names;
            // All holder pids go into one kill command, and the first holder is named in the
            // advice.
            c.fix = "close " + holders.front().name + ", or end it: kill" + pids;
        }
    } else if (error.Denied()) {
        if (node.exists) {
            NoAccess(c, node, rules);
            // NoAccess replaces the reason, so the library's own error text is put back in front
            // of it.
            c.reason = error.Plain() + "; " + c.reason;
        } else if (!platform::UdevRuleFolders().empty()) {
            c.reason += ": the system refused access";
            // With no rule the package is installed; with a rule present it only needs applying
            // again.
            c.fix = rules.empty() ? std::string(kInstallPackage) + ", then " + kPlugAgain : TriggerFix();
        } else {
            c.reason += ": the splicer's USB driver does not let this program open it";
            c.fix = platform::UsbLibraryInstallFix();
        }
    } else {
        c.fix = std::string(kPlugAgain) + "; if it stays so, try another USB port or cable";
    }
    return c;
}

Check StagingCheck() {
    Check c = Named("staging", "staging folder");
    std::string folder = StagingFolder();
    if (folder.empty()) {
        c.status = Status::Fail;
        c.reason = "there is no temporary folder, so a firmware package cannot be staged";
        c.fix = "set TEMP to a folder of yours, e.g. set TEMP=%USERPROFILE%\\AppData\\Local\\Temp";
        return c;
    }
    std::string why;
    const bool usable = PrepareStagingFolder(folder, &why, false);
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    if (!usable) {
        c.status = Status::Fail;
        c.reason = folder + " cannot be used: " + why;
        c.fix = platform::RemoveFolderCommand(folder, true) + " (it is made again when a package is sent)";
        return c;
    }
    const bool exists = platform::FolderExists(folder);
    std::string measured = folder;
    if (!exists) {
        // A folder that is not made yet is measured on its parent. "/tmp/tessaly" gives "/tmp",
        // and "/staging" gives "/". With no separator, npos + 1 wraps to 0 and gives an empty
        // path.
        const size_t cut = measured.find_last_of("/\\");
        measured = cut == std::string::npos || cut == 0 ? measured.substr(0, cut + 1) : measured.substr(0, cut);
    }
    const std::optional<uint64_t> room = platform::FreeSpace(measured);
    const std::string largest = SizeText(kMaxFirmwareFileBytes);
    const std::string where = exists ? folder + ", yours and private" : folder + " (made when a package is sent)";
    // Warns only when the free space is known and below the largest firmware file. An unknown
    // amount passes, with no size in the reason.
    if (room && *room < kMaxFirmwareFileBytes) {
        c.status = Status::Warn;
        c.reason = where + ": only " + SizeText(*room) + " free, and a firmware file can take " + largest;
        c.fix = "free space on that disk, or stage elsewhere: TMPDIR=/a/folder/with/space tessaly-cli flash ...";
        return c;
    }
    c.reason = where + (room ? ": " + SizeText(*room) + " free (a firmware file takes at most " + largest + ")" : "");
    return c;
}

Check DisplayCheck() {
    Check c = Named("display", "graphical session");
    if (platform::HasGraphicalSession()) {
        c.reason = std::string(platform::kGraphicalSessionIs) + ": the window 'tessaly' can open";
        return c;
    }
    c.status = Status::Warn;
    c.reason = std::string("none (") + platform::kNoGraphicalSessionWhy +
               "): the window 'tessaly' cannot open here; tessaly-cli works";
    c.fix = "log in at the computer's screen, or connect with: ssh -X";
    return c;
}

}  // namespace

int Findings::Count(Status status) const {
    // Returns how many checks ended with the given status.
    return static_cast<int>(std::count_if(checks.begin(), checks.end(), [&](const Check& c) { return c.status == status; }));
}

Findings RunChecks() {
    Findings f;
    std::string why;
    const UsbApi* usb = LoadUsbLibrary(&why);
    f.checks.push_back(LibraryCheck(usb, why));
    if (std::optional<Check> c = SystemLibraryCheck()) f.checks.push_back(*c);
    // The link exists only when the library loaded. Otherwise `found` stays empty, so the
    // per-splicer loop never uses the empty link.
    std::optional<CLibUSB> link;
    std::vector<FoundSplicer> found;
    if (usb != nullptr) {
        link.emplace(*usb);
        link->Init();
        found = link->FindSplicers(true);
        // A stable sort keeps splicers that ListedBefore ranks equal in the order they were
        // enumerated.
        std::stable_sort(found.begin(), found.end(), &ListedBefore);
    }
    f.checks.push_back(BusCheck(usb, found));
    std::vector<platform::RuleFile> rules;
    // RuleCheck must run before the splicer checks, because it fills `rules`, which they use for
    // access causes.
    if (std::optional<Check> c = RuleCheck(rules)) f.checks.push_back(*c);
    for (const FoundSplicer& s : found) f.checks.push_back(SplicerCheck(*link, s, rules));
    f.checks.push_back(StagingCheck());
    f.checks.push_back(DisplayCheck());
    return f;
}

const char* StatusWord(Status status) {
    switch (status) {
    case Status::Pass: return "PASS";
    case Status::Warn: return "WARN";
    case Status::Fail: return "FAIL";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

const char* StatusKey(Status status) {
    switch (status) {
    case Status::Pass: return "pass";
    case Status::Warn: return "warn";
    case Status::Fail: return "fail";
    }
    return "?";
}

std::string SizeText(unsigned long long bytes) {
    static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    size_t unit = 0;
    // Divides by 1024 until the value is below 1024 or the largest unit is reached. 1536 gives
    // "1.5 KiB", 1023 gives "1023 bytes", and beyond TiB the value stays in TiB.
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // Plain bytes print the exact integer, with no decimal.
    if (unit == 0) std::snprintf(text, sizeof text, "%llu bytes", bytes);
    else std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
    return text;
}

}  // namespace tessaly::doctor
