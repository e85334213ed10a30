#pragma once

#include <cstddef>
#include <cstdint>

#include "tamrik/pixel.h"

namespace tamrik {

// Colour space in cells of (v + 7) >> 3 per channel, 33 levels each, which
// line up with where the nearest entry of a standard colour table changes.
// A cell holds the index nearest to every colour in it, or `mixed` when its
// colours have different nearest indices (mixed is never a nearest index of
// that table). Made by tools/color_grids; a test rebuilds and compares.
constexpr std::size_t color_grid_levels = 33;
constexpr std::size_t color_grid_cells = color_grid_levels * color_grid_levels * color_grid_levels;

struct ColorGrid {
    const std::uint8_t* cells;  // nullptr when the depth has no grid
    std::uint8_t mixed;
};

inline std::size_t color_grid_level(std::uint8_t v) { return (static_cast<std::size_t>(v) + 7) >> 3; }

inline std::size_t color_grid_cell(Pixel p) {
    return (color_grid_level(p.red) * color_grid_levels + color_grid_level(p.green)) * color_grid_levels +
           color_grid_level(p.blue);
}

// The grid of the standard colour table of a depth of 4 or 8 bits.
ColorGrid standard_color_grid(std::int32_t bit_depth);

}  // namespace tamrik
