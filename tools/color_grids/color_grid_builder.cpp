/*
 * Builds a lookup grid that narrows the search for the nearest table entry to at most four
 * candidates per cell. Each cell is a box of colours; the builder drops entries that cannot win
 * anywhere in it, then tries every colour of the box against the rest. A cell with one winner
 * stores that entry's index, otherwise it stores color_grid_list plus the number of a shared
 * candidate list. Once the cells are done, the lists are reordered with pairs first and the cells
 * renumbered to match.
 */
#include "color_grid_builder.h"

#include <algorithm>

#include "encode/indexing/standard_color_grids.h"

namespace tamrik_tools {
namespace {

// Values v of one channel with color_grid_level(v) == level.
struct Span {
    int lo, hi;
};
// Level 0 holds only the value 0, level 1 holds 1 to 8, and level 32 is cut short to 249 to 255,
// so the 33 levels cover a channel without gaps or overlap.
Span span_of(int level) { return {std::max(0, level * 8 - 7), std::min(255, level * 8)}; }

int axis_least(int e, Span s) {
    const int d = e < s.lo ? s.lo - e : e > s.hi ? e - s.hi : 0;
    return d * d;
}
// The farther end of the span decides. For e = 10 and the span 1 to 8 this gives 9 * 9 = 81, where
// axis_least gives 2 * 2 = 4.
int axis_greatest(int e, Span s) {
    const int d = std::max(e - s.lo > 0 ? e - s.lo : s.lo - e, e - s.hi > 0 ? e - s.hi : s.hi - e);
    return d * d;
}

int distance(const tamrik::Pixel& e, int r, int g, int b) {
    return (e.red - r) * (e.red - r) + (e.green - g) * (e.green - g) + (e.blue - b) * (e.blue - b);
}

}  // namespace

bool build_color_grid(const tamrik::Pixel* table, int count, BuiltGrid& grid) {
    grid.cells.assign(tamrik::detail::color_grid_cells, 0);
    grid.lists.clear();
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
                    // Equality must stay in: an entry that only ties at its best can still win
                    // through a lower index.
                    if (axis_least(e.red, rs) + axis_least(e.green, gs) + axis_least(e.blue, bs) <= bound)
                        candidates.push_back(n);
                }
                // Indexed by table entry and later narrowed to a byte, so count must not exceed
                // 256.
                std::vector<bool> wins(256, false);
                for (int r = rs.lo; r <= rs.hi; ++r)
                    for (int g = gs.lo; g <= gs.hi; ++g)
                        for (int b = bs.lo; b <= bs.hi; ++b) {
                            int best = 1 << 30, nearest = 0;
                            for (int n : candidates) {
                                const int d = distance(table[n], r, g, b);
                                // Candidates are in ascending order, so the strict comparison
                                // leaves a tie with the lowest index.
                                if (d < best) {
                                    best = d;
                                    nearest = n;
                                }
                            }
                            wins[static_cast<std::size_t>(nearest)] = true;
                        }
                std::vector<std::uint8_t> winners;
                for (int n = 0; n < 256; ++n) {
                    if (wins[static_cast<std::size_t>(n)]) winners.push_back(static_cast<std::uint8_t>(n));
                }
                const std::size_t cell = (static_cast<std::size_t>(rl) * 33 + static_cast<std::size_t>(gl)) * 33 +
                                         static_cast<std::size_t>(bl);
                if (winners.size() == 1) {
                    grid.cells[cell] = winners[0];
                    continue;
                }
                // A false return here or below leaves grid partly filled.
                if (winners.size() > 4) return false;
                std::array<std::uint8_t, 4> list{};
                // Spare places repeat the first winner: 3 and 7 become {3, 7, 3, 3}, which is_pair
                // recognises, since winners are distinct.
                for (std::size_t k = 0; k < 4; ++k) list[k] = winners[k < winners.size() ? k : 0];
                const auto number = static_cast<std::size_t>(std::find(grid.lists.begin(), grid.lists.end(), list) -
                                                             grid.lists.begin());
                if (number == grid.lists.size()) {
                    if (number == tamrik::detail::color_grid_most_lists) return false;
                    grid.lists.push_back(list);
                }
                grid.cells[cell] = static_cast<std::uint16_t>(tamrik::detail::color_grid_list + number);
            }
    // Lists of two first, in the order they were found.
    const auto is_pair = [](const std::array<std::uint8_t, 4>& list) {
        return list[2] == list[0] && list[3] == list[0];
    };
    std::vector<std::size_t> order;
    for (std::size_t k = 0; k < grid.lists.size(); ++k) {
        if (is_pair(grid.lists[k])) order.push_back(k);
    }
    grid.pairs = order.size();
    for (std::size_t k = 0; k < grid.lists.size(); ++k) {
        if (!is_pair(grid.lists[k])) order.push_back(k);
    }
    std::vector<std::array<std::uint8_t, 4>> sorted(order.size());
    std::vector<std::size_t> place(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) {
        sorted[k] = grid.lists[order[k]];
        // order maps new to old, place old to new. If only list 0 of three is no pair, order is
        // {1, 2, 0} and cells naming list 0 now name list 2.
        place[order[k]] = k;
    }
    grid.lists = sorted;
    for (std::uint16_t& value : grid.cells) {
        if (value >= tamrik::detail::color_grid_list)
            value = static_cast<std::uint16_t>(tamrik::detail::color_grid_list +
                                               place[value - tamrik::detail::color_grid_list]);
    }
    return true;
}

}  // namespace tamrik_tools
