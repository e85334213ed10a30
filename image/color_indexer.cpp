#include "image/color_indexer.h"

#include <algorithm>
#include <cstring>

#include "image/standard_palettes.h"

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

// out[i] = grid[cell of pixel i].
void look_up_grid(const std::uint8_t* grid, const Pixel* pixels, std::size_t n, std::uint8_t* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Per pixel, its channels' levels (v + 7) >> 3 in 16-bit lanes, weighted
    // and summed in pairs by a multiply-add, the pairs then added: blue +
    // 33 green + 1089 red, as color_grid_cell computes it.
    const __m128i zero = _mm_setzero_si128();
    const __m128i seven = _mm_set1_epi16(7);
    const __m128i weights = _mm_set_epi16(0, 1089, 33, 1, 0, 1089, 33, 1);
    const auto cells_of_four = [&](const Pixel* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi8(v, zero), seven), 3);
        const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_unpackhi_epi8(v, zero), seven), 3);
        const __m128 sums_low = _mm_castsi128_ps(_mm_madd_epi16(low, weights));
        const __m128 sums_high = _mm_castsi128_ps(_mm_madd_epi16(high, weights));
        return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(sums_low, sums_high, _MM_SHUFFLE(2, 0, 2, 0))),
                             _mm_castps_si128(_mm_shuffle_ps(sums_low, sums_high, _MM_SHUFFLE(3, 1, 3, 1))));
    };
    alignas(16) std::int32_t cells[8];
    for (; i + 8 <= n; i += 8) {
        _mm_store_si128(reinterpret_cast<__m128i*>(cells), cells_of_four(pixels + i));
        _mm_store_si128(reinterpret_cast<__m128i*>(cells + 4), cells_of_four(pixels + i + 4));
        for (int k = 0; k < 8; ++k) out[i + static_cast<std::size_t>(k)] = grid[cells[k]];
    }
#endif
    for (; i < n; ++i) out[i] = grid[color_grid_cell(pixels[i])];
}

}  // namespace

void ColorIndexer::index_run(const Pixel* pixels, std::size_t n, std::uint8_t* out) {
    if (strategy_ != Strategy::standard_grid) {
        return dispatch([&](auto index) {
            for (std::size_t i = 0; i < n; ++i) out[i] = index(pixels[i]);
        });
    }
    look_up_grid(grid_.cells, pixels, n, out);
    const auto settle = [&](std::size_t i) {
        if (out[i] == grid_.mixed) out[i] = cells_ ? cell_index(pixels[i]) : search(entries_, entry_count_, pixels[i]);
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen indices at a time are tested for the mark; most have none.
    const __m128i mark = _mm_set1_epi8(static_cast<char>(grid_.mixed));
    for (; i + 16 <= n; i += 16) {
        unsigned found = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(out + i)), mark)));
        for (; found != 0; found &= found - 1) settle(i + static_cast<std::size_t>(__builtin_ctz(found)));
    }
#endif
    for (; i < n; ++i) settle(i);
}

ColorIndexer::ColorIndexer(const BmpImage& image, std::uint64_t pixel_count) {
    const std::int32_t count = image.has_color_table() ? image.color_count() : 0;
    for (std::int32_t n = 0; n < count; ++n) table_[n] = image.get_color(n);
    // The colours seen so far, in a small open-addressed set (colour + 1;
    // 0 is an empty slot). Equal colour bits mean distance 0.
    std::uint32_t seen[512] = {};
    for (std::int32_t n = 0; n < count; ++n) {
        const std::uint32_t key = colour_bits(table_[n]) + 1;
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
    if (is_standard_table(image, count)) {
        grid_ = standard_color_grid(image.bit_depth());
        if (grid_.cells) strategy_ = Strategy::standard_grid;
    }
    if (pixel_count < plain_search_work / static_cast<std::uint64_t>(entry_count_)) return;
    cells_ = allocate_array<Cell>(cell_count);
    states_ = allocate_array<std::uint32_t>(cell_count);
    pool_ = allocate_array<std::uint8_t>(pool_size);
    channel_distances_ = allocate_array<std::int32_t>(3 * 32 * 2 * 256);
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
        cell.colours[k] = colour_bits(table_[entry]) | static_cast<std::uint32_t>(entry) << 24;
    }
}

const std::int32_t* ColorIndexer::channel_row(int channel, std::int32_t level) {
    const std::size_t row = static_cast<std::size_t>(channel * 32 + level);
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

}  // namespace tamrik
