#include "ops/rescale_bands.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#include <immintrin.h>

#include <cstring>
#define TAMRIK_RESCALE_AVX2 1
#endif

namespace tamrik::detail {

#if defined(TAMRIK_RESCALE_AVX2)
namespace {

// Four target columns at once, one in each lane, with the same single
// rounded operations as the scalar rule; the build's "no contraction" keeps
// multiplies and adds apart (and avx2 alone brings no FMA).
struct Weights {
    __m256d a, b, c, d;
};

__attribute__((target("avx2"))) inline __m256d four(const RowPlanes& row, RowPlanes::Plane plane, std::int32_t k) {
    std::int32_t bytes;
    std::memcpy(&bytes, row.plane(plane) + k, sizeof bytes);
    return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)));
}

// Red and green: ((B wB + C wC) + D wD) + A wA, truncated to bytes.
__attribute__((target("avx2"))) inline __m128i red_or_green(const RowPlanes& upper, const RowPlanes& lower,
                                                            RowPlanes::Plane left, RowPlanes::Plane right,
                                                            std::int32_t k, const Weights& w) {
    const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(four(upper, right, k), w.b),
                                                                  _mm256_mul_pd(four(lower, left, k), w.c)),
                                                    _mm256_mul_pd(four(lower, right, k), w.d)),
                                      _mm256_mul_pd(four(upper, left, k), w.a));
    return _mm_and_si128(_mm256_cvttpd_epi32(sum), _mm_set1_epi32(0xFF));
}

// Blue: ((D wD + A wA) + B wB) + C wC.
__attribute__((target("avx2"))) inline __m128i blue(const RowPlanes& upper, const RowPlanes& lower, std::int32_t k,
                                                    const Weights& w) {
    using P = RowPlanes;
    const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(four(lower, P::right_blue, k), w.d),
                                                                  _mm256_mul_pd(four(upper, P::left_blue, k), w.a)),
                                                    _mm256_mul_pd(four(upper, P::right_blue, k), w.b)),
                                      _mm256_mul_pd(four(lower, P::left_blue, k), w.c));
    return _mm_and_si128(_mm256_cvttpd_epi32(sum), _mm_set1_epi32(0xFF));
}

__attribute__((target("avx2"))) void fill_four_columns(Pixel* out, const Band& band, const RowPlanes& upper,
                                                       const RowPlanes& lower, const Sample& y) {
    using P = RowPlanes;
    const __m256d v = _mm256_set1_pd(y.fraction);
    const std::int32_t columns = band.end - band.first;
    std::int32_t k = 0;
    for (; k + 4 <= columns; k += 4) {
        const __m256d u = _mm256_loadu_pd(band.fractions.get() + k);
        const __m256d rest = _mm256_loadu_pd(band.rests.get() + k);
        const __m256d uv = _mm256_mul_pd(u, v);
        const Weights w{_mm256_add_pd(_mm256_sub_pd(rest, v), uv), _mm256_sub_pd(u, uv), _mm256_sub_pd(v, uv), uv};
        const __m128i red = red_or_green(upper, lower, P::left_red, P::right_red, k, w);
        const __m128i green = red_or_green(upper, lower, P::left_green, P::right_green, k, w);
        const __m128i pixels =
            _mm_or_si128(_mm_or_si128(blue(upper, lower, k, w), _mm_slli_epi32(green, 8)), _mm_slli_epi32(red, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + band.first + k), pixels);
    }
    fill_interior_columns(k, out, band, upper, lower, y);
}

// Blue, green and red of eight pixels into eight bytes of each of three
// planes: bytes sorted by channel within each half, then the halves joined.
__attribute__((target("avx2"))) inline void store_planes(__m256i pixels, std::uint8_t* out) {
    const __m256i by_channel = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                                0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m256i halves_joined = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i sorted = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(pixels, by_channel), halves_joined);
    const __m128i blue_green = _mm256_castsi256_si128(sorted);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), blue_green);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + band_columns), _mm_unpackhi_epi64(blue_green, blue_green));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * band_columns), _mm256_extracti128_si256(sorted, 1));
}

// Pixels at columns first + offset (offsets 0..15) out of two loaded runs of
// eight.
__attribute__((target("avx2"))) inline __m256i pick(__m256i low, __m256i high, __m256i offsets) {
    const __m256i from_high = _mm256_cmpgt_epi32(offsets, _mm256_set1_epi32(7));
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(low, offsets), _mm256_permutevar8x32_epi32(high, offsets),
                              from_high);
}

// Eight columns at once. When the columns lie within sixteen source columns
// (a shrink to no less than about half, or any enlargement), they are loaded
// as two runs and picked out in registers; otherwise they are gathered.
__attribute__((target("avx2"))) void expand_eight_columns(RowPlanes& planes, const Pixel* source_row,
                                                          const Band& band) {
    const std::int32_t columns = band.end - band.first;
    const std::int32_t source_columns = band.right_columns[columns - 1] + 1;
    const int* base = reinterpret_cast<const int*>(source_row);
    std::uint8_t* left_out = planes.bytes.get() + RowPlanes::left_blue * band_columns;
    std::uint8_t* right_out = planes.bytes.get() + RowPlanes::right_blue * band_columns;
    std::int32_t k = 0;
    for (; k + 8 <= columns; k += 8) {
        const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(band.left_columns.get() + k));
        const __m256i right = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(band.right_columns.get() + k));
        const std::int32_t first = band.left_columns[k];
        if (band.right_columns[k + 7] - first < 16 && first + 16 <= source_columns) {
            const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source_row + first));
            const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source_row + first + 8));
            const __m256i start = _mm256_set1_epi32(first);
            store_planes(pick(low, high, _mm256_sub_epi32(left, start)), left_out + k);
            store_planes(pick(low, high, _mm256_sub_epi32(right, start)), right_out + k);
        } else {
            store_planes(_mm256_i32gather_epi32(base, left, 4), left_out + k);
            store_planes(_mm256_i32gather_epi32(base, right, 4), right_out + k);
        }
    }
    planes.load_columns(k, source_row, band);
}

}  // namespace

FillInterior fill_interior_avx2() { return __builtin_cpu_supports("avx2") ? fill_four_columns : nullptr; }
ExpandRow expand_row_avx2() { return __builtin_cpu_supports("avx2") ? expand_eight_columns : nullptr; }
#else
FillInterior fill_interior_avx2() { return nullptr; }
ExpandRow expand_row_avx2() { return nullptr; }
#endif

}  // namespace tamrik::detail
