#pragma once

// Whether two images hold the same: the tests' one comparison of images.

#include <gtest/gtest.h>

#include "tamrik/bmp_image.h"

namespace tamrik_test {

// Everything an image holds: depth, size, colour table, pixels, the
// resolution as stored and whether it carries alpha.
inline ::testing::AssertionResult same_image(const tamrik::BmpImage& a, const tamrik::BmpImage& b) {
    if (a.bit_depth() != b.bit_depth()) return ::testing::AssertionFailure() << "bit depths differ";
    if (a.width() != b.width() || a.height() != b.height()) return ::testing::AssertionFailure() << "sizes differ";
    if (a.has_color_table() != b.has_color_table()) return ::testing::AssertionFailure() << "colour tables differ";
    // Asking for 256 entries is valid at any depth, as get_color answers out-of-range indices with
    // white.
    for (std::int32_t n = 0; n < 256; ++n)
        if (a.get_color(n) != b.get_color(n)) return ::testing::AssertionFailure() << "colour " << n << " differs";
    for (std::int32_t i = 0; i < a.width(); ++i)
        for (std::int32_t j = 0; j < a.height(); ++j)
            if (a.get_pixel(i, j) != b.get_pixel(i, j))
                return ::testing::AssertionFailure() << "pixel " << i << ", " << j << " differs";
    // The stored fields are compared, since asking for dots per inch can write a default.
    if (a.x_pels_per_meter() != b.x_pels_per_meter() || a.y_pels_per_meter() != b.y_pels_per_meter())
        return ::testing::AssertionFailure() << "resolutions differ";
    if (a.has_alpha() != b.has_alpha()) return ::testing::AssertionFailure() << "alpha flags differ";
    return ::testing::AssertionSuccess();
}

}  // namespace tamrik_test
