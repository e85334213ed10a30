// Unpacking of stored BMP rows into image rows, a tile at a time, each
// buffer straight into its image row.

#include "decode/row_unpackers.h"

#include <algorithm>
#include <cstring>

#include "format/byte_order.h"
#include "image/bit_depths.h"
#include "image/pixel_rows.h"
#include "tamrik/bmp_lowlevel.h"

namespace tamrik::detail {
namespace {

enum class Alpha { stored, zero, kept, opaque };

// 24- and 32-bit rows. The reader's pixels may be unset, and a 24-bit file
// gives alpha 0; unpack_row_24 on its own keeps each pixel's alpha; the
// full decoder's pixels without an alpha channel of their own are opaque.
void unpack_direct(std::int32_t depth, Alpha alpha, const std::uint8_t* in, std::int32_t width, Pixel* pixels) {
    const std::size_t n = static_cast<std::size_t>(width);
    auto* bgra = reinterpret_cast<std::uint8_t*>(pixels);
    if (depth == 32 && alpha == Alpha::stored) {
        std::memcpy(bgra, in, 4 * n);
        return;
    }
    if (depth == 24 && alpha != Alpha::kept) {
        return unpack_three_bytes(in, width, bgra, false, alpha == Alpha::opaque ? 255 : 0);
    }
    if (depth == 32 && alpha == Alpha::opaque) return copy_four_bytes(in, width, bgra, {false, true, false});
    const std::size_t bytes = static_cast<std::size_t>(depth) / 8;
    for (std::size_t i = 0; i < n; ++i, in += bytes) {
        Pixel& out = pixels[i];
        out.blue = in[0];
        out.green = in[1];
        out.red = in[2];
        if (alpha == Alpha::opaque) out.alpha = 255;
    }
}

// 8 / Bits indices a byte, the first pixel of a byte in its most
// significant bits.
template <int Bits>
void unpack_indices(const Pixel* palette, const std::uint8_t* in, std::int32_t width, Pixel* pixels) {
    constexpr std::int32_t per_byte = 8 / Bits;
    constexpr unsigned mask = (1u << Bits) - 1;
    std::int32_t i = 0;
    for (; i + per_byte <= width; i += per_byte, ++in) {
        const unsigned byte = *in;
        for (std::int32_t g = 0; g < per_byte; ++g) pixels[i + g] = palette[(byte >> (8 - Bits * (g + 1))) & mask];
    }
    for (std::int32_t g = 0; i < width; ++i, ++g) pixels[i] = palette[(*in >> (8 - Bits * (g + 1))) & mask];
}

// The one dispatch on the stored depth. At 1, 4 and 8 bits an index takes
// the whole colour-table entry, white past the table.
void unpack_at_depth(BmpImage& image, std::int32_t depth, const RowTile& tile, Alpha alpha) {
    const std::int32_t width = image.width();
    if (depth >= 24) {
        return for_each_tile_row(image, tile, [&](Pixel* pixels, std::int32_t, const std::uint8_t* in) {
            unpack_direct(depth, alpha, in, width, pixels);
        });
    }
    Pixel palette[256];
    for (std::int32_t n = 0; n < color_table_entries(depth); ++n) palette[n] = image.get_color(n);
    for_each_tile_row(image, tile, [&](Pixel* pixels, std::int32_t, const std::uint8_t* in) {
        switch (depth) {
            case 1: return unpack_indices<1>(palette, in, width, pixels);
            case 4: return unpack_indices<4>(palette, in, width, pixels);
            default: return unpack_indices<8>(palette, in, width, pixels);
        }
    });
}

// One row through the tile unpacker, for the single-row operations. The
// length test is made in 64 bits, so that no product of a wide row can
// overflow.
bool unpack_one_row(BmpImage& image, std::int32_t depth, const std::uint8_t* buffer, std::int32_t length,
                    std::int32_t row) {
    const std::int64_t bits = static_cast<std::int64_t>(image.width()) * depth;
    if (static_cast<std::int64_t>(length) * 8 < bits) return false;
    const RowTile tile{const_cast<std::uint8_t*>(buffer), 0, std::clamp(row, std::int32_t{0}, image.height() - 1), 1};
    unpack_at_depth(image, depth, tile, depth == 24 ? Alpha::kept : Alpha::stored);
    return true;
}

}  // namespace

void unpack_tile(BmpImage& image, const RowTile& tile) {
    const std::int32_t depth = image.bit_depth();
    unpack_at_depth(image, depth, tile, depth == 24 ? Alpha::zero : Alpha::stored);
}

void unpack_tile_opaque(BmpImage& image, std::int32_t depth, const RowTile& tile) {
    unpack_at_depth(image, depth, tile, Alpha::opaque);
}

void unpack_tile_16(BmpImage& image, const WordFormat& format, const RowTile& tile) {
    const std::size_t width = static_cast<std::size_t>(image.width());
    for_each_tile_row(image, tile, [&](Pixel* pixels, std::int32_t, const std::uint8_t* in) {
        for (std::size_t i = 0; i < width; ++i) pixels[i] = format.pixel(get_le16(in + 2 * i));
    });
}

}  // namespace tamrik::detail

namespace tamrik {

bool unpack_row_32(BmpImage& image, const std::uint8_t* buffer, std::int32_t length, std::int32_t row) {
    return detail::unpack_one_row(image, 32, buffer, length, row);
}
bool unpack_row_24(BmpImage& image, const std::uint8_t* buffer, std::int32_t length, std::int32_t row) {
    return detail::unpack_one_row(image, 24, buffer, length, row);
}
bool unpack_row_8(BmpImage& image, const std::uint8_t* buffer, std::int32_t length, std::int32_t row) {
    return detail::unpack_one_row(image, 8, buffer, length, row);
}
bool unpack_row_4(BmpImage& image, const std::uint8_t* buffer, std::int32_t length, std::int32_t row) {
    return detail::unpack_one_row(image, 4, buffer, length, row);
}
bool unpack_row_1(BmpImage& image, const std::uint8_t* buffer, std::int32_t length, std::int32_t row) {
    return detail::unpack_one_row(image, 1, buffer, length, row);
}

}  // namespace tamrik
