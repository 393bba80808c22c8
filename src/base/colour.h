// The colour every picture is drawn in, whichever canvas takes it.
#pragma once

#include <cstdint>

namespace tessaly {

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

}  // namespace tessaly
