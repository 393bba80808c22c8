// The per-user settings every front end shares: one section, whatever stores it (the window's
// settings file, a test's map).
#pragma once

namespace tessaly {

inline constexpr const char* kConfigSection = "Config";

}  // namespace tessaly
