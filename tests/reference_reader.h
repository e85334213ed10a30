#pragma once

// A plain model of the reader's rules, for the tests and the fuzz target
// to hold the library's reader against: what a read of the given bytes must
// report and leave in the image, computed from the bytes directly, pixel
// by pixel.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tamrik/bmp_image.h"
#include "tamrik/status.h"

namespace tamrik_test {

struct ExpectedRead {
    tamrik::Status status = tamrik::Status::not_bmp;
    // The whole header arrived: the image takes the file's resolution,
    // whatever the outcome.
    bool takes_resolution = false;
    std::int32_t x_pels = 0, y_pels = 0;
    // ok and truncated: the image's depth, size, colour table and pixels
    // (row j, column i at j * width + i).
    std::int32_t depth = 0, width = 0, height = 0;
    std::vector<tamrik::Pixel> palette;
    std::vector<tamrik::Pixel> pixels;
};

// What reading `size` bytes does, with headers announcing more than
// pixel_limit pixels refused.
ExpectedRead reference_read(const std::uint8_t* data, std::size_t size, std::uint64_t pixel_limit);

// "" when a read into an image that held `earlier`, which reported `status`
// and left `image`, did what `expected` says; else the first difference.
std::string read_difference(const ExpectedRead& expected, const tamrik::BmpImage& earlier, tamrik::Status status,
                            const tamrik::BmpImage& image);

}  // namespace tamrik_test
