// Keeping the PC awake while something must not be cut short (a firmware upload): sleep,
// shutdown and idle held off for as long as an inhibitor is kept. Linux: a logind inhibitor lock
// taken over the system bus, whose file descriptor is the lock, so the system lets go of it
// however the program ends; libsystemd is loaded when a lock is first asked for, not at start-up.
// Windows: the execution state of the calling thread, which holds off sleep and idle (a shutdown
// cannot be held off without a window of its own).
#pragma once

#include <cstdint>
#include <string>

namespace tessaly::platform {

class SleepInhibitor {
public:
    SleepInhibitor() = default;  // holds nothing
    explicit SleepInhibitor(std::intptr_t hold) : m_hold(hold) {}
    ~SleepInhibitor() { Release(); }
    SleepInhibitor(SleepInhibitor&& other) noexcept : m_hold(other.m_hold) { other.m_hold = kNone; }
    SleepInhibitor& operator=(SleepInhibitor&& other) noexcept {
        if (this != &other) {
            Release();
            m_hold = other.m_hold;
            other.m_hold = kNone;
        }
        return *this;
    }
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

    bool Held() const { return m_hold != kNone; }
    // Lets go now. On Windows on the thread that took it: the state belongs to that thread.
    void Release();

private:
    static constexpr std::intptr_t kNone = -1;
    std::intptr_t m_hold = kNone;  // the lock's descriptor; on Windows any other value
};

// Holds off sleep, shutdown and idle in the name of "Tessaly" for `why`. When the system gives no
// such hold (no system bus or no logind, as in a container; libsystemd missing) the inhibitor
// holds nothing and `error` says why.
SleepInhibitor HoldOffSleep(const std::string& why, std::string* error);

#if defined(_WIN32)
// The call that sets the thread's execution state (SetThreadExecutionState), replaceable so that
// a test can watch what is asked of the system.
using ExecutionStateCall = std::uint32_t (*)(std::uint32_t flags);
extern ExecutionStateCall g_setExecutionState;
#endif

}  // namespace tessaly::platform
