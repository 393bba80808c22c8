#include "platform/graphical_session.h"

#include <cstdlib>

namespace tessaly::platform {

namespace {

// Empty counts as unset, as Qt sees it.
bool IsSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

// A platform chosen by the user (offscreen, vnc...) needs no display, so it is left to Qt.
bool HasGraphicalSession() { return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM"); }

const char* const kGraphicalSessionIs = "DISPLAY or WAYLAND_DISPLAY set";
const char* const kNoGraphicalSessionWhy = "neither DISPLAY nor WAYLAND_DISPLAY is set";
const char* const kSettingsPlace = "$XDG_CONFIG_HOME/KORVAL/Tessaly.conf";

}  // namespace tessaly::platform
