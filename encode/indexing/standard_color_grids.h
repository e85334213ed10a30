#pragma once

#include <cstddef>
#include <cstdint>

#include "tamrik/pixel.h"

namespace tamrik::detail {

// Colour space in cells of (v + 7) >> 3 per channel, 33 levels each, which
// line up with where the nearest entry of a standard colour table changes.
// A cell holds the index nearest to every colour in it or, when its colours
// have different nearest indices, color_grid_list plus the number of a list
// of those indices: two to four in index order, a shorter list repeating
// its first, the lists of two before the others. Made by tools/color_grids;
// a test rebuilds and compares.
constexpr std::size_t color_grid_levels = 33;
constexpr std::size_t color_grid_cells = color_grid_levels * color_grid_levels * color_grid_levels;
constexpr std::uint16_t color_grid_list = 256;
constexpr std::size_t color_grid_most_lists = 256;

struct ColorGrid {
    // color_grid_cells values and a 0 after them, so that the last cell can
    // be read as part of four bytes; nullptr when the depth has no grid.
    const std::uint16_t* cells;
    const std::uint8_t (*lists)[4];
    std::size_t list_count;
    std::size_t pairs;  // lists 0 .. pairs - 1 are those of two
};

inline std::size_t color_grid_level(std::uint8_t v) { return (static_cast<std::size_t>(v) + 7) >> 3; }

inline std::size_t color_grid_cell(Pixel p) {
    return (color_grid_level(p.red) * color_grid_levels + color_grid_level(p.green)) * color_grid_levels +
           color_grid_level(p.blue);
}

// The grid of the standard colour table of a depth of 4 or 8 bits.
ColorGrid standard_color_grid(std::int32_t bit_depth);

}  // namespace tamrik::detail
