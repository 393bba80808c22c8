/*
 * Takes a logind inhibitor lock on Linux. Bus loads libsystemd and its seven sd-bus calls once.
 * HoldOffSleep opens the system bus and calls Inhibit under a reply timeout. It reads the
 * descriptor from the reply and keeps a duplicate, then frees the reply, the error and the bus.
 * SleepInhibitor owns that duplicate, and Release closes it, which ends the lock.
 */
#include "platform/sleep_inhibitor.h"

#include <fcntl.h>
#include <unistd.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>

#include "platform/dynamic_library.h"

namespace tessaly::platform {

namespace {

// An answer logind owes at once: a bus that hangs must not hold the upload up for long.
constexpr uint64_t kInhibitReplyTimeoutUs = 3'000'000;

// The few sd-bus calls, from libsystemd loaded on first use: a program that never uploads never
// loads it (nor the libraries it pulls in).
struct SdBus {
    decltype(&sd_bus_open_system) openSystem = nullptr;
    decltype(&sd_bus_set_method_call_timeout) setTimeout = nullptr;
    decltype(&sd_bus_call_method) callMethod = nullptr;
    decltype(&sd_bus_message_read) read = nullptr;
    decltype(&sd_bus_message_unref) unrefMessage = nullptr;
    decltype(&sd_bus_error_free) freeError = nullptr;
    decltype(&sd_bus_flush_close_unref) close = nullptr;
    std::string error;  // why it could not be loaded, or empty
};

// Casts the looked-up symbol to the member's function pointer type; false when the library lacks
// the name.
template <typename F>
bool Find(void* library, const char* name, F* out) {
    *out = reinterpret_cast<F>(LibrarySymbol(library, name));
    return *out != nullptr;
}

const SdBus& Bus() {
    // The lambda runs once, on first use, as a function-local static; a failed load is kept, and
    // every later call sees the same error.
    static const SdBus bus = [] {
        SdBus b;
        void* library = LoadSystemLibrary("libsystemd.so.0", &b.error);
        if (library == nullptr) return b;
        if (!Find(library, "sd_bus_open_system", &b.openSystem) ||
            !Find(library, "sd_bus_set_method_call_timeout", &b.setTimeout) ||
            !Find(library, "sd_bus_call_method", &b.callMethod) || !Find(library, "sd_bus_message_read", &b.read) ||
            !Find(library, "sd_bus_message_unref", &b.unrefMessage) ||
            !Find(library, "sd_bus_error_free", &b.freeError) ||
            !Find(library, "sd_bus_flush_close_unref", &b.close)) {
            // All or none: one missing symbol clears every pointer, so a null openSystem is the
            // single test HoldOffSleep needs.
            b = SdBus{};
            b.error = "libsystemd.so.0 lacks the sd-bus calls";
        }
        return b;
    }();
    return bus;
}

}  // namespace

void SleepInhibitor::Release() {
    if (m_hold == kNone) return;
    ::close(static_cast<int>(m_hold));
    m_hold = kNone;
}

SleepInhibitor HoldOffSleep(const std::string& why, std::string* error) {
    const SdBus& sd = Bus();
    if (sd.openSystem == nullptr) {
        *error = sd.error;
        return {};
    }
    sd_bus* bus = nullptr;
    int r = sd.openSystem(&bus);
    if (r < 0) {
        *error = std::string("no system bus: ") + std::strerror(-r);
        return {};
    }
    // Microseconds: 3,000,000 is three seconds for logind to answer Inhibit.
    sd.setTimeout(bus, kInhibitReplyTimeoutUs);
    sd_bus_error failure = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    r = sd.callMethod(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                      "Inhibit", &failure, &reply, "ssss", "sleep:shutdown:idle", "Tessaly", why.c_str(), "block");
    // fd stays -1 on every failure path, and that alone decides whether the inhibitor returned
    // below holds anything.
    int fd = -1;
    if (r < 0) {
        *error = std::string("logind refused or is absent: ") +
                 (failure.message != nullptr ? failure.message : std::strerror(-r));
    } else if ((r = sd.read(reply, "h", &fd)) < 0) {
        *error = std::string("logind's answer holds no lock: ") + std::strerror(-r);
    } else {
        // The descriptor belongs to the message, which goes below.
        fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
        if (fd < 0) *error = std::string("the lock cannot be kept: ") + std::strerror(errno);
    }
    // These run on every path and after the duplicate is taken, so the kept lock outlives the
    // message's own descriptor.
    sd.unrefMessage(reply);
    sd.freeError(&failure);
    sd.close(bus);
    return fd < 0 ? SleepInhibitor{} : SleepInhibitor{fd};
}

}  // namespace tessaly::platform
