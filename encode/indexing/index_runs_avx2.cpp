#include "encode/indexing/index_runs.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#include <immintrin.h>
#define TAMRIK_INDEX_AVX2 1
#endif

namespace tamrik::detail {

#if defined(TAMRIK_INDEX_AVX2)
namespace {

// Candidate k of each lane's list, keyed by its squared distance to the
// lane's pixel with its index below it, so that the least key is the
// nearest entry with the lowest index. The distance comes from two
// multiply-adds, blue and red in one, green in the other.
__attribute__((target("avx2"))) inline __m256i candidate_keys(const int* lists, int k, __m256i first_words,
                                                              __m256i pixel_blue_red, __m256i pixel_green) {
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i c = _mm256_i32gather_epi32(lists + k, first_words, 4);
    const __m256i d_blue_red = _mm256_sub_epi16(_mm256_and_si256(c, _mm256_set1_epi32(0x00FF00FF)), pixel_blue_red);
    const __m256i d_green = _mm256_sub_epi16(_mm256_and_si256(_mm256_srli_epi32(c, 8), byte), pixel_green);
    const __m256i d = _mm256_add_epi32(_mm256_madd_epi16(d_blue_red, d_blue_red), _mm256_madd_epi16(d_green, d_green));
    return _mm256_or_si256(_mm256_slli_epi32(d, 8), _mm256_srli_epi32(c, 24));
}

// For each lane whose cell is mixed, the nearest of its list's candidates;
// the other lanes read list 0 and keep their value. The third and fourth
// candidates are compared only when some lane's list has them.
__attribute__((target("avx2"))) inline __m256i settle_mixed(const GridTable& grid, __m256i pixels, __m256i values,
                                                            __m256i mixed) {
    const __m256i byte = _mm256_set1_epi32(0xFF);
    const __m256i first_words =
        _mm256_slli_epi32(_mm256_and_si256(_mm256_sub_epi32(values, _mm256_set1_epi32(color_grid_list)), mixed), 2);
    const int* lists = reinterpret_cast<const int*>(grid.lists);
    const __m256i blue_red = _mm256_and_si256(pixels, _mm256_set1_epi32(0x00FF00FF));
    const __m256i green = _mm256_and_si256(_mm256_srli_epi32(pixels, 8), byte);
    __m256i least = _mm256_min_epi32(candidate_keys(lists, 0, first_words, blue_red, green),
                                     candidate_keys(lists, 1, first_words, blue_red, green));
    const __m256i longer =
        _mm256_cmpgt_epi32(values, _mm256_set1_epi32(static_cast<int>(color_grid_list + grid.pairs) - 1));
    if (!_mm256_testz_si256(longer, longer)) {
        least = _mm256_min_epi32(least, _mm256_min_epi32(candidate_keys(lists, 2, first_words, blue_red, green),
                                                         candidate_keys(lists, 3, first_words, blue_red, green)));
    }
    return _mm256_blendv_epi8(values, _mm256_and_si256(least, byte), mixed);
}

// The grid values of eight pixels: their cells computed side by side
// (levels (v + 7) >> 3 of blue and red weighted 1 and 1089 by one
// multiply-add, green's weighted 33 by another) and gathered.
__attribute__((target("avx2"))) inline __m256i grid_values(const int* cells, __m256i pixels) {
    const __m256i blue_red = _mm256_set1_epi32(0x00FF00FF);
    const __m256i seven = _mm256_set1_epi16(7);
    const __m256i levels_blue_red = _mm256_srli_epi16(_mm256_add_epi16(_mm256_and_si256(pixels, blue_red), seven), 3);
    const __m256i levels_green =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_and_si256(_mm256_srli_epi32(pixels, 8), blue_red), seven), 3);
    const __m256i cell = _mm256_add_epi32(_mm256_madd_epi16(levels_blue_red, _mm256_set1_epi32(1089 << 16 | 1)),
                                          _mm256_madd_epi16(levels_green, _mm256_set1_epi32(33)));
    return _mm256_and_si256(_mm256_i32gather_epi32(cells, cell, 2), _mm256_set1_epi32(0xFFFF));
}

// Sixteen pixels per step, in two sets of eight; a step without a mixed
// cell, most of them, takes no branch to the lists.
__attribute__((target("avx2"))) void grid_run_sixteen(const GridTable& grid, const Pixel* pixels, std::size_t n,
                                                      std::uint8_t* out) {
    const int* cells = reinterpret_cast<const int*>(grid.cells);
    const __m256i last_index = _mm256_set1_epi32(color_grid_list - 1);
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + i + 8));
        __m256i low_values = grid_values(cells, low);
        __m256i high_values = grid_values(cells, high);
        const __m256i low_mixed = _mm256_cmpgt_epi32(low_values, last_index);
        const __m256i high_mixed = _mm256_cmpgt_epi32(high_values, last_index);
        const __m256i mixed = _mm256_or_si256(low_mixed, high_mixed);
        if (!_mm256_testz_si256(mixed, mixed)) {
            if (!_mm256_testz_si256(low_mixed, low_mixed)) low_values = settle_mixed(grid, low, low_values, low_mixed);
            if (!_mm256_testz_si256(high_mixed, high_mixed))
                high_values = settle_mixed(grid, high, high_values, high_mixed);
        }
        // Words low 0-3, high 0-3 | low 4-7, high 4-7; then bytes in that
        // order, put right by their 32-bit groups.
        const __m256i words = _mm256_packus_epi32(low_values, high_values);
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_shuffle_epi32(bytes, _MM_SHUFFLE(3, 1, 2, 0)));
    }
    for (; i < n; ++i) out[i] = grid_index(grid, pixels[i]);
}

}  // namespace

GridRun grid_run_avx2() { return __builtin_cpu_supports("avx2") ? grid_run_sixteen : nullptr; }
#else
GridRun grid_run_avx2() { return nullptr; }
#endif

}  // namespace tamrik::detail
