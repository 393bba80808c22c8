// Breaking a time into calendar fields, thread-safely on both systems.
#pragma once

#include <ctime>

namespace tessaly::platform {

// Fill `out` with `when` in the local time zone, or in UTC; false when the time cannot be shown.
bool LocalTime(std::time_t when, std::tm& out);
bool UtcTime(std::time_t when, std::tm& out);

}  // namespace tessaly::platform
