/*
 * Reports a session as always present, and gives the phrases that --help and the start-up refusal
 * use on Windows.
 */
#include "platform/graphical_session.h"

namespace tessaly::platform {

bool HasGraphicalSession() { return true; }

const char* const kGraphicalSessionIs = "a Windows desktop";
const char* const kNoGraphicalSessionWhy = "no Windows desktop";
const char* const kSettingsPlace = "the registry, HKEY_CURRENT_USER\\Software\\KORVAL\\Tessaly";

}  // namespace tessaly::platform
