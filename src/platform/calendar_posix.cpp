/*
 * Calls the reentrant POSIX conversions, which fill the caller's struct rather than shared
 * storage.
 */
#include "platform/calendar.h"

namespace tessaly::platform {

bool LocalTime(std::time_t when, std::tm& out) { return localtime_r(&when, &out) != nullptr; }
bool UtcTime(std::time_t when, std::tm& out) { return gmtime_r(&when, &out) != nullptr; }

}  // namespace tessaly::platform
