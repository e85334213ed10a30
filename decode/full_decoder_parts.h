#pragma once

// What the parts of the full decoder share beside the stored rows: RLE data
// and bit-field pixels.

#include <cstdint>

#include "decode/header_parser.h"
#include "decode/stored_rows.h"
#include "format/byte_source.h"
#include "format/row_tile.h"
#include "tamrik/bmp_image.h"

namespace tamrik::detail {

// RLE8 and RLE4 data into the image, whose size, depth and colour table are
// final. Pixels the data never sets become `unset`; `gaps` tells whether
// there were any. ok, or truncated when the data ended before its end code
// and before the last row; out_of_memory when the buffers cannot be had.
Status read_rle(BmpImage& image, const ParsedHeader& header, ByteSource& source, Pixel unset, bool& gaps);

// 16- and 32-bit pixels through masks.
struct BitFieldsFormat {
    std::uint32_t mask[4];
    std::uint32_t shift[4];
    std::uint64_t max[4];  // mask >> shift: the channel's largest value
    bool alpha;
};
// The masks of the header (or the default ones without bit fields); ok, or
// the refusal of masks the decoder cannot take.
Status bit_fields_format(const ParsedHeader& header, BitFieldsFormat& format, ReadInfo& info);
// Unpacks a tile of 16- or 32-bit rows.
void unpack_bit_fields_tile(BmpImage& image, const BitFieldsFormat& format, std::uint32_t depth, const RowTile& tile);

}  // namespace tamrik::detail
