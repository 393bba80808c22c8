// Who runs the program and where, for `tessaly-cli doctor` and its report: the user, the login
// session's seat, the system's name and version, and what the window keeps in its settings.
// Everything here only reads.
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

// One line: the system's name, release and machine ("Linux 6.1.0-18-amd64 x86_64; Debian
// GNU/Linux 12 (bookworm)", "Windows 10.0.19045").
std::string SystemDescription();

// What the window keeps for this user under `key` in its settings' [Config] section
// (graphical_session.h's kSettingsPlace: a file on Linux, the registry on Windows); empty
// when there is none.
std::string WindowSetting(const std::string& key);

// Whether `path` is an existing folder.
bool FolderExists(const std::string& path);

}  // namespace tessaly::platform
