#include "color_grid_builder.h"

#include <algorithm>

#include "image/standard_color_grids.h"

namespace tamrik_tools {
namespace {

// Values v of one channel with color_grid_level(v) == level.
struct Span {
    int lo, hi;
};
Span span_of(int level) { return {std::max(0, level * 8 - 7), std::min(255, level * 8)}; }

int axis_least(int e, Span s) {
    const int d = e < s.lo ? s.lo - e : e > s.hi ? e - s.hi : 0;
    return d * d;
}
int axis_greatest(int e, Span s) {
    const int d = std::max(e - s.lo > 0 ? e - s.lo : s.lo - e, e - s.hi > 0 ? e - s.hi : s.hi - e);
    return d * d;
}

int distance(const tamrik::Pixel& e, int r, int g, int b) {
    return (e.red - r) * (e.red - r) + (e.green - g) * (e.green - g) + (e.blue - b) * (e.blue - b);
}

}  // namespace

bool build_color_grid(const tamrik::Pixel* table, int count, BuiltGrid& grid) {
    grid.cells.assign(tamrik::color_grid_cells, 0);
    std::vector<bool> wins(256, false);
    std::vector<bool> mixed(tamrik::color_grid_cells, false);
    std::vector<int> candidates;
    for (int rl = 0; rl < 33; ++rl)
        for (int gl = 0; gl < 33; ++gl)
            for (int bl = 0; bl < 33; ++bl) {
                const Span rs = span_of(rl), gs = span_of(gl), bs = span_of(bl);
                // An entry nearer at its best than another at its worst
                // can win; only those are compared.
                int bound = 1 << 30;
                for (int n = 0; n < count; ++n) {
                    const tamrik::Pixel& e = table[n];
                    bound = std::min(bound,
                                     axis_greatest(e.red, rs) + axis_greatest(e.green, gs) + axis_greatest(e.blue, bs));
                }
                candidates.clear();
                for (int n = 0; n < count; ++n) {
                    const tamrik::Pixel& e = table[n];
                    if (axis_least(e.red, rs) + axis_least(e.green, gs) + axis_least(e.blue, bs) <= bound)
                        candidates.push_back(n);
                }
                int first = -1;
                bool same = true;
                for (int r = rs.lo; r <= rs.hi; ++r)
                    for (int g = gs.lo; g <= gs.hi; ++g)
                        for (int b = bs.lo; b <= bs.hi; ++b) {
                            int best = 1 << 30, nearest = 0;
                            for (int n : candidates) {
                                const int d = distance(table[n], r, g, b);
                                if (d < best) {
                                    best = d;
                                    nearest = n;
                                }
                            }
                            wins[static_cast<std::size_t>(nearest)] = true;
                            if (first < 0) first = nearest;
                            same = same && nearest == first;
                        }
                const std::size_t cell = (static_cast<std::size_t>(rl) * 33 + static_cast<std::size_t>(gl)) * 33 +
                                         static_cast<std::size_t>(bl);
                grid.cells[cell] = static_cast<std::uint8_t>(first);
                mixed[cell] = !same;
            }
    int mark = 255;
    while (mark >= 0 && wins[static_cast<std::size_t>(mark)]) --mark;
    if (mark < 0) return false;
    grid.mixed = static_cast<std::uint8_t>(mark);
    for (std::size_t cell = 0; cell < grid.cells.size(); ++cell) {
        if (mixed[cell]) grid.cells[cell] = grid.mixed;
    }
    return true;
}

}  // namespace tamrik_tools
