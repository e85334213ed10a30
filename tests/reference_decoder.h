#pragma once

// A plain model of the full decoder's rules (ReadOptions::formats = all),
// written for clarity over speed: random access into the bytes, one pixel
// at a time. The fuzz target and the decoder tests hold the library's
// decoder against it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tamrik/bmp_io.h"

namespace tamrik_test {

struct ReferenceDecode {
    tamrik::Status status = tamrik::Status::ok;
    // Set when the headers were parsed (every status but not_bmp and a
    // header cut short).
    bool resolution_read = false;
    std::int32_t x_pels = 0, y_pels = 0;
    // For ok and truncated: the image's depth, size, table and pixels (row
    // j, column i at j * width + i).
    std::int32_t depth = 0, width = 0, height = 0;
    std::vector<tamrik::Pixel> palette;
    std::vector<tamrik::Pixel> pixels;
    bool has_alpha = false;
};

ReferenceDecode reference_decode(const std::uint8_t* data, std::size_t size, std::uint64_t pixel_limit,
                                 bool allow_truncated);

// "" when a decode matches the model: the status and, for an image, its
// depth, size, colour table, pixels and alpha flag; else what differs.
std::string compare_with_model(const ReferenceDecode& expected, tamrik::Status status, const tamrik::BmpImage& image,
                               const tamrik::ReadInfo& info);

}  // namespace tamrik_test
