// The project version, from the build (CMake project()).
#pragma once

inline constexpr const char* kTessalyVersion = "2.1";
