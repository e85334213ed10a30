#include "encode/indexing/color_indexer.h"

#include <algorithm>
#include <cstring>

#include "image/standard_palettes.h"

namespace tamrik::detail {
namespace {

constexpr std::size_t cell_count = std::size_t{32} * 32 * 32;
// Room for lists longer than four; a cell that finds the pool full searches
// every entry instead, so memory stays bounded whatever the table.
constexpr std::size_t pool_size = std::size_t{256} * 1024;

// Least and greatest squared distance along one channel between value v and
// the eight levels lo .. lo + 7.
std::int32_t least(std::int32_t v, std::int32_t lo) {
    const std::int32_t d = v < lo ? lo - v : v > lo + 7 ? v - lo - 7 : 0;
    return d * d;
}
std::int32_t greatest(std::int32_t v, std::int32_t lo) {
    const std::int32_t d = std::max(v > lo ? v - lo : lo - v, v > lo + 7 ? v - lo - 7 : lo + 7 - v);
    return d * d;
}

// Equal in every colour of the standard table of the image's depth; alpha
// plays no part in the nearest entry.
bool is_standard_table(const BmpImage& image, std::int32_t count) {
    const Pixel* standard = standard_palette(image.bit_depth());
    if (!standard) return false;
    for (std::int32_t n = 0; n < count; ++n) {
        const Pixel c = image.get_color(n);
        if (c.red != standard[n].red || c.green != standard[n].green || c.blue != standard[n].blue) return false;
    }
    return true;
}

}  // namespace

void ColorIndexer::index_run(const Pixel* pixels, std::size_t n, std::uint8_t* out) {
    switch (strategy_) {
        case Strategy::standard_grid: return runs_.grid(grid_, pixels, n, out);
        case Strategy::two_entries: return runs_.two_way(two_way_, pixels, n, out);
        default:
            return dispatch([&](auto index) {
                for (std::size_t i = 0; i < n; ++i) out[i] = index(pixels[i]);
            });
    }
}

ColorIndexer::ColorIndexer(const BmpImage& image, std::uint64_t pixel_count) {
    const std::int32_t count = image.has_color_table() ? image.color_count() : 0;
    for (std::int32_t n = 0; n < count; ++n) table_[n] = image.get_color(n);
    // The colours seen so far, in a small open-addressed set (colour + 1;
    // 0 is an empty slot). Equal colour bits mean distance 0.
    std::uint32_t seen[512] = {};
    for (std::int32_t n = 0; n < count; ++n) {
        const std::uint32_t key = detail::colour_bits(table_[n]) + 1;
        std::uint32_t slot = (key * 2654435761u) >> 23;
        while (seen[slot] != 0 && seen[slot] != key) slot = (slot + 1) & 511;
        if (seen[slot] == key) continue;
        seen[slot] = key;
        entries_[entry_count_++] = static_cast<std::uint8_t>(n);
    }
    if (entry_count_ == 0) {
        // No table: every index offers the same white, so index 0 wins.
        table_[0] = white_pixel;
        entries_[0] = 0;
        entry_count_ = 1;
    }
    // A few entries are compared as fast as a cell is looked up.
    if (entry_count_ <= 4) {
        strategy_ = entry_count_ == 1   ? Strategy::one_entry
                    : entry_count_ == 2 ? Strategy::two_entries
                                        : Strategy::four_entries;
        fill_short_list(small_table_, entries_, static_cast<std::size_t>(entry_count_));
        if (entry_count_ == 2) {
            two_way_ = detail::TwoWay::between(table_[entries_[0]], entries_[0], table_[entries_[1]], entries_[1]);
        }
        return;
    }
    if (is_standard_table(image, count)) {
        const ColorGrid grid = standard_color_grid(image.bit_depth());
        if (grid.cells) {
            for (std::size_t k = 0; k < grid.list_count; ++k) fill_short_list(grid_lists_[k], grid.lists[k], 4);
            grid_ = {grid.cells, grid_lists_, grid.pairs};
            strategy_ = Strategy::standard_grid;
            return;
        }
    }
    if (pixel_count < plain_search_work / static_cast<std::uint64_t>(entry_count_)) return;
    cells_ = allocate_array<Cell>(cell_count);
    states_ = allocate_array<std::uint32_t>(cell_count);
    pool_ = allocate_array<std::uint8_t>(pool_size);
    channel_distances_ = allocate_array<std::int32_t>(std::size_t{3} * 32 * 2 * 256);
    if (!cells_ || !states_ || !pool_ || !channel_distances_) {
        cells_.reset();  // without memory every pixel searches the whole table
        return;
    }
    if (strategy_ == Strategy::search) strategy_ = Strategy::cells;
    std::fill_n(states_.get(), cell_count, unbuilt);
}

std::uint8_t ColorIndexer::slow_index(Pixel pixel) {
    const std::size_t n = cell_of(pixel);
    if (states_[n] == unbuilt) build_cell(n);
    const std::uint32_t state = states_[n];
    if (state == short_list) return nearest_of_four(cells_[n], pixel);
    const auto length = static_cast<std::int32_t>(state & 0x1FF);
    if (length == 0) return search(entries_, entry_count_, pixel);
    return search(pool_.get() + ((state & ~long_list) >> 9), length, pixel);
}

void ColorIndexer::fill_short_list(Cell& cell, const std::uint8_t* list, std::size_t length) const {
    for (std::size_t k = 0; k < 4; ++k) {
        const std::uint8_t entry = list[k < length ? k : 0];
        cell.colours[k] = detail::colour_bits(table_[entry]) | static_cast<std::uint32_t>(entry) << 24;
    }
}

const std::int32_t* ColorIndexer::channel_row(int channel, std::int32_t level) {
    const std::size_t row = static_cast<std::size_t>(channel) * 32 + static_cast<std::size_t>(level);
    std::int32_t* values = channel_distances_.get() + row * 2 * 256;
    if (!channel_ready_[row]) {
        const std::int32_t lo = level << 3;
        for (std::int32_t k = 0; k < entry_count_; ++k) {
            const Pixel e = table_[entries_[k]];
            const std::int32_t v = channel == 0 ? e.red : channel == 1 ? e.green : e.blue;
            values[k] = least(v, lo);
            values[256 + k] = greatest(v, lo);
        }
        channel_ready_[row] = true;
    }
    return values;
}

void ColorIndexer::build_cell(std::size_t n) {
    const std::int32_t* red = channel_row(0, static_cast<std::int32_t>(n >> 10));
    const std::int32_t* green = channel_row(1, static_cast<std::int32_t>((n >> 5) & 31));
    const std::int32_t* blue = channel_row(2, static_cast<std::int32_t>(n & 31));
    std::int32_t nearest[256];
    std::int32_t bound = 999999;
    for (std::int32_t k = 0; k < entry_count_; ++k) {
        nearest[k] = red[k] + green[k] + blue[k];
        bound = std::min(bound, red[256 + k] + green[256 + k] + blue[256 + k]);
    }
    // An entry at exactly the bound may tie with the nearest and so stays.
    std::uint8_t list[256] = {};
    std::size_t length = 0;
    for (std::int32_t k = 0; k < entry_count_; ++k) {
        if (nearest[k] <= bound) list[length++] = entries_[k];
    }
    if (length <= 4) {
        fill_short_list(cells_[n], list, length);
        states_[n] = short_list;
    } else if (pool_used_ + length > pool_size) {
        states_[n] = long_list;
    } else {
        std::memcpy(pool_.get() + pool_used_, list, length);
        states_[n] = long_list | static_cast<std::uint32_t>(pool_used_ << 9) | static_cast<std::uint32_t>(length);
        pool_used_ += length;
    }
}

}  // namespace tamrik::detail
