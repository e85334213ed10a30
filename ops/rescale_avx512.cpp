#include "ops/rescale_bands.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#if !defined(__clang__)
// GCC's AVX-512 intrinsics start their results from an undefined register,
// which its own flow analysis then reports.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#define TAMRIK_RESCALE_AVX512 1
#endif

namespace tamrik::detail {

#if defined(TAMRIK_RESCALE_AVX512)
namespace {

// Eight target columns at once, one in each lane, with the same single
// rounded operations as the scalar rule. avx512f brings FMA with it: only
// the build's "no contraction" keeps each multiply and add apart.

#define TAMRIK_AVX512 __attribute__((target("avx512f,avx512bw")))

// The group's eight I pixels, then its eight I + 1 pixels, of one source
// row: picked out of one load of sixteen where the group has a window,
// gathered otherwise.
TAMRIK_AVX512 inline __m512i neighbours(const Pixel* row, const Band& band, std::int32_t g) {
    const __m512i picks = _mm512_loadu_si512(band.picks + std::size_t{16} * static_cast<std::size_t>(g));
    const std::int32_t start = band.window_first[g];
    if (start >= 0) return _mm512_permutexvar_epi32(picks, _mm512_loadu_si512(row + start));
    return _mm512_i32gather_epi32(picks, row, 4);
}

struct Sides {
    __m512d left, right;
};

TAMRIK_AVX512 inline Sides channel_of(__m512i pixels, __m512i byte_mask) {
    const __m512i bytes = _mm512_shuffle_epi8(pixels, byte_mask);
    return {_mm512_cvtepi32_pd(_mm512_castsi512_si256(bytes)), _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(bytes, 1))};
}

// Byte c of every 32-bit pixel to its low byte, the rest cleared.
TAMRIK_AVX512 inline __m512i byte_of_pixels(int c) {
    return _mm512_set1_epi32(static_cast<int>(0x80808000u | static_cast<unsigned>(c)));
}

struct Weights {
    __m512d a, b, c, d;
};

// ((p0 w0 + p1 w1) + p2 w2) + p3 w3, truncated.
TAMRIK_AVX512 inline __m256i truncated_sum(__m512d p0, __m512d w0, __m512d p1, __m512d w1, __m512d p2, __m512d w2,
                                           __m512d p3, __m512d w3) {
    return _mm512_cvttpd_epi32(
        _mm512_add_pd(_mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(p0, w0), _mm512_mul_pd(p1, w1)), _mm512_mul_pd(p2, w2)),
                      _mm512_mul_pd(p3, w3)));
}

// The channel of mask, A and B from the upper row, C and D from the lower
// one. Red and green: ((B wB + C wC) + D wD) + A wA; blue:
// ((D wD + A wA) + B wB) + C wC.
TAMRIK_AVX512 inline __m256i channel_sum(__m512i top, __m512i bottom, __m512i mask, const Weights& w, bool blue) {
    const Sides ab = channel_of(top, mask), cd = channel_of(bottom, mask);
    return blue ? truncated_sum(cd.right, w.d, ab.left, w.a, ab.right, w.b, cd.left, w.c)
                : truncated_sum(ab.right, w.b, cd.left, w.c, cd.right, w.d, ab.left, w.a);
}

TAMRIK_AVX512 void fill_eight_columns(Pixel* out, const Band& band, const Pixel* upper, const Pixel* lower,
                                      const Sample& y) {
    const __m512d v = _mm512_set1_pd(y.fraction);
    // Within each 128-bit lane, pixel p's byte c lies at 4p + c.
    const __m512i lane_pixels = _mm512_set4_epi32(12, 8, 4, 0);
    const __m512i blue_bytes = _mm512_or_si512(byte_of_pixels(0), lane_pixels);
    const __m512i green_bytes = _mm512_or_si512(byte_of_pixels(1), lane_pixels);
    const __m512i red_bytes = _mm512_or_si512(byte_of_pixels(2), lane_pixels);
    const std::int32_t groups = band.whole_groups();
    for (std::int32_t g = 0; g < groups; ++g) {
        const std::int32_t k = 8 * g;
        const __m512d u = _mm512_loadu_pd(band.fractions + k);
        const __m512d rest = _mm512_loadu_pd(band.rests + k);
        const __m512d uv = _mm512_mul_pd(u, v);
        const __m512d wa = _mm512_add_pd(_mm512_sub_pd(rest, v), uv), wb = _mm512_sub_pd(u, uv),
                      wc = _mm512_sub_pd(v, uv), wd = uv;
        const __m512i top = neighbours(upper, band, g), bottom = neighbours(lower, band, g);
        const Weights w{wa, wb, wc, wd};
        const __m256i red = channel_sum(top, bottom, red_bytes, w, false),
                      green = channel_sum(top, bottom, green_bytes, w, false);
        const __m256i blue = channel_sum(top, bottom, blue_bytes, w, true);
        // Each sum lies in (-1, 256), so each truncation is its own low byte.
        const __m256i pixels =
            _mm256_or_si256(_mm256_or_si256(blue, _mm256_slli_epi32(green, 8)), _mm256_slli_epi32(red, 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + band.first + k), pixels);
    }
    fill_columns_from_rows(8 * groups, out, band, upper, lower, y);
}

}  // namespace

RowKernel fill_from_rows_avx512() {
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw")) return {nullptr, 0};
    return {fill_eight_columns, 8};
}
#else
RowKernel fill_from_rows_avx512() { return {nullptr, 0}; }
#endif

}  // namespace tamrik::detail
