/*
 * Transposes blocks of 4-byte pixels, optionally exchanging bytes 0 and 2 of each pixel. Both
 * entry points turn the run-time swap flag into a template argument, then walk the block in tiles
 * of at most 16 x 16. With SSE2, full tiles go through vector registers and the partial ones at
 * the edges through the byte loop; without it, the byte loop does them all. No state is kept
 * between calls, and a block with zero lines or zero length writes nothing.
 */
#include "utils/pixel_transpose.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tamrik::detail {
namespace {

// Reads along a source line and steps down the destination by one stride per element, so line k
// fills the 4-byte column k of the destination.
template <bool Swap>
void transpose_bytes(const std::uint8_t* source, std::size_t source_stride, std::uint8_t* destination,
                     std::size_t destination_stride, std::int32_t lines, std::int32_t length) {
    // With Swap, first is 2, so out[0] takes in[2] and out[2] takes in[0]; without it, first is 0
    // and the bytes keep their places.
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

// Tiles of 16 x 16, so that each source line's 64 bytes are read together
// and each destination line's 64 bytes written together: lines a power of
// two apart share their cache sets, and a line visited again later in a
// larger block would be evicted in between. visit(in, out, n, l) takes a
// tile of n source lines of l elements.
constexpr std::int32_t tile = 16;

// Edge tiles are cut to what remains: 20 lines of 40 elements give tiles of 16 and 4 lines by 16,
// 16 and 8 elements, six in all, two of them full.
template <class Visit>
void for_each_tile(const std::uint8_t* source, std::size_t source_stride, std::uint8_t* destination,
                   std::size_t destination_stride, std::int32_t lines, std::int32_t length, Visit visit) {
    for (std::int32_t k = 0; k < lines; k += tile) {
        const std::int32_t n = lines - k < tile ? lines - k : tile;
        for (std::int32_t m = 0; m < length; m += tile) {
            // The tile's line and element offsets trade roles between the two sides. Widening to
            // size_t before multiplying keeps large offsets out of 32-bit arithmetic.
            visit(source + static_cast<std::size_t>(k) * source_stride + 4 * static_cast<std::size_t>(m),
                  destination + static_cast<std::size_t>(m) * destination_stride + 4 * static_cast<std::size_t>(k), n,
                  length - m < tile ? length - m : tile);
        }
    }
}

template <bool Swap>
void transpose_tiles(const std::uint8_t* source, std::size_t source_stride, std::uint8_t* destination,
                     std::size_t destination_stride, std::int32_t lines, std::int32_t length) {
    for_each_tile(source, source_stride, destination, destination_stride, lines, length,
                  [&](const std::uint8_t* in, std::uint8_t* out, std::int32_t n, std::int32_t l) {
                      transpose_bytes<Swap>(in, source_stride, out, destination_stride, n, l);
                  });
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

// Transposes 4 x 4 pixels in place. The 32-bit unpacks pair a with b and c with d, so ab_low is a0
// b0 a1 b1; the 64-bit unpacks then join the pairs, so a ends as a0 b0 c0 d0 and b as a1 b1 c1 d1.
// All four intermediates must be taken before a is overwritten.
inline void transpose4(__m128i& a, __m128i& b, __m128i& c, __m128i& d) {
    const __m128i ab_low = _mm_unpacklo_epi32(a, b), cd_low = _mm_unpacklo_epi32(c, d);
    const __m128i ab_high = _mm_unpackhi_epi32(a, b), cd_high = _mm_unpackhi_epi32(c, d);
    a = _mm_unpacklo_epi64(ab_low, cd_low);
    b = _mm_unpackhi_epi64(ab_low, cd_low);
    c = _mm_unpacklo_epi64(ab_high, cd_high);
    d = _mm_unpackhi_epi64(ab_high, cd_high);
}

// A whole tile: the source lines are first copied into a compact tile, then
// each destination line is written at once.
template <bool Swap>
void transpose_tile(const std::uint8_t* source, std::size_t source_stride, std::uint8_t* destination,
                    std::size_t destination_stride) {
    __m128i compact[tile][tile / 4];
    for (int k = 0; k < tile; ++k)
        for (int q = 0; q < tile / 4; ++q)
            compact[k][q] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + static_cast<std::size_t>(k) * source_stride + 16 * q));
    for (int q = 0; q < tile / 4; ++q) {
        __m128i rows[4][tile / 4];
        for (int g = 0; g < tile / 4; ++g) {
            __m128i a = compact[4 * g][q], b = compact[4 * g + 1][q], c = compact[4 * g + 2][q], d = compact[4 * g + 3][q];
            transpose4(a, b, c, d);
            rows[0][g] = a;
            rows[1][g] = b;
            rows[2][g] = c;
            rows[3][g] = d;
        }
        for (int r = 0; r < 4; ++r) {
            std::uint8_t* out = destination + static_cast<std::size_t>(4 * q + r) * destination_stride;
            for (int g = 0; g < tile / 4; ++g) {
                __m128i v = rows[r][g];
                if constexpr (Swap) v = swap_red_blue(v);
                // The unaligned store is needed because neither the destination nor its stride has
                // to be a multiple of 16.
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * g), v);
            }
        }
    }
}

template <bool Swap>
void transpose_sse2(const std::uint8_t* source, std::size_t source_stride, std::uint8_t* destination,
                    std::size_t destination_stride, std::int32_t lines, std::int32_t length) {
    for_each_tile(source, source_stride, destination, destination_stride, lines, length,
                  [&](const std::uint8_t* in, std::uint8_t* out, std::int32_t n, std::int32_t l) {
                      // transpose_tile has its size fixed at 16 x 16, so on a smaller tile it
                      // would read and write beyond the block.
                      if (n == tile && l == tile)
                          transpose_tile<Swap>(in, source_stride, out, destination_stride);
                      else
                          transpose_bytes<Swap>(in, source_stride, out, destination_stride, n, l);
                  });
}
#endif

}  // namespace

void transpose_pixels_portable(const std::uint8_t* source, std::size_t source_stride, std::uint8_t* destination,
                               std::size_t destination_stride, std::int32_t lines, std::int32_t length,
                               bool swap_red_blue) {
    // Choosing the template here, once per call, keeps the test of the flag out of the pixel
    // loops.
    if (swap_red_blue)
        transpose_tiles<true>(source, source_stride, destination, destination_stride, lines, length);
    else
        transpose_tiles<false>(source, source_stride, destination, destination_stride, lines, length);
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
