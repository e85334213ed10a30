#pragma once

#include <cstdint>

#include "format/bmp_format.h"
#include "tamrik/bmp_headers.h"

namespace tamrik::detail {

// The info header the writer gives a file: the 124-byte one only for a
// 32-bit image written with its alpha.
constexpr std::uint32_t written_info_header_size(std::int32_t bit_depth, bool keep_alpha) {
    return keep_alpha && bit_depth == 32 ? v5_info_header_size : info_header_size;
}

// Byte sizes of a file as the writer lays it out: the 14-byte file header
// and the info header (40 bytes, or info_bytes), the colour table (1, 4, 8
// bits) or the three masks (16 bits), then the rows, each padded with zeros
// to a multiple of 4 bytes, bottom row first.
struct BmpLayout {
    std::uint32_t row_data_bytes;  // ceil(width x bit depth / 8)
    std::uint32_t row_bytes;       // row_data_bytes padded to a multiple of 4
    std::uint32_t table_bytes;     // colour table or masks
    std::uint32_t off_bits;        // bfOffBits: where the first row starts
    std::uint32_t image_bytes;     // biSizeImage: row_bytes x height
    std::uint32_t file_bytes;      // bfSize
};

// False when width or height is below 1, the depth is not one of the six,
// or a size does not fit the 32-bit fields of the header.
bool compute_layout(std::int32_t width, std::int32_t height, std::int32_t bit_depth, BmpLayout& layout,
                    std::uint32_t info_bytes = info_header_size);

// Bytes of one stored row: ceil(width x bit depth / 8), padded to 4.
constexpr std::uint64_t row_stride(std::int32_t width, std::int32_t bit_depth) {
    const std::uint64_t bits = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bit_depth);
    return (bits + 31) / 32 * 4;
}

}  // namespace tamrik::detail
