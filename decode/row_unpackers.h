#pragma once

#include <cstdint>

#include "format/row_tile.h"
#include "tamrik/bmp_image.h"

namespace tamrik::detail {

// Unpacks a tile of stored rows of 1, 4, 8, 24 or 32 bits into the image,
// whose size, depth and colour table are final. At 1, 4 and 8 bits an
// index becomes the whole colour-table entry (alpha included); at 24 bits
// alpha becomes 0. Bits past a row's last pixel and pad bytes are ignored.
void unpack_tile(BmpImage& image, const RowTile& tile);
// A tile of stored 24- or 32-bit rows with alpha 255 in every pixel.
void unpack_tile_opaque(BmpImage& image, std::int32_t depth, const RowTile& tile);

// One 16-bit channel: mask the word, shift it down to five bits or fewer,
// times 8.
struct WordChannel {
    std::uint16_t mask;
    unsigned shift;
    std::uint8_t value(std::uint16_t word) const { return static_cast<std::uint8_t>(((word & mask) >> shift) * 8); }
};

struct WordFormat {
    WordChannel red, green, blue;
    Pixel pixel(std::uint16_t word) const { return Pixel{blue.value(word), green.value(word), red.value(word), 0}; }
};

// Unpacks a tile of whole 16-bit rows.
void unpack_tile_16(BmpImage& image, const WordFormat& format, const RowTile& tile);

}  // namespace tamrik::detail
