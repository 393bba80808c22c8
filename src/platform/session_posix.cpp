// The user and the session on Linux: the password database, logind's seat as the session's
// environment names it, uname and os-release, the window's settings file.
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

std::string SystemDescription() {
    std::string text;
    struct utsname u {};
    if (::uname(&u) == 0) text = std::string(u.sysname) + " " + u.release + " " + u.machine;
    if (const std::string name = ValueIn("/etc/os-release", "PRETTY_NAME"); !name.empty())
        text += (text.empty() ? "" : "; ") + name;
    return text;
}

// The window's settings file as Qt writes it: $XDG_CONFIG_HOME/KORVAL/Tessaly.conf, INI with
// values quoted and escaped with backslashes where needed.
std::string WindowSetting(const std::string& key) {
    std::string config = Variable("XDG_CONFIG_HOME");
    if (config.empty() || config.front() != '/') {
        const std::string home = Variable("HOME");
        if (home.empty()) return {};
        config = home + "/.config";
    }
    std::ifstream in(config + "/KORVAL/Tessaly.conf");
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with('[')) {
            inSection = line == "[Config]";
            continue;
        }
        if (!inSection || !line.starts_with(key)) continue;
        size_t at = key.size();
        while (at < line.size() && line[at] == ' ') ++at;
        if (at >= line.size() || line[at] != '=') continue;
        std::string value;
        for (size_t i = line.find_first_not_of(' ', at + 1); i < line.size(); ++i) {
            if (line[i] == '"') continue;
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            value += line[i];
        }
        return value;
    }
    return {};
}

bool FolderExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace tessaly::platform
