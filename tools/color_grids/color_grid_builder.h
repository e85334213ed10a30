#pragma once

#include <cstdint>
#include <vector>

#include "tamrik/pixel.h"

namespace tamrik_tools {

struct BuiltGrid {
    std::vector<std::uint8_t> cells;  // color_grid_cells of them
    std::uint8_t mixed = 0;
};

// The colour grid of a table of count entries (nearest by squared distance
// over blue, green and red, lowest index on ties), with the highest index
// that is nearest to no colour as the mark of a mixed cell. False when
// every index is nearest to some colour.
bool build_color_grid(const tamrik::Pixel* table, int count, BuiltGrid& grid);

}  // namespace tamrik_tools
