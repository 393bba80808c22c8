// The log: level, record format and output.
#include "base/log.h"

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "platform/calendar.h"
#include "platform/program_name.h"
#include "platform/standard_error.h"

namespace tessaly {
namespace {

// Indexed by LogLevel's value, so this order must stay that of the enum: Off, Error, Warning,
// Info, Debug.
constexpr const char* kLevelNames[] = {"off", "error", "warning", "info", "debug"};

std::atomic<int>& Level() {
    // A function-local static, set from TESSALY_DEBUG on first use. The variable is therefore
    // read, and an unknown name reported, only once: at the first log call or level change.
    static std::atomic<int> level{static_cast<int>(LogLevelFromEnvironment())};
    return level;
}

std::mutex& SinkLock() {
    static std::mutex lock;
    return lock;
}

std::function<void(const std::string&)>& Sink() {
    static std::function<void(const std::string&)> sink;
    return sink;
}

}  // namespace

// An exact, case-sensitive match; "off" is a known name too and gives Off.
LogLevel ParseLogLevel(std::string_view name, bool* known) {
    *known = true;
    for (int i = 0; i < 5; ++i)
        if (name == kLevelNames[i]) return static_cast<LogLevel>(i);
    *known = false;
    return LogLevel::Off;
}

LogLevel LogLevelFromEnvironment() {
    const char* value = std::getenv(kLogVariable);
    // Unset and empty both mean Off, with no message.
    if (value == nullptr || *value == '\0') return LogLevel::Off;
    bool known = false;
    const LogLevel level = ParseLogLevel(value, &known);
    if (!known)
        std::fprintf(stderr, "%s: %s=%s is not a level (error, warning, info, debug): no log\n",
                     platform::ProgramName(), kLogVariable, value);
    return level;
}

bool LogEnabled(LogLevel level) {
    // A record passes when its level's number is at most the current one. With Warning set, Error
    // and Warning records are written and Info is not. Off records never are.
    return level != LogLevel::Off && static_cast<int>(level) <= Level().load(std::memory_order_relaxed);
}

void SetLogLevel(LogLevel level) { Level().store(static_cast<int>(level)); }

void RaiseLogLevel(LogLevel level) {
    // The compare-exchange loop only ever raises the level. If another thread has meanwhile set a
    // level at or above `level`, `current` takes that value, the loop ends, and the higher level
    // stays.
    int current = Level().load();
    while (current < static_cast<int>(level) &&
           !Level().compare_exchange_weak(current, static_cast<int>(level))) {
    }
}

void SetLogSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(SinkLock());
    Sink() = std::move(sink);
}

void Log(LogLevel level, const char* format, ...) {
    if (!LogEnabled(level)) return;
    // Restored on both exits below, because formatting and writing may change errno.
    const int savedErrno = errno;  // a call site may still want it after logging

    const auto now = std::chrono::system_clock::now();
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    // Seconds and fraction come from one clock reading, so they agree: micros 1765933801123456
    // gives seconds 1765933801 and ".123456Z".
    const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
    std::tm utc{};
    platform::UtcTime(seconds, utc);
    char stamp[40];
    const size_t used = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(stamp + used, sizeof stamp - used, ".%06dZ", static_cast<int>(micros % 1000000));

    char message[1024];
    va_list args;
    va_start(args, format);
    // A message longer than 1023 bytes is cut there.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    std::string line = std::string(stamp) + ' ' + platform::ProgramName() + ' ' +
                       kLevelNames[static_cast<int>(level)] + ": " + message;
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';

    {
        // The sink is called under the lock, so sink calls never overlap. Without a sink the
        // record gets its line end and goes to stderr instead.
        std::lock_guard lock(SinkLock());
        if (Sink()) {
            Sink()(line);
            errno = savedErrno;
            return;
        }
    }
    line += '\n';
    // One write per record, so that records from several threads never interleave.
    platform::WriteStandardError(line);
    errno = savedErrno;
}

}  // namespace tessaly
