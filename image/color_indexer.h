#pragma once

#include <cstdint>

#include "support/allocation.h"
#include "image/standard_color_grids.h"
#include "tamrik/bmp_image.h"
#include "tamrik/pixel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tamrik {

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
// first look a colour up in their constant grid.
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
            case Strategy::two_entries:
                return visit([table = two_way_, first = entries_[0], second = entries_[1]](Pixel p) {
                    return table[0][p.red] + table[1][p.green] + table[2][p.blue] > 0 ? second : first;
                });
            case Strategy::four_entries:
                return visit([cell = small_table_](Pixel p) { return nearest_of_four(cell, p); });
            case Strategy::standard_grid:
                return visit([this, grid = grid_](Pixel p) {
                    const std::uint8_t known = grid.cells[color_grid_cell(p)];
                    return known != grid.mixed ? known : cells_ ? cell_index(p) : search(entries_, entry_count_, p);
                });
            case Strategy::cells: return visit([this](Pixel p) { return cell_index(p); });
            case Strategy::search: break;
        }
        return visit([this](Pixel p) { return search(entries_, entry_count_, p); });
    }

    std::uint8_t index(Pixel pixel) {
        return dispatch([pixel](auto nearest) { return nearest(pixel); });
    }

    // What index() gives for each of n pixels, into out. With a standard
    // grid, the cells of several pixels are computed at once and looked up
    // side by side; the pixels of mixed cells then take the cells or the
    // search one by one.
    void index_run(const Pixel* pixels, std::size_t n, std::uint8_t* out);

private:
    // Up to four candidates in index order, each as blue, green, red and its
    // index in the fourth byte; a shorter list repeats its first entry,
    // which never wins a tie after itself.
    struct Cell {
        std::uint32_t colours[4];
    };
    static constexpr std::uint32_t unbuilt = 0;
    static constexpr std::uint32_t short_list = 1;
    static constexpr std::uint32_t long_list = 0x80000000u;

    static std::size_t cell_of(Pixel p) {
        return (static_cast<std::size_t>(p.red >> 3) << 10) | (static_cast<std::size_t>(p.green >> 3) << 5) |
               static_cast<std::size_t>(p.blue >> 3);
    }

    std::int32_t distance(std::uint8_t entry, Pixel p) const {
        const Pixel c = table_[entry];
        const std::int32_t db = c.blue - p.blue, dg = c.green - p.green, dr = c.red - p.red;
        return db * db + dg * dg + dr * dr;
    }

    static std::uint32_t colour_bits(Pixel p) {
        return static_cast<std::uint32_t>(p.blue) | (static_cast<std::uint32_t>(p.green) << 8) |
               (static_cast<std::uint32_t>(p.red) << 16);
    }
    static std::uint8_t nearest_of_four(const Cell& cell, Pixel p);

    // The lowest index of the nearest among count entries in index order.
    std::uint8_t search(const std::uint8_t* candidates, std::int32_t count, Pixel p) const {
        std::int32_t best = 999999;
        std::uint8_t result = 0;
        for (std::int32_t k = 0; k < count; ++k) {
            const std::int32_t d = distance(candidates[k], p);
            // Selected without a branch: which entry wins is as good as random.
            const bool nearer = d < best;
            best = nearer ? d : best;
            result = nearer ? candidates[k] : result;
        }
        return result;
    }

    std::uint8_t cell_index(Pixel pixel) {
        const std::size_t n = cell_of(pixel);
        return states_[n] == short_list ? nearest_of_four(cells_[n], pixel) : slow_index(pixel);
    }
    std::uint8_t slow_index(Pixel pixel);
    void build_cell(std::size_t cell);
    const std::int32_t* channel_row(int channel, std::int32_t level);
    void fill_short_list(Cell& cell, const std::uint8_t* list, std::size_t length) const;

    enum class Strategy { one_entry, two_entries, four_entries, standard_grid, cells, search };
    Strategy strategy_ = Strategy::search;
    // With the standard table of its depth, most colours find their index
    // here; the rest go through the cells or the search.
    ColorGrid grid_{nullptr, 0};
    Pixel table_[256];
    // Entries in index order, leaving out any whose colour an earlier entry
    // already has: such an entry can never win.
    std::uint8_t entries_[256];
    std::int32_t entry_count_ = 0;
    Cell small_table_{};  // the whole table when it has at most four entries
    // With two entries, distance to the first minus distance to the second
    // is a sum of one term per channel: red, green, blue.
    std::int32_t two_way_[3][256] = {};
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

#if defined(__SSE2__)
// The four squared distances side by side: colours widened to 16 bits, each
// pair of products summed by one multiply-add (the fourth byte, which holds
// the entry's index, weighted 0). Each distance is then keyed with its
// index below it, so the least key is the nearest entry with the lowest
// index.
inline std::uint8_t ColorIndexer::nearest_of_four(const Cell& cell, Pixel p) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i colours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cell.colours));
    const __m128i pixel = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour_bits(p))), zero);
    const __m128i colour_lanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(colours, zero), pixel);
    const __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(colours, zero), pixel);
    const __m128 sums_low = _mm_castsi128_ps(_mm_madd_epi16(low, _mm_and_si128(low, colour_lanes)));
    const __m128 sums_high = _mm_castsi128_ps(_mm_madd_epi16(high, _mm_and_si128(high, colour_lanes)));
    const __m128i distances =
        _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(sums_low, sums_high, _MM_SHUFFLE(2, 0, 2, 0))),
                      _mm_castps_si128(_mm_shuffle_ps(sums_low, sums_high, _MM_SHUFFLE(3, 1, 3, 1))));
    const __m128i keys = _mm_or_si128(_mm_slli_epi32(distances, 8), _mm_srli_epi32(colours, 24));
    auto minimum = [](__m128i a, __m128i b) {
        const __m128i greater = _mm_cmpgt_epi32(a, b);
        return _mm_or_si128(_mm_and_si128(greater, b), _mm_andnot_si128(greater, a));
    };
    __m128i least = minimum(keys, _mm_shuffle_epi32(keys, _MM_SHUFFLE(1, 0, 3, 2)));
    least = minimum(least, _mm_shuffle_epi32(least, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<std::uint8_t>(_mm_cvtsi128_si32(least));
}
#else
inline std::uint8_t ColorIndexer::nearest_of_four(const Cell& cell, Pixel p) {
    std::int32_t best = 999999;
    std::uint8_t result = 0;
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t c = cell.colours[k];
        const std::int32_t db = static_cast<std::int32_t>(c & 0xFF) - p.blue;
        const std::int32_t dg = static_cast<std::int32_t>((c >> 8) & 0xFF) - p.green;
        const std::int32_t dr = static_cast<std::int32_t>((c >> 16) & 0xFF) - p.red;
        const std::int32_t d = db * db + dg * dg + dr * dr;
        const bool nearer = d < best;
        best = nearer ? d : best;
        result = nearer ? static_cast<std::uint8_t>(c >> 24) : result;
    }
    return result;
}
#endif

}  // namespace tamrik
