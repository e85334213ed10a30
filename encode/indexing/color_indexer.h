#pragma once

#include <cstdint>

#include "encode/indexing/index_runs.h"
#include "encode/indexing/nearest_of_four.h"
#include "encode/indexing/standard_color_grids.h"
#include "image/nearest_color.h"
#include "support/allocation.h"
#include "tamrik/bmp_image.h"
#include "tamrik/pixel.h"

namespace tamrik::detail {

// closest_color_index for many pixels of one colour table: the same index
// for every pixel (nearest by squared distance, lowest index on ties), found
// faster. Colour space is cut into cells of 8 x 8 x 8; the first pixel that
// falls into a cell lists the entries that can be nearest to some colour of
// that cell (an entry whose least distance to the cell exceeds the smallest
// greatest distance of any entry never is), and later pixels of the cell
// compare only those. Lists of up to four entries are kept in the cell with
// their colours and compared all at once.
//
// For a small image (pixels times entries below plain_search_work) the
// cells would cost more to set up than they save, and every pixel searches
// the table as closest_color_index does. The standard 4- and 8-bit tables
// need no cells: their constant grids give the index, or the few entries
// to compare where a grid cell is mixed.
//
// The image's colour table must not change while the indexer is in use.
class ColorIndexer {
public:
    static constexpr std::uint64_t plain_search_work = std::uint64_t{1} << 18;

    // pixel_count: about how many pixels will be indexed.
    ColorIndexer(const BmpImage& image, std::uint64_t pixel_count);
    ColorIndexer(const ColorIndexer&) = delete;
    ColorIndexer& operator=(const ColorIndexer&) = delete;

    // Calls visit(index) once and returns its result, with index a function
    // of a Pixel giving what index() gives, chosen for this table up front,
    // so that a loop inside visit carries no choice per pixel.
    template <class Visit>
    decltype(auto) dispatch(Visit&& visit) {
        switch (strategy_) {
            case Strategy::one_entry: return visit([only = entries_[0]](Pixel) { return only; });
            case Strategy::two_entries: return visit([rule = two_way_](Pixel p) { return rule.index(p); });
            case Strategy::four_entries:
                return visit([cell = small_table_](Pixel p) { return detail::nearest_of_four(cell, p); });
            case Strategy::standard_grid: return visit([grid = grid_](Pixel p) { return detail::grid_index(grid, p); });
            case Strategy::cells: return visit([this](Pixel p) { return cell_index(p); });
            case Strategy::search: break;
        }
        return visit([this](Pixel p) { return search(entries_, entry_count_, p); });
    }

    std::uint8_t index(Pixel pixel) {
        return dispatch([pixel](auto nearest) { return nearest(pixel); });
    }

    // What index() gives for each of n pixels, into out. With a standard
    // grid or two entries, several pixels are indexed at once
    // (encode/indexing/index_runs.h).
    void index_run(const Pixel* pixels, std::size_t n, std::uint8_t* out);

private:
    using Cell = detail::ColorCandidates;
    static constexpr std::uint32_t unbuilt = 0;
    static constexpr std::uint32_t short_list = 1;
    static constexpr std::uint32_t long_list = 0x80000000u;

    static std::size_t cell_of(Pixel p) {
        return (static_cast<std::size_t>(p.red >> 3) << 10) | (static_cast<std::size_t>(p.green >> 3) << 5) |
               static_cast<std::size_t>(p.blue >> 3);
    }

    // The nearest among count entries in index order.
    std::uint8_t search(const std::uint8_t* candidates, std::int32_t count, Pixel p) const {
        NearestColor nearest;
        for (std::int32_t k = 0; k < count; ++k) nearest.offer(color_distance(table_[candidates[k]], p), candidates[k]);
        return nearest.index();
    }

    std::uint8_t cell_index(Pixel pixel) {
        const std::size_t n = cell_of(pixel);
        return states_[n] == short_list ? detail::nearest_of_four(cells_[n], pixel) : slow_index(pixel);
    }
    std::uint8_t slow_index(Pixel pixel);
    void build_cell(std::size_t cell);
    const std::int32_t* channel_row(int channel, std::int32_t level);
    void fill_short_list(Cell& cell, const std::uint8_t* list, std::size_t length) const;

    enum class Strategy { one_entry, two_entries, four_entries, standard_grid, cells, search };
    Strategy strategy_ = Strategy::search;
    // With the standard table of its depth: the grid, its lists' colours.
    detail::GridTable grid_{nullptr, nullptr, 0};
    Cell grid_lists_[color_grid_most_lists];
    detail::IndexRuns runs_ = detail::chosen_index_runs();
    Pixel table_[256];
    // Entries in index order, leaving out any whose colour an earlier entry
    // already has: such an entry can never win.
    std::uint8_t entries_[256];
    std::int32_t entry_count_ = 0;
    Cell small_table_{};  // the whole table when it has at most four entries
    detail::TwoWay two_way_;
    RawArray<Cell> cells_;
    // Per cell: unbuilt, short_list, or long_list | offset << 9 | length.
    RawArray<std::uint32_t> states_;
    // Lists longer than four; a length of 0 (the pool was full) searches
    // every entry.
    RawArray<std::uint8_t> pool_;
    std::size_t pool_used_ = 0;
    // Per channel (red, green, blue) and cell level 0..31: each entry's least
    // distance along that channel to the cell's eight levels, then each
    // entry's greatest, 256 apart; a row is filled when a cell first needs it.
    RawArray<std::int32_t> channel_distances_;
    bool channel_ready_[3 * 32] = {};
};

}  // namespace tamrik::detail
