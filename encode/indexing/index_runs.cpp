// Runs of pixels indexed through a standard grid or a two-entry table, and
// the choice among the ways of doing it.

#include "encode/indexing/index_runs.h"

#include <atomic>

#include "encode/indexing/index_path.h"

namespace tamrik::detail {
namespace {

void grid_run_portable(const GridTable& grid, const Pixel* pixels, std::size_t n, std::uint8_t* out) {
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint16_t value = grid.cells[color_grid_cell(pixels[i])];
        out[i] = value < color_grid_list ? static_cast<std::uint8_t>(value)
                                         : nearest_of_four_portable(grid.lists[value - color_grid_list], pixels[i]);
    }
}

void two_way_run_portable(const TwoWay& rule, const Pixel* pixels, std::size_t n, std::uint8_t* out) {
    for (std::size_t i = 0; i < n; ++i) out[i] = rule.index(pixels[i]);
}

#if defined(__SSE2__)
// Four pixels' channels in 16-bit lanes, two pixels in each of low and
// high, weighted (blue, green, red, alpha) and summed per pixel: a
// multiply-add sums each pair, the pairs are then added.
inline __m128i sums_of_four(__m128i low, __m128i high, __m128i weights) {
    const __m128 sums_low = _mm_castsi128_ps(_mm_madd_epi16(low, weights));
    const __m128 sums_high = _mm_castsi128_ps(_mm_madd_epi16(high, weights));
    return _mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(sums_low, sums_high, _MM_SHUFFLE(2, 0, 2, 0))),
                         _mm_castps_si128(_mm_shuffle_ps(sums_low, sums_high, _MM_SHUFFLE(3, 1, 3, 1))));
}

// Candidate colours (a list's words, index in the top byte) keyed by their
// squared distance to four pixels with the index below it, as in
// nearest_of_four: blue and red in one multiply-add, green in another.
inline __m128i candidate_keys(__m128i colours, __m128i pixel_blue_red, __m128i pixel_green) {
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i d_blue_red = _mm_sub_epi16(_mm_and_si128(colours, _mm_set1_epi32(0x00FF00FF)), pixel_blue_red);
    const __m128i d_green = _mm_sub_epi16(_mm_and_si128(_mm_srli_epi32(colours, 8), byte), pixel_green);
    const __m128i d = _mm_add_epi32(_mm_madd_epi16(d_blue_red, d_blue_red), _mm_madd_epi16(d_green, d_green));
    return _mm_or_si128(_mm_slli_epi32(d, 8), _mm_srli_epi32(colours, 24));
}

inline __m128i least_of(__m128i a, __m128i b) {
    const __m128i greater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(greater, b), _mm_andnot_si128(greater, a));
}

// The indices of four pixels from the grid values of their cells: a mixed
// cell's nearest candidate, compared four lanes at a time (a lane that is
// not mixed reads list 0 and keeps its value); the third and fourth
// candidates only when some lane's list has them.
inline __m128i settle_four(const GridTable& grid, const Pixel* pixels, const std::int32_t* cells) {
    std::uint32_t values[4];
    for (std::size_t k = 0; k < 4; ++k) values[k] = grid.cells[cells[k]];
    const auto* words = reinterpret_cast<const std::uint32_t*>(grid.lists);
    // Without a branch, which would go either way: a value is below
    // 2 * color_grid_list, so its bit 8 tells a mixed cell.
    static_assert(color_grid_most_lists <= color_grid_list, "a grid value has nine bits");
    std::size_t first[4];
    bool longer = false;
    for (std::size_t k = 0; k < 4; ++k) {
        const std::uint32_t mixed = 0u - (values[k] >> 8);
        first[k] = std::size_t{(values[k] - color_grid_list) & mixed} * 4;
        longer = longer | (values[k] >= color_grid_list + grid.pairs);
    }
    const auto candidates = [&](std::size_t c) {
        return _mm_set_epi32(static_cast<int>(words[first[3] + c]), static_cast<int>(words[first[2] + c]),
                             static_cast<int>(words[first[1] + c]), static_cast<int>(words[first[0] + c]));
    };
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels));
    const __m128i blue_red = _mm_and_si128(p, _mm_set1_epi32(0x00FF00FF));
    const __m128i green = _mm_and_si128(_mm_srli_epi32(p, 8), _mm_set1_epi32(0xFF));
    __m128i least =
        least_of(candidate_keys(candidates(0), blue_red, green), candidate_keys(candidates(1), blue_red, green));
    if (longer) {
        least = least_of(least, least_of(candidate_keys(candidates(2), blue_red, green),
                                         candidate_keys(candidates(3), blue_red, green)));
    }
    const __m128i known = _mm_set_epi32(static_cast<int>(values[3]), static_cast<int>(values[2]),
                                        static_cast<int>(values[1]), static_cast<int>(values[0]));
    const __m128i mixed = _mm_cmpgt_epi32(known, _mm_set1_epi32(color_grid_list - 1));
    return _mm_or_si128(_mm_and_si128(mixed, _mm_and_si128(least, _mm_set1_epi32(0xFF))),
                        _mm_andnot_si128(mixed, known));
}

// The cells of eight pixels side by side (levels (v + 7) >> 3 weighted 1,
// 33 and 1089, as color_grid_cell computes them), their values looked up
// one by one; only a step with a mixed cell looks at the lists.
void grid_run_sse2(const GridTable& grid, const Pixel* pixels, std::size_t n, std::uint8_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i seven = _mm_set1_epi16(7);
    const __m128i weights = _mm_set_epi16(0, 1089, 33, 1, 0, 1089, 33, 1);
    const auto cells_of_four = [&](const Pixel* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return sums_of_four(_mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi8(v, zero), seven), 3),
                            _mm_srli_epi16(_mm_add_epi16(_mm_unpackhi_epi8(v, zero), seven), 3), weights);
    };
    std::size_t i = 0;
    alignas(16) std::int32_t cells[8];
    for (; i + 8 <= n; i += 8) {
        _mm_store_si128(reinterpret_cast<__m128i*>(cells), cells_of_four(pixels + i));
        _mm_store_si128(reinterpret_cast<__m128i*>(cells + 4), cells_of_four(pixels + i + 4));
        unsigned seen = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            const unsigned value = grid.cells[cells[k]];
            out[i + k] = static_cast<std::uint8_t>(value);
            seen |= value;
        }
        if (seen < color_grid_list) continue;
        const __m128i words =
            _mm_packs_epi32(settle_four(grid, pixels + i, cells), settle_four(grid, pixels + i + 4, cells + 4));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words, words));
    }
    for (; i < n; ++i) out[i] = grid_index(grid, pixels[i]);
}

// Sixteen pixels per step: four sums at a time compared with the
// threshold, the sixteen outcomes narrowed to bytes that pick an entry.
void two_way_run_sse2(const TwoWay& rule, const Pixel* pixels, std::size_t n, std::uint8_t* out) {
    const __m128i zero = _mm_setzero_si128();
    const auto blue = static_cast<short>(rule.blue), green = static_cast<short>(rule.green),
               red = static_cast<short>(rule.red);
    const __m128i weights = _mm_set_epi16(0, red, green, blue, 0, red, green, blue);
    const __m128i threshold = _mm_set1_epi32(rule.threshold);
    const __m128i first = _mm_set1_epi8(static_cast<char>(rule.first));
    const __m128i change = _mm_set1_epi8(static_cast<char>(rule.first ^ rule.second));
    const auto seconds_of_four = [&](const Pixel* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm_cmpgt_epi32(sums_of_four(_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero), weights),
                               threshold);
    };
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i low = _mm_packs_epi32(seconds_of_four(pixels + i), seconds_of_four(pixels + i + 4));
        const __m128i high = _mm_packs_epi32(seconds_of_four(pixels + i + 8), seconds_of_four(pixels + i + 12));
        const __m128i seconds = _mm_packs_epi16(low, high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(first, _mm_and_si128(seconds, change)));
    }
    for (; i < n; ++i) out[i] = rule.index(pixels[i]);
}

constexpr IndexRuns vector_runs{grid_run_sse2, two_way_run_sse2};
#else
constexpr IndexRuns vector_runs{grid_run_portable, two_way_run_portable};
#endif

std::atomic<IndexPath> forced_path{IndexPath::best};

}  // namespace

IndexRuns chosen_index_runs() {
    const GridRun avx2 = grid_run_avx2();
    switch (forced_path.load(std::memory_order_relaxed)) {
        case IndexPath::avx2: return {avx2, vector_runs.two_way};
        case IndexPath::sse2: return vector_runs;
        case IndexPath::portable: return {grid_run_portable, two_way_run_portable};
        case IndexPath::best: break;
    }
    return {avx2 ? avx2 : vector_runs.grid, vector_runs.two_way};
}

bool force_index_path(IndexPath path) {
#if !defined(__SSE2__)
    if (path == IndexPath::sse2) return false;
#endif
    if (path == IndexPath::avx2 && !grid_run_avx2()) return false;
    forced_path.store(path, std::memory_order_relaxed);
    return true;
}

}  // namespace tamrik::detail
