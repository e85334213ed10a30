#pragma once

// A plain model of both readers' rules, for the tests and the fuzz targets
// to hold the library's reader against: what read_bmp of the given bytes
// with the given options must report and leave in the image, computed from
// the bytes directly, one pixel at a time, written for clarity over speed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"
#include "tamrik/status.h"

namespace tamrik_test {

struct ReferenceRead {
    tamrik::Status status = tamrik::Status::not_bmp;
    // The headers were read: the image takes the file's resolution,
    // whatever the outcome.
    bool takes_resolution = false;
    std::int32_t x_pels = 0, y_pels = 0;
    // ok and truncated: the image's depth, size, colour table and pixels
    // (row j, column i at j * width + i), and whether it carries alpha
    // (the full decoder's ReadInfo::has_alpha; never after a strict read).
    std::int32_t depth = 0, width = 0, height = 0;
    std::vector<tamrik::Pixel> palette;
    std::vector<tamrik::Pixel> pixels;
    bool has_alpha = false;
};

// What reading `size` bytes does under the options' formats, pixel limit
// (0: the process-wide one) and allow_truncated.
ReferenceRead reference_read(const std::uint8_t* data, std::size_t size, const tamrik::ReadOptions& options);

// "" when a read into an image that held `earlier`, which reported `status`
// (and `info`, where given) and left `image`, did what `expected` says:
// the status, the resolution, an image left alone (not_bmp) or the refused
// 1 by 1 one, or the depth, size, colour table, pixels and alpha flag; else
// the first difference.
std::string read_difference(const ReferenceRead& expected, const tamrik::BmpImage& earlier, tamrik::Status status,
                            const tamrik::BmpImage& image, const tamrik::ReadInfo* info = nullptr);

}  // namespace tamrik_test
