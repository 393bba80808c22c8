// The user and the session on Linux: the password database, logind's seat as the session's
// environment names it, X11 or Wayland, uname and os-release.
#include "platform/session.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace tessaly::platform {
namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// A KEY=value file's value for `key`, quotes taken off.
std::string ValueIn(const std::string& file, const std::string& key) {
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with(key + "=")) continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

}  // namespace

std::string UserName() {
    char buffer[4096];
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr) return found->pw_name;
    return std::to_string(geteuid());
}

bool IsAdministrator() { return geteuid() == 0; }

std::string SessionSeat() {
    // pam_systemd puts the seat into a seat session's environment; logind's record says the same.
    if (std::string seat = Variable("XDG_SEAT"); !seat.empty()) return seat;
    const std::string session = Variable("XDG_SESSION_ID");
    if (session.empty() || session.find('/') != std::string::npos) return {};
    return ValueIn("/run/systemd/sessions/" + session, "SEAT");
}

bool SeatsGrantDeviceAccess() { return true; }

GraphicalSession GraphicalSessionHere() {
    for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "QT_QPA_PLATFORM"})
        if (const std::string value = Variable(name); !value.empty()) return {true, std::string(name) + "=" + value};
    return {};
}

std::string SystemDescription() {
    std::string text;
    struct utsname u {};
    if (::uname(&u) == 0) text = std::string(u.sysname) + " " + u.release + " " + u.machine;
    if (const std::string name = ValueIn("/etc/os-release", "PRETTY_NAME"); !name.empty())
        text += (text.empty() ? "" : "; ") + name;
    return text;
}

std::string SettingsFilePath() {
    std::string config = Variable("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/') {
        const std::string home = Variable("HOME");
        if (home.empty()) return {};
        config = home + "/.config";
    }
    return config + "/KORVAL/Tessaly.conf";
}

bool FolderExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace tessaly::platform
