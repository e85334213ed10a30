#include "ops/rescale_bands.h"

#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
#include <immintrin.h>
#define TAMRIK_RESCALE_AVX2 1
#endif

namespace tamrik::detail {

#if defined(TAMRIK_RESCALE_AVX2)
namespace {

// Four target columns at once, one in each lane, with the same single
// rounded operations as the scalar rule; the build's "no contraction" keeps
// multiplies and adds apart (and avx2 alone brings no FMA).

// The group's four I pixels, then its four I + 1 pixels, of one source row:
// picked out of one load of eight where the group has a window, gathered
// otherwise.
__attribute__((target("avx2"))) inline __m256i neighbours(const Pixel* row, const Band& band, std::int32_t g) {
    const __m256i picks =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(band.picks + std::size_t{8} * static_cast<std::size_t>(g)));
    const std::int32_t start = band.window_first[g];
    if (start >= 0) {
        return _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + start)), picks);
    }
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(row), picks, 4);
}

// One channel of the eight pixels, as doubles: the I pixels and the I + 1
// pixels.
struct Sides {
    __m256d left, right;
};

__attribute__((target("avx2"))) inline Sides channel_of(__m256i pixels, __m256i byte_mask) {
    const __m256i bytes = _mm256_shuffle_epi8(pixels, byte_mask);
    return {_mm256_cvtepi32_pd(_mm256_castsi256_si128(bytes)), _mm256_cvtepi32_pd(_mm256_extracti128_si256(bytes, 1))};
}

// The mask that moves byte c of every 32-bit pixel to its low byte and
// clears the rest.
__attribute__((target("avx2"))) inline __m256i byte_of_pixels(char c) {
    const char z = static_cast<char>(0x80);
    const char c4 = static_cast<char>(c + 4), c8 = static_cast<char>(c + 8), c12 = static_cast<char>(c + 12);
    return _mm256_setr_epi8(c, z, z, z, c4, z, z, z, c8, z, z, z, c12, z, z, z,  //
                            c, z, z, z, c4, z, z, z, c8, z, z, z, c12, z, z, z);
}

struct Weights {
    __m256d a, b, c, d;
};

// ((p0 w0 + p1 w1) + p2 w2) + p3 w3, truncated.
__attribute__((target("avx2"))) inline __m128i truncated_sum(__m256d p0, __m256d w0, __m256d p1, __m256d w1, __m256d p2,
                                                             __m256d w2, __m256d p3, __m256d w3) {
    return _mm256_cvttpd_epi32(
        _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(p0, w0), _mm256_mul_pd(p1, w1)), _mm256_mul_pd(p2, w2)),
                      _mm256_mul_pd(p3, w3)));
}

// The channel of mask, A and B from the upper row, C and D from the lower
// one. Red and green: ((B wB + C wC) + D wD) + A wA; blue:
// ((D wD + A wA) + B wB) + C wC.
__attribute__((target("avx2"))) inline __m128i channel_sum(__m256i top, __m256i bottom, __m256i mask, const Weights& w,
                                                           bool blue) {
    const Sides ab = channel_of(top, mask), cd = channel_of(bottom, mask);
    return blue ? truncated_sum(cd.right, w.d, ab.left, w.a, ab.right, w.b, cd.left, w.c)
                : truncated_sum(ab.right, w.b, cd.left, w.c, cd.right, w.d, ab.left, w.a);
}

__attribute__((target("avx2"))) void fill_four_columns(Pixel* out, const Band& band, const Pixel* upper,
                                                       const Pixel* lower, const Sample& y) {
    const __m256d v = _mm256_set1_pd(y.fraction);
    const __m256i blue_bytes = byte_of_pixels(0), green_bytes = byte_of_pixels(1), red_bytes = byte_of_pixels(2);
    const std::int32_t groups = band.whole_groups();
    for (std::int32_t g = 0; g < groups; ++g) {
        const std::int32_t k = 4 * g;
        const __m256d u = _mm256_loadu_pd(band.fractions + k);
        const __m256d rest = _mm256_loadu_pd(band.rests + k);
        const __m256d uv = _mm256_mul_pd(u, v);
        const __m256d wa = _mm256_add_pd(_mm256_sub_pd(rest, v), uv), wb = _mm256_sub_pd(u, uv),
                      wc = _mm256_sub_pd(v, uv), wd = uv;
        const __m256i top = neighbours(upper, band, g), bottom = neighbours(lower, band, g);
        const Weights w{wa, wb, wc, wd};
        const __m128i red = channel_sum(top, bottom, red_bytes, w, false),
                      green = channel_sum(top, bottom, green_bytes, w, false);
        const __m128i blue = channel_sum(top, bottom, blue_bytes, w, true);
        // Each sum lies in (-1, 256), so each truncation is its own low byte.
        const __m128i pixels = _mm_or_si128(_mm_or_si128(blue, _mm_slli_epi32(green, 8)), _mm_slli_epi32(red, 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + band.first + k), pixels);
    }
    fill_columns_from_rows(4 * groups, out, band, upper, lower, y);
}

}  // namespace

RowKernel fill_from_rows_avx2() {
    if (!__builtin_cpu_supports("avx2")) return {nullptr, 0};
    return {fill_four_columns, 4};
}
#else
RowKernel fill_from_rows_avx2() { return {nullptr, 0}; }
#endif

}  // namespace tamrik::detail
