#pragma once

#include <cstdint>

#include "image/nearest_color.h"
#include "tamrik/pixel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tamrik::detail {

// Up to four colour-table entries in index order, each as blue, green, red
// and its index in the fourth byte; a shorter list repeats its first entry,
// which never wins a tie after itself.
struct ColorCandidates {
    std::uint32_t colours[4];
};

inline std::uint32_t colour_bits(Pixel p) {
    return static_cast<std::uint32_t>(p.blue) | (static_cast<std::uint32_t>(p.green) << 8) |
           (static_cast<std::uint32_t>(p.red) << 16);
}

// The index of the nearest candidate, the lowest on ties.
inline std::uint8_t nearest_of_four_portable(const ColorCandidates& list, Pixel p) {
    NearestColor nearest;
    for (const std::uint32_t c : list.colours) {
        const Pixel colour{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8),
                           static_cast<std::uint8_t>(c >> 16), 0};
        nearest.offer(color_distance(colour, p), static_cast<std::uint8_t>(c >> 24));
    }
    return nearest.index();
}

#if defined(__SSE2__)
// The four squared distances side by side: colours widened to 16 bits, each
// pair of products summed by one multiply-add (the fourth byte, which holds
// the entry's index, weighted 0). Each distance is then keyed with its
// index below it, so the least key is the nearest entry with the lowest
// index.
inline std::uint8_t nearest_of_four(const ColorCandidates& list, Pixel p) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i colours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(list.colours));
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
inline std::uint8_t nearest_of_four(const ColorCandidates& list, Pixel p) { return nearest_of_four_portable(list, p); }
#endif

}  // namespace tamrik::detail
