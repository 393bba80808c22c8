// The program's log: one function, levels switched by TESSALY_DEBUG (error, warning, info,
// debug; off when unset), one timestamped line per record on stderr. Both programs and the core
// write through it; nothing is logged unless asked for.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tessaly {

enum class LogLevel { Off, Error, Warning, Info, Debug };

inline constexpr const char* kLogVariable = "TESSALY_DEBUG";

// Writes one record when `level` is enabled: "2026-12-12T23:10:01.123456Z tessaly-cli info: ..."
// (UTC, microseconds). A line break in the message becomes a space, so a record stays one line.
// gnu_printf: with mingw-w64, libstdc++ picks the C99 printf family, which takes %zu, while
// plain printf would be checked against the Microsoft runtime's. Clang (the fuzz build) knows
// only printf, which on Linux is the same family.
#if defined(__clang__)
#define TESSALY_LOG_FORMAT printf
#else
#define TESSALY_LOG_FORMAT gnu_printf
#endif
void Log(LogLevel level, const char* format, ...) __attribute__((format(TESSALY_LOG_FORMAT, 2, 3)));

bool LogEnabled(LogLevel level);

// The level TESSALY_DEBUG asks for, or Off; an unknown name says so once on stderr.
LogLevel LogLevelFromEnvironment();
// A level by the name the variable takes; Off with `known` false for any other name.
LogLevel ParseLogLevel(std::string_view name, bool* known);

void SetLogLevel(LogLevel level);
// At least `level` (tessaly-cli -v asks for info); a higher level from TESSALY_DEBUG stays.
void RaiseLogLevel(LogLevel level);

// Tests: records go to `sink` (whole lines without their end) instead of stderr; empty: stderr.
void SetLogSink(std::function<void(const std::string&)> sink);

}  // namespace tessaly
