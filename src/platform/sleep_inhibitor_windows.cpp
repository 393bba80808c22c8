#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/sleep_inhibitor.h"

namespace tessaly::platform {

ExecutionStateCall g_setExecutionState = [](std::uint32_t flags) -> std::uint32_t {
    return SetThreadExecutionState(flags);
};

void SleepInhibitor::Release() {
    if (m_hold == kNone) return;
    g_setExecutionState(ES_CONTINUOUS);
    m_hold = kNone;
}

SleepInhibitor HoldOffSleep(const std::string&, std::string* error) {
    // Away mode, where the power settings allow it, turns a sleep the user asks for (the lid, the
    // button) into a running PC with its screen off; where they do not, the call fails and the
    // system is still kept from sleeping when idle.
    if (g_setExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED | ES_AWAYMODE_REQUIRED) != 0 ||
        g_setExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) != 0) {
        return SleepInhibitor{1};
    }
    *error = "the system refused to set the thread's execution state";
    return {};
}

}  // namespace tessaly::platform
