// Unpacking of stored BMP rows into image rows, a tile at a time: each
// column's pixels for the tile's rows are gathered from the rows and written
// one after another.

#include "bmpio/row_unpackers.h"

#include "bmpio/bmp_layout.h"
#include "bmpio/byte_order.h"

namespace tamrik {
namespace {

struct Load32 {
    static constexpr std::size_t bytes = 4;
    void operator()(Pixel& out, const std::uint8_t* in) const { out = Pixel{in[0], in[1], in[2], in[3]}; }
};

// The reader's rows: its pixels may be unset, and a 24-bit file gives alpha 0.
struct Load24 {
    static constexpr std::size_t bytes = 3;
    void operator()(Pixel& out, const std::uint8_t* in) const { out = Pixel{in[0], in[1], in[2], 0}; }
};

// unpack_row_24 on its own: no alpha is stored, so the pixel keeps its own.
struct Load24KeepAlpha {
    static constexpr std::size_t bytes = 3;
    void operator()(Pixel& out, const std::uint8_t* in) const {
        out.blue = in[0];
        out.green = in[1];
        out.red = in[2];
    }
};

// The full decoder's pixels without an alpha channel of their own.
struct LoadOpaque24 {
    static constexpr std::size_t bytes = 3;
    void operator()(Pixel& out, const std::uint8_t* in) const { out = Pixel{in[0], in[1], in[2], 255}; }
};

struct LoadOpaque32 {
    static constexpr std::size_t bytes = 4;
    void operator()(Pixel& out, const std::uint8_t* in) const { out = Pixel{in[0], in[1], in[2], 255}; }
};

template <class Load>
void unpack_direct(BmpImage& image, const RowTile& tile) {
    const Load load;
    for_each_column_group(image, tile, Load::bytes * tile_group,
                          [&](Pixel* const* columns, std::int32_t, std::int32_t n, std::int32_t k, const std::uint8_t* in) {
                              for (std::int32_t g = 0; g < n; ++g) load(columns[g][k], in + Load::bytes * g);
                          });
}

// 8 / Bits indices a byte, the first pixel of a byte in its most
// significant bits; eight columns take Bits bytes.
template <int Bits>
void unpack_indices(BmpImage& image, const Pixel* palette, const RowTile& tile) {
    constexpr std::int32_t per_byte = 8 / Bits;
    constexpr unsigned mask = (1u << Bits) - 1;
    for_each_column_group(image, tile, Bits, [&](Pixel* const* columns, std::int32_t, std::int32_t n, std::int32_t k, const std::uint8_t* in) {
        for (std::int32_t g = 0; g < n; ++g) {
            const unsigned shift = 8 - Bits * static_cast<unsigned>(g % per_byte + 1);
            columns[g][k] = palette[(in[g / per_byte] >> shift) & mask];
        }
    });
}

// The one dispatch on the stored depth. At 1, 4 and 8 bits an index takes
// the whole colour-table entry, white past the table. A single row at 24
// bits keeps each pixel's alpha.
void unpack_at_depth(BmpImage& image, std::int32_t depth, const RowTile& tile, bool single_row) {
    Pixel palette[256];
    for (std::int32_t n = 0; n < color_table_entries(depth); ++n) palette[n] = image.get_color(n);
    switch (depth) {
        case 1: return unpack_indices<1>(image, palette, tile);
        case 4: return unpack_indices<4>(image, palette, tile);
        case 8: return unpack_indices<8>(image, palette, tile);
        case 24: return single_row ? unpack_direct<Load24KeepAlpha>(image, tile) : unpack_direct<Load24>(image, tile);
        default: return unpack_direct<Load32>(image, tile);
    }
}

// One row through the tile unpacker, for the single-row operations. The
// length test is made in 64 bits, so that no product of a wide row can
// overflow.
bool unpack_one_row(BmpImage& image, std::int32_t depth, const std::uint8_t* buffer, std::int32_t length,
                    std::int32_t row) {
    const std::int64_t bits = static_cast<std::int64_t>(image.width()) * depth;
    if (static_cast<std::int64_t>(length) * 8 < bits) return false;
    const RowTile tile{const_cast<std::uint8_t*>(buffer), 0, std::clamp(row, 0, image.height() - 1), 1};
    unpack_at_depth(image, depth, tile, true);
    return true;
}

}  // namespace

void unpack_tile(BmpImage& image, const RowTile& tile) { unpack_at_depth(image, image.bit_depth(), tile, false); }

void unpack_tile_opaque(BmpImage& image, std::int32_t depth, const RowTile& tile) {
    if (depth == 24) return unpack_direct<LoadOpaque24>(image, tile);
    return unpack_direct<LoadOpaque32>(image, tile);
}

void unpack_tile_16(BmpImage& image, const WordFormat& format, const RowTile& tile, const std::int32_t* words,
                    std::uint16_t& last) {
    // The word that stands in for the missing ones of each row: the row's
    // last word, or the one before the row.
    std::uint16_t tail[256];
    std::uint16_t before = last;
    for (std::int32_t s = 0; s < tile.count; ++s) {
        if (words[s] > 0) before = get_le16(tile.buffer + static_cast<std::size_t>(s) * tile.stride + 2 * static_cast<std::size_t>(words[s] - 1));
        tail[s] = before;
    }
    last = before;
    for_each_column_group(image, tile, 2 * tile_group,
                          [&](Pixel* const* columns, std::int32_t first_column, std::int32_t n, std::int32_t k,
                              const std::uint8_t* in) {
        const std::int32_t slot = tile.count - 1 - k;
        for (std::int32_t g = 0; g < n; ++g) {
            const bool present = first_column + g < words[slot];
            columns[g][k] = format.pixel(present ? get_le16(in + 2 * g) : tail[slot]);
        }
    });
}

bool BmpImage::unpack_row_32(const std::uint8_t* buffer, std::int32_t length, std::int32_t row) {
    return unpack_one_row(*this, 32, buffer, length, row);
}
bool BmpImage::unpack_row_24(const std::uint8_t* buffer, std::int32_t length, std::int32_t row) {
    return unpack_one_row(*this, 24, buffer, length, row);
}
bool BmpImage::unpack_row_8(const std::uint8_t* buffer, std::int32_t length, std::int32_t row) {
    return unpack_one_row(*this, 8, buffer, length, row);
}
bool BmpImage::unpack_row_4(const std::uint8_t* buffer, std::int32_t length, std::int32_t row) {
    return unpack_one_row(*this, 4, buffer, length, row);
}
bool BmpImage::unpack_row_1(const std::uint8_t* buffer, std::int32_t length, std::int32_t row) {
    return unpack_one_row(*this, 1, buffer, length, row);
}

}  // namespace tamrik
