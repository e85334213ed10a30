#include "utils/pixel_transpose.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tamrik::detail {
namespace {

template <bool Swap>
void transpose_bytes(const std::uint8_t* source, std::size_t source_stride, std::uint8_t* destination,
                     std::size_t destination_stride, std::int32_t lines, std::int32_t length) {
    constexpr int first = Swap ? 2 : 0;
    for (std::int32_t k = 0; k < lines; ++k) {
        const std::uint8_t* in = source + static_cast<std::size_t>(k) * source_stride;
        std::uint8_t* out = destination + 4 * static_cast<std::size_t>(k);
        for (std::int32_t m = 0; m < length; ++m, in += 4, out += destination_stride) {
            out[0] = in[first];
            out[1] = in[1];
            out[2] = in[2 - first];
            out[3] = in[3];
        }
    }
}

#if defined(__SSE2__)
// Bytes 0 and 2 of every 32-bit lane exchanged.
inline __m128i swap_red_blue(__m128i v) {
    const __m128i green_alpha = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
    const __m128i low = _mm_set1_epi32(0xFF);
    return _mm_or_si128(_mm_and_si128(v, green_alpha),
                        _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low),
                                     _mm_slli_epi32(_mm_and_si128(v, low), 16)));
}

template <bool Swap>
void transpose_sse2(const std::uint8_t* source, std::size_t source_stride, std::uint8_t* destination,
                    std::size_t destination_stride, std::int32_t lines, std::int32_t length) {
    const std::int32_t full_lines = lines & ~3, full_length = length & ~3;
    for (std::int32_t k = 0; k < full_lines; k += 4) {
        const std::uint8_t* in = source + static_cast<std::size_t>(k) * source_stride;
        std::uint8_t* out = destination + 4 * static_cast<std::size_t>(k);
        for (std::int32_t m = 0; m < full_length; m += 4, in += 16, out += 4 * destination_stride) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + source_stride));
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * source_stride));
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * source_stride));
            const __m128i ab_low = _mm_unpacklo_epi32(a, b), cd_low = _mm_unpacklo_epi32(c, d);
            const __m128i ab_high = _mm_unpackhi_epi32(a, b), cd_high = _mm_unpackhi_epi32(c, d);
            __m128i rows[4] = {_mm_unpacklo_epi64(ab_low, cd_low), _mm_unpackhi_epi64(ab_low, cd_low),
                               _mm_unpacklo_epi64(ab_high, cd_high), _mm_unpackhi_epi64(ab_high, cd_high)};
            for (int r = 0; r < 4; ++r) {
                if (Swap) rows[r] = swap_red_blue(rows[r]);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<std::size_t>(r) * destination_stride),
                                 rows[r]);
            }
        }
        if (full_length < length)
            transpose_bytes<Swap>(source + static_cast<std::size_t>(k) * source_stride + 4 * static_cast<std::size_t>(full_length),
                                  source_stride, destination + static_cast<std::size_t>(full_length) * destination_stride + 4 * static_cast<std::size_t>(k),
                                  destination_stride, 4, length - full_length);
    }
    if (full_lines < lines)
        transpose_bytes<Swap>(source + static_cast<std::size_t>(full_lines) * source_stride, source_stride,
                              destination + 4 * static_cast<std::size_t>(full_lines), destination_stride,
                              lines - full_lines, length);
}
#endif

}  // namespace

void transpose_pixels_portable(const std::uint8_t* source, std::size_t source_stride, std::uint8_t* destination,
                               std::size_t destination_stride, std::int32_t lines, std::int32_t length,
                               bool swap_red_blue) {
    if (swap_red_blue)
        transpose_bytes<true>(source, source_stride, destination, destination_stride, lines, length);
    else
        transpose_bytes<false>(source, source_stride, destination, destination_stride, lines, length);
}

void transpose_pixels(const std::uint8_t* source, std::size_t source_stride, std::uint8_t* destination,
                      std::size_t destination_stride, std::int32_t lines, std::int32_t length, bool swap_red_blue) {
#if defined(__SSE2__)
    if (swap_red_blue)
        transpose_sse2<true>(source, source_stride, destination, destination_stride, lines, length);
    else
        transpose_sse2<false>(source, source_stride, destination, destination_stride, lines, length);
#else
    transpose_pixels_portable(source, source_stride, destination, destination_stride, lines, length, swap_red_blue);
#endif
}

}  // namespace tamrik::detail
