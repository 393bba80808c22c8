// USB access on Linux: sysfs for the kernel's list, stat, access and the node's access list for
// the node, udev's rule folders, /proc for the processes holding a node.
#include "platform/usb_access.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/usb_port.h"

namespace tessaly::platform {
namespace {

// The variable's value when it is set and not empty, else the fallback; an empty value counts as
// unset.
std::string Root(const char* variable, const char* fallback) {
    const char* root = std::getenv(variable);
    return root != nullptr && *root != '\0' ? root : fallback;
}

std::string ReadLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// Parses the first line in the given base: "03eb" in base 16 gives 1003. Returns -1 when the line
// is empty, not a number, negative or above 0xFFFF, so callers test for below 0.
int ReadNumber(const std::string& file, int base) {
    const std::string text = ReadLine(file);
    if (text.empty()) return -1;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, base);
    return end == text.c_str() || value < 0 || value > 0xFFFF ? -1 : static_cast<int>(value);
}

// Sorted names, leaving out any that start with a dot ("." and ".." among them). A folder that
// cannot be opened gives an empty list.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const struct dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Bit 0400 maps to position 0 and each later position halves it, so mode 0664 gives "rw-rw-r--".
// Setuid, setgid and sticky bits are not shown.
std::string ModeText(mode_t mode) {
    const char* letters = "rwxrwxrwx";
    std::string text(9, '-');
    for (int i = 0; i < 9; ++i)
        if (mode & (0400 >> i)) text[static_cast<size_t>(i)] = letters[i];
    return text;
}

// Each side falls back to its number when the account database has no entry, as "1000:plugdev".
// One buffer serves both lookups, because the user name is copied into text before the group
// lookup reuses it.
std::string OwnerText(uid_t uid, gid_t gid) {
    std::string text = std::to_string(uid), group = std::to_string(gid);
    char buffer[4096];
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr) text = found->pw_name;
    struct group gr {};
    struct group* foundGroup = nullptr;
    if (getgrgid_r(gid, &gr, buffer, sizeof buffer, &foundGroup) == 0 && foundGroup != nullptr) group = gr.gr_name;
    return text + ":" + group;
}

// Whether the node's POSIX access list has an entry for this user (the uaccess rule's grant):
// the xattr's header (version 2) and 8-byte entries of tag, permissions and id.
bool AccessListNamesUser(const std::string& path) {
    unsigned char acl[1024];
    // No list, or one larger than the buffer, makes getxattr return -1, and the loop then runs
    // zero times.
    const ssize_t n = getxattr(path.c_str(), "system.posix_acl_access", acl, sizeof acl);
    constexpr unsigned kUserTag = 0x02;
    auto byte = [&acl](ssize_t at) { return uint32_t{acl[at]}; };
    // Entries start after the 4-byte header. Each holds a 2-byte tag, 2-byte permissions and a
    // 4-byte id, little-endian, read at offsets 4, 12, 20 and so on while a whole entry fits in n.
    for (ssize_t at = 4; at + 8 <= n; at += 8) {
        const uint32_t tag = byte(at) | byte(at + 1) << 8;
        const uint32_t id = byte(at + 4) | byte(at + 5) << 8 | byte(at + 6) << 16 | byte(at + 7) << 24;
        if (tag == kUserTag && id == geteuid()) return true;
    }
    return false;
}

}  // namespace

bool KernelUsbListKnown() { return true; }

std::vector<KernelUsbDevice> KernelUsbDevices() {
    const std::string folder = Root(kSysfsRootVariable, "/sys") + "/bus/usb/devices";
    std::vector<KernelUsbDevice> devices;
    for (const std::string& name : Entries(folder)) {
        // Devices only: interfaces ("1-2:1.0") and root hubs ("usb1") sit beside them.
        if (name[0] < '1' || name[0] > '9' || name.find('-') == std::string::npos || name.find(':') != std::string::npos)
            continue;
        const std::string at = folder + "/" + name;
        KernelUsbDevice d;
        d.bus = ReadNumber(at + "/busnum", 10);
        d.device = ReadNumber(at + "/devnum", 10);
        const int vendor = ReadNumber(at + "/idVendor", 16), product = ReadNumber(at + "/idProduct", 16);
        // A device with a missing or unreadable number is skipped rather than listed with zeros.
        if (d.bus <= 0 || d.device <= 0 || vendor < 0 || product < 0) continue;
        d.port = name;
        d.vendor = static_cast<uint16_t>(vendor);
        d.product = static_cast<uint16_t>(product);
        devices.push_back(d);
    }
    return devices;
}

UsbNode UsbNodeOf(int bus, int device) {
    UsbNode node;
    char path[64];
    // Zero-padded to three digits as the nodes are named: bus 1, device 5 gives
    // /dev/bus/usb/001/005.
    std::snprintf(path, sizeof path, "/dev/bus/usb/%03d/%03d", bus, device);
    node.path = path;
    struct stat st {};
    // A missing node leaves exists false and the other fields empty, but keeps the path for the
    // report.
    if (::stat(path, &st) != 0) return node;
    node.exists = true;
    // access asks the kernel itself, so group membership and access lists count, not only the mode
    // bits.
    node.writable = ::access(path, R_OK | W_OK) == 0;
    node.owner = OwnerText(st.st_uid, st.st_gid);
    node.mode = ModeText(st.st_mode);
    node.aclNamesUser = AccessListNamesUser(path);
    node.changed = static_cast<int64_t>(st.st_ctim.tv_sec);
    return node;
}

std::vector<std::string> UdevRuleFolders() {
    const char* chosen = std::getenv(kUdevRulesVariable);
    // An empty variable falls back to udev's own list. Empty items, as in "a::b", are dropped.
    if (chosen != nullptr && *chosen != '\0') {
        std::vector<std::string> folders;
        std::stringstream list(chosen);
        for (std::string folder; std::getline(list, folder, ':');)
            if (!folder.empty()) folders.push_back(folder);
        return folders;
    }
    // udev's own order: administrator, run time, then the packages' (Debian's /lib is /usr/lib).
    return {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/local/lib/udev/rules.d", "/usr/lib/udev/rules.d",
            "/lib/udev/rules.d"};
}

std::vector<RuleFile> UsbRuleFiles(uint16_t vendor, uint16_t product) {
    char vendorText[8], productText[8];
    // Four lowercase hex digits to match the lowered file text: vendor 0x03EB gives "03eb".
    std::snprintf(vendorText, sizeof vendorText, "%04x", vendor);
    std::snprintf(productText, sizeof productText, "%04x", product);
    std::vector<RuleFile> files;
    std::vector<std::string> seen;  // real paths: /lib may be /usr/lib
    for (const std::string& folder : UdevRuleFolders()) {
        for (const std::string& name : Entries(folder)) {
            if (!name.ends_with(".rules")) continue;
            const std::string path = folder + "/" + name;
            std::ifstream in(path);
            std::stringstream text;
            text << in.rdbuf();
            std::string lower = text.str();
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            // Both numbers need only appear somewhere in the file, not in the same rule. A file
            // that cannot be read reads as empty and never matches.
            if (lower.find(vendorText) == std::string::npos || lower.find(productText) == std::string::npos) continue;
            // A file reached through two folders that are one resolves to a single real path. It
            // is listed once, under the path of the first folder that holds it.
            char* real = ::realpath(path.c_str(), nullptr);
            const std::string same = real != nullptr ? real : path;
            std::free(real);
            if (std::find(seen.begin(), seen.end(), same) != seen.end()) continue;
            seen.push_back(same);
            struct stat st {};
            files.push_back({path, ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtim.tv_sec) : 0});
        }
    }
    return files;
}

std::vector<NodeHolder> ProcessesHolding(const std::string& node) {
    const std::string proc = Root(kProcRootVariable, "/proc");
    const int self = static_cast<int>(::getpid());
    std::vector<NodeHolder> holders;
    for (const std::string& entry : Entries(proc)) {
        if (!std::all_of(entry.begin(), entry.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) continue;
        const int pid = std::atoi(entry.c_str());
        if (pid == self) continue;
        const std::string fds = proc + "/" + entry + "/fd";
        for (const std::string& fd : Entries(fds)) {
            char target[4096];
            // readlink does not end its text with a terminator, so n bounds the comparison. The fd
            // folders of processes this user may not read list nothing.
            const ssize_t n = ::readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
            if (n <= 0 || std::string(target, static_cast<size_t>(n)) != node) continue;
            holders.push_back({pid, ReadLine(proc + "/" + entry + "/comm")});
            // One matching descriptor is enough; each process is listed once.
            break;
        }
    }
    return holders;
}

SystemUsbLibrary SystemFolderUsbLibrary() { return {}; }

std::string UsbAccessHint() {
    return "the udev rule /usr/lib/udev/rules.d/60-tessaly.rules of the tessaly package gives the user logged in"
           " at the seat access: install the package, then plug the splicer in again";
}

std::string UsbLibraryInstallFix() { return "sudo apt install libusb-0.1-4"; }

std::string RemoveFolderCommand(const std::string& folder, bool administrator) {
    std::string quoted = "'";
    // Wraps the path in single quotes for the shell and writes each quote inside as '\'' (close,
    // escaped quote, reopen): /tmp/x'y becomes '/tmp/x'\''y'.
    for (const char c : folder) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return std::string(administrator ? "sudo " : "") + "rm -r -- " + quoted + "'";
}

}  // namespace tessaly::platform
