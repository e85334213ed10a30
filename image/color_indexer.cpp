#include "image/color_indexer.h"

#include <algorithm>
#include <cstring>

namespace tamrik {
namespace {

constexpr std::size_t cell_count = 32 * 32 * 32;
// Room for lists longer than four; a cell that finds the pool full searches
// every entry instead, so memory stays bounded whatever the table.
constexpr std::size_t pool_size = 256 * 1024;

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

}  // namespace

ColorIndexer::ColorIndexer(const BmpImage& image) {
    const std::int32_t count = image.has_color_table() ? image.color_count() : 0;
    for (std::int32_t n = 0; n < count; ++n) {
        table_[n] = image.get_color(n);
        bool repeated = false;
        for (std::int32_t k = 0; k < entry_count_ && !repeated; ++k) {
            repeated = distance(entries_[k], table_[n]) == 0;
        }
        if (!repeated) entries_[entry_count_++] = static_cast<std::uint8_t>(n);
    }
    if (entry_count_ == 0) {
        // No table: every index offers the same white, so index 0 wins.
        table_[0] = white_pixel;
        entries_[0] = 0;
        entry_count_ = 1;
    }
    // A few entries are compared as fast as a cell is looked up.
    if (entry_count_ <= 4) {
        fill_short_list(small_table_, entries_, static_cast<std::size_t>(entry_count_));
        if (entry_count_ == 2) {
            const Pixel a = table_[entries_[0]], b = table_[entries_[1]];
            for (std::int32_t v = 0; v < 256; ++v) {
                auto term = [v](std::int32_t x, std::int32_t y) { return (x - v) * (x - v) - (y - v) * (y - v); };
                two_way_[0][v] = term(a.red, b.red);
                two_way_[1][v] = term(a.green, b.green);
                two_way_[2][v] = term(a.blue, b.blue);
            }
        }
        return;
    }
    cells_ = allocate_array<Cell>(cell_count);
    pool_ = allocate_array<std::uint8_t>(pool_size);
    if (!cells_ || !pool_) {
        cells_.reset();  // without memory every pixel searches the whole table
        return;
    }
    for (std::size_t k = 0; k < cell_count; ++k) cells_[k].state = unbuilt;
}

std::uint8_t ColorIndexer::slow_index(Pixel pixel) {
    const std::size_t n = cell_of(pixel);
    if (cells_[n].state == unbuilt) build_cell(n);
    const Cell& cell = cells_[n];
    if (cell.state == short_list) return nearest_of_four(cell, pixel);
    const auto length = static_cast<std::int32_t>(cell.state & 0x1FF);
    if (length == 0) return search(entries_, entry_count_, pixel);
    return search(pool_.get() + ((cell.state & ~long_list) >> 9), length, pixel);
}

void ColorIndexer::fill_short_list(Cell& cell, const std::uint8_t* list, std::size_t length) const {
    for (std::size_t k = 0; k < 4; ++k) {
        const std::uint8_t entry = list[k < length ? k : 0];
        cell.indices[k] = entry;
        cell.colours[k] = colour_bits(table_[entry]);
    }
    cell.state = short_list;
}

void ColorIndexer::build_cell(std::size_t n) {
    const auto red = static_cast<std::int32_t>((n >> 10) << 3);
    const auto green = static_cast<std::int32_t>(((n >> 5) & 31) << 3);
    const auto blue = static_cast<std::int32_t>((n & 31) << 3);
    std::int32_t nearest[256];
    std::int32_t bound = 999999;
    for (std::int32_t k = 0; k < entry_count_; ++k) {
        const Pixel e = table_[entries_[k]];
        nearest[k] = least(e.red, red) + least(e.green, green) + least(e.blue, blue);
        bound = std::min(bound, greatest(e.red, red) + greatest(e.green, green) + greatest(e.blue, blue));
    }
    // An entry at exactly the bound may tie with the nearest and so stays.
    std::uint8_t list[256] = {};
    std::size_t length = 0;
    for (std::int32_t k = 0; k < entry_count_; ++k) {
        if (nearest[k] <= bound) list[length++] = entries_[k];
    }
    Cell& cell = cells_[n];
    if (length <= 4) {
        fill_short_list(cell, list, length);
    } else if (pool_used_ + length > pool_size) {
        cell.state = long_list;
    } else {
        std::memcpy(pool_.get() + pool_used_, list, length);
        cell.state = long_list | static_cast<std::uint32_t>(pool_used_ << 9) | static_cast<std::uint32_t>(length);
        pool_used_ += length;
    }
}

}  // namespace tamrik
