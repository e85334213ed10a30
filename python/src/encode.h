#pragma once

// The binding's one encode: every file written from pixels, to a path or to
// bytes, goes through encode().

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tamrik/bmp.h"

namespace tamrik_python {

// height rows of width pixels in format, row j at data + j x stride.
struct PixelRows {
    const std::uint8_t* data = nullptr;
    std::size_t stride = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    tamrik::PixelFormat format = tamrik::PixelFormat::rgb8;
};

struct EncodeOptions {
    std::int32_t depth = 24;  // 1, 4, 8, 16, 24 or 32
    // At 1, 4 and 8 bits, the even grey table instead of the standard colours.
    bool grey_table = false;
    // Dots per inch; 0 leaves the resolution unset (written as 96).
    std::int32_t dpi_x = 0;
    std::int32_t dpi_y = 0;
    tamrik::WriteOptions write;
};

// Writes the file to path, or without a path into bytes. Needs no
// interpreter lock. info, for a path, gives the cause of cannot_open and
// write_failed.
tamrik::Status encode(const PixelRows& pixels, const EncodeOptions& options, const char* path,
                      std::vector<std::uint8_t>* bytes, tamrik::WriteInfo* info);

}  // namespace tamrik_python
