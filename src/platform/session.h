// Who runs the program and where, for `tessaly-cli doctor` and its report: the user, the login
// session's seat, the graphical session, the system's name and version, and where the window
// keeps its settings. Everything here only reads.
#pragma once

#include <string>

namespace tessaly::platform {

// The user's login name ("alice"), or the number when the system has no name for it.
std::string UserName();
// Root on Linux, an elevated process on Windows.
bool IsAdministrator();

// The seat of this login session ("seat0"); empty when the session has none (a login over
// ssh, a container) or the system knows no seats (Windows).
std::string SessionSeat();
// True where seats decide access to devices (Linux).
bool SeatsGrantDeviceAccess();

// Whether a window can be shown, and how ("DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "the
// Windows desktop"); `present` false when there is no graphical session.
struct GraphicalSession {
    bool present = false;
    std::string what;
};
GraphicalSession GraphicalSessionHere();

// One line: the system's name, release and machine ("Linux 6.1.0-18-amd64 x86_64; Debian
// GNU/Linux 12 (bookworm)", "Windows 10.0.19045").
std::string SystemDescription();

// The window's settings file (per user), empty where the settings are not kept in a file.
std::string SettingsFilePath();

// Whether `path` is an existing folder.
bool FolderExists(const std::string& path);

}  // namespace tessaly::platform
