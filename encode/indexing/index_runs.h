#pragma once

#include <cstddef>
#include <cstdint>

#include "encode/indexing/nearest_of_four.h"
#include "encode/indexing/standard_color_grids.h"
#include "tamrik/pixel.h"

namespace tamrik::detail {

// The nearest of two entries. The squared distance to the first minus that
// to the second is linear in the pixel: the second is nearer exactly where
// the channels weighted by twice the entries' difference exceed the
// difference of their squared lengths. A tie goes to the first, the lower
// index.
struct TwoWay {
    std::int32_t blue = 0, green = 0, red = 0, threshold = 0;
    std::uint8_t first = 0, second = 0;

    static TwoWay between(Pixel a, std::uint8_t first, Pixel b, std::uint8_t second) {
        auto squares = [](Pixel c) { return c.blue * c.blue + c.green * c.green + c.red * c.red; };
        TwoWay rule;
        rule.blue = 2 * (b.blue - a.blue);
        rule.green = 2 * (b.green - a.green);
        rule.red = 2 * (b.red - a.red);
        rule.threshold = squares(b) - squares(a);
        rule.first = first;
        rule.second = second;
        return rule;
    }
    std::uint8_t index(Pixel p) const {
        return p.blue * blue + p.green * green + p.red * red > threshold ? second : first;
    }
};

// A standard grid with its lists as candidate colours.
struct GridTable {
    const std::uint16_t* cells;
    const ColorCandidates* lists;
    std::size_t pairs;  // lists 0 .. pairs - 1 have two candidates
};

inline std::uint8_t grid_index(const GridTable& grid, Pixel p) {
    const std::uint16_t value = grid.cells[color_grid_cell(p)];
    return value < color_grid_list ? static_cast<std::uint8_t>(value)
                                   : nearest_of_four(grid.lists[value - color_grid_list], p);
}

// out[i] = the nearest index to pixels[i], for i < n.
using GridRun = void (*)(const GridTable& grid, const Pixel* pixels, std::size_t n, std::uint8_t* out);
using TwoWayRun = void (*)(const TwoWay& rule, const Pixel* pixels, std::size_t n, std::uint8_t* out);

struct IndexRuns {
    GridRun grid;
    TwoWayRun two_way;
};

// The runs of the path in force (encode/indexing/index_path.h).
IndexRuns chosen_index_runs();

// The AVX2 grid run; nullptr where the build or the processor lacks it.
GridRun grid_run_avx2();

}  // namespace tamrik::detail
