#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tamrik/pixel.h"

namespace tamrik_tools {

struct BuiltGrid {
    std::vector<std::uint16_t> cells;  // color_grid_cells of them
    std::vector<std::array<std::uint8_t, 4>> lists;
    std::size_t pairs = 0;  // the lists of two candidates, which come first
};

// The colour grid of a table of count entries (nearest by squared distance
// over blue, green and red, lowest index on ties), in the form of
// encode/indexing/standard_color_grids.h. False when a cell has more than four
// nearest entries or the grid more than color_grid_most_lists lists.
bool build_color_grid(const tamrik::Pixel* table, int count, BuiltGrid& grid);

}  // namespace tamrik_tools
