#pragma once

// Pixels by their channels, for the tests.

#include <cstdint>

#include "tamrik/pixel.h"

namespace tamrik_test {

// A pixel named red, green, blue (and alpha), the order colours are written
// in; in memory it lies blue, green, red, alpha.
constexpr tamrik::Pixel rgb(int r, int g, int b, int a = 0) {
    return tamrik::Pixel{static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r),
                         static_cast<std::uint8_t>(a)};
}

}  // namespace tamrik_test
