#pragma once

#include <cstddef>
#include <cstdint>

#include "support/tile_pipeline.h"

namespace tamrik::detail {

// Rows are packed and unpacked a tile at a time, so that a file's bytes move
// in large reads and writes and several threads can each take a tile. A tile
// is count image rows from `first`, each in a buffer of its own stride bytes,
// in the order the file stores them: row first + count - 1 in the first
// buffer, row `first` in the last.
struct RowTile {
    std::uint8_t* buffer;
    std::size_t stride;
    std::int32_t first;
    std::int32_t count;
};

// Each row buffer is followed by a cache line of slack, so that buffers a
// power of two apart in memory do not all compete for the same cache sets.
constexpr std::size_t row_slack = 64;

// Calls visit(pixels, k, bytes) for every row of the tile, top row first:
// pixels is image row tile.first + k (width() pixels) and bytes its buffer.
template <class Image, class Visit>
void for_each_tile_row(Image& image, const RowTile& tile, Visit visit) {
    for (std::int32_t k = 0; k < tile.count; ++k) {
        visit(image.row(tile.first + k), k, tile.buffer + static_cast<std::size_t>(tile.count - 1 - k) * tile.stride);
    }
}

}  // namespace tamrik::detail
