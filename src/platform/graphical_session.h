// What the window needs of the system to be shown, and the words its --help uses for this
// system. Linux: a display server named in the environment (X11 or Wayland); without one Qt would
// abort with advice to reinstall. Windows: the desktop is always there.
#pragma once

namespace tessaly::platform {

bool HasGraphicalSession();

// Phrases for the window's --help and its refusal to start: what a graphical session is here,
// why there is none, and where the settings are kept.
extern const char* const kGraphicalSessionIs;
extern const char* const kNoGraphicalSessionWhy;
extern const char* const kSettingsPlace;

}  // namespace tessaly::platform
