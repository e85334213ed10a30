// Packing of image rows into the data bytes of stored BMP rows, a tile at a
// time: each column's pixels for the tile's rows are read one after another
// and spread over the rows.

#include "bmpio/row_packers.h"

#include <algorithm>

#include "bmpio/byte_order.h"

namespace tamrik {
namespace {

struct Store32 {
    static constexpr std::size_t bytes = 4;
    void operator()(const Pixel& p, std::uint8_t* out) const {
        out[0] = p.blue;
        out[1] = p.green;
        out[2] = p.red;
        out[3] = p.alpha;
    }
};

struct Store24 {
    static constexpr std::size_t bytes = 3;
    void operator()(const Pixel& p, std::uint8_t* out) const {
        out[0] = p.blue;
        out[1] = p.green;
        out[2] = p.red;
    }
};

// 5-6-5: the low 3 bits of red and blue and the low 2 of green are dropped.
struct Store16 {
    static constexpr std::size_t bytes = 2;
    void operator()(const Pixel& p, std::uint8_t* out) const {
        put_le16(out, static_cast<std::uint16_t>(((p.red >> 3) << 11) | ((p.green >> 2) << 5) | (p.blue >> 3)));
    }
};

template <class Store>
void pack_direct(const BmpImage& image, const RowTile& tile) {
    const Store store;
    for_each_column_group(image, tile, Store::bytes * tile_group,
                   [&](const Pixel* const* columns, std::int32_t, std::int32_t n, std::int32_t k, std::uint8_t* out) {
                       for (std::int32_t g = 0; g < n; ++g) store(columns[g][k], out + Store::bytes * g);
                   });
}

// Colour-table indices, 8 / Bits to a byte, the first pixel of a byte in its
// most significant bits; bits past the row's last pixel are 0. Eight columns
// make Bits bytes.
template <int Bits>
void pack_indices(const BmpImage& image, ColorIndexer& indexer, const RowTile& tile) {
    constexpr std::int32_t per_byte = 8 / Bits;
    indexer.dispatch([&](auto index) {
        for_each_column_group(image, tile, Bits,
                              [&](const Pixel* const* columns, std::int32_t, std::int32_t n, std::int32_t k,
                                  std::uint8_t* out) {
                                  unsigned byte = 0;
                                  for (std::int32_t g = 0; g < n; ++g) {
                                      byte |= static_cast<unsigned>(index(columns[g][k])) << (8 - Bits * (g % per_byte + 1));
                                      if (g % per_byte == per_byte - 1 || g == n - 1) {
                                          out[g / per_byte] = static_cast<std::uint8_t>(byte);
                                          byte = 0;
                                      }
                                  }
                              });
    });
}

void pack(const BmpImage& image, std::int32_t depth, ColorIndexer& indexer, const RowTile& tile) {
    switch (depth) {
        case 1: return pack_indices<1>(image, indexer, tile);
        case 4: return pack_indices<4>(image, indexer, tile);
        case 8: return pack_indices<8>(image, indexer, tile);
        case 16: return pack_direct<Store16>(image, tile);
        case 24: return pack_direct<Store24>(image, tile);
        default: return pack_direct<Store32>(image, tile);
    }
}

// One row through the tile packer, for the single-row operations. The room
// test is made in 64 bits, so that no product of a wide row can overflow.
bool pack_one_row(const BmpImage& image, std::int32_t depth, std::uint8_t* buffer, std::int32_t size,
                  std::int32_t row) {
    const std::int64_t bits = static_cast<std::int64_t>(image.width()) * depth;
    if (static_cast<std::int64_t>(size) * 8 < bits) return false;
    const RowTile tile{buffer, 0, std::clamp(row, 0, image.height() - 1), 1};
    ColorIndexer indexer(image, static_cast<std::uint64_t>(image.width()));
    pack(image, depth, indexer, tile);
    return true;
}

}  // namespace

void pack_tile(const BmpImage& image, ColorIndexer& indexer, const RowTile& tile) {
    pack(image, image.bit_depth(), indexer, tile);
}

bool BmpImage::pack_row_32(std::uint8_t* buffer, std::int32_t size, std::int32_t row) const {
    return pack_one_row(*this, 32, buffer, size, row);
}
bool BmpImage::pack_row_24(std::uint8_t* buffer, std::int32_t size, std::int32_t row) const {
    return pack_one_row(*this, 24, buffer, size, row);
}
bool BmpImage::pack_row_16(std::uint8_t* buffer, std::int32_t size, std::int32_t row) const {
    return pack_one_row(*this, 16, buffer, size, row);
}
bool BmpImage::pack_row_8(std::uint8_t* buffer, std::int32_t size, std::int32_t row) const {
    return pack_one_row(*this, 8, buffer, size, row);
}
bool BmpImage::pack_row_4(std::uint8_t* buffer, std::int32_t size, std::int32_t row) const {
    return pack_one_row(*this, 4, buffer, size, row);
}
bool BmpImage::pack_row_1(std::uint8_t* buffer, std::int32_t size, std::int32_t row) const {
    return pack_one_row(*this, 1, buffer, size, row);
}

}  // namespace tamrik
