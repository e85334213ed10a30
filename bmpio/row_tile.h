#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tamrik {

// Pixels are kept as columns while a file holds rows, so rows are packed and
// unpacked a tile at a time. A tile is count image rows from `first`, each in
// a buffer of its own stride bytes, in the order the file stores them: row
// first + count - 1 in the first buffer, row `first` in the last.
struct RowTile {
    std::uint8_t* buffer;
    std::size_t stride;
    std::int32_t first;
    std::int32_t count;
};

// Each row buffer is followed by a cache line of slack: rows a power of two
// apart in memory would all compete for the same cache set while a column is
// spread over them.
constexpr std::size_t row_slack = 64;

// Up to 256 rows, fewer when rows are wide, so that a tile stays within
// 4 MiB; each column is then read or written 256 pixels at a time.
inline std::int32_t rows_per_tile(std::size_t stride, std::int32_t height) {
    constexpr std::size_t budget = std::size_t{4} << 20;
    const std::size_t rows = std::clamp<std::size_t>(budget / stride, 1, 256);
    return std::min(static_cast<std::int32_t>(rows), height);
}

// Eight streams of column reads keep the memory system busy without more
// columns than a cache set has ways: columns a power of two apart in memory
// share their sets.
constexpr std::int32_t tile_group = 8;

// Calls visit(columns, first_column, n, k, bytes) for every group of up to
// eight columns and every row of the tile: columns[g][k] is the pixel of
// column first_column + g in row tile.first + k, and bytes the start of the
// group's data in that row's buffer, group_bytes further for each group.
template <class Image, class Visit>
void for_each_column_group(Image& image, const RowTile& tile, std::size_t group_bytes, Visit visit) {
    using ColumnPointer = decltype(image.column(0));
    const std::int32_t width = image.width();
    std::uint8_t* last = tile.buffer + static_cast<std::size_t>(tile.count - 1) * tile.stride;
    for (std::int32_t first_column = 0; first_column < width; first_column += tile_group) {
        const std::int32_t n = std::min(tile_group, width - first_column);
        ColumnPointer columns[tile_group];
        for (std::int32_t g = 0; g < n; ++g) columns[g] = image.column(first_column + g) + tile.first;
        std::uint8_t* bytes = last + group_bytes * static_cast<std::size_t>(first_column / tile_group);
        for (std::int32_t k = 0; k < tile.count; ++k, bytes -= tile.stride) visit(columns, first_column, n, k, bytes);
    }
}

}  // namespace tamrik
