/*
 * Converts rows of pixels between 4-byte and 3-byte layouts, and copies 4-byte rows with optional
 * red/blue exchange and forced alpha. The public functions pick a path per call: SSSE3 kernels
 * when they are compiled in and the processor reports support, plain byte loops otherwise. The
 * pack, unpack and shuffle kernels take sixteen pixels per round and hand what is left to the
 * matching byte loop, so both paths give the same bytes. The only state is the processor check,
 * made once and remembered.
 */
#include "image/pixel_rows.h"

#include <cstdint>
#include <cstring>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
// The target attribute and the processor check used below are GCC and Clang features, so other
// compilers get the byte loops alone.
#define TAMRIK_SSSE3_AT_RUN_TIME 1
#include <tmmintrin.h>
#endif

namespace tamrik::detail {
namespace {

// First: the image byte that comes first in a 3-byte pixel.
template <int First>
void pack_bytes(const std::uint8_t* bgra, std::int32_t n, std::uint8_t* out) {
    // First is 0 or 2, and 2 - First is the opposite end. With First = 2, bytes B G R A become R G
    // B; with 0 they stay B G R. A count of zero or less writes nothing.
    for (std::int32_t i = 0; i < n; ++i, bgra += 4, out += 3) {
        out[0] = bgra[First];
        out[1] = bgra[1];
        out[2] = bgra[2 - First];
    }
}

// Inverse of pack_bytes: exchanging the outer bytes undoes itself, so the same First restores the
// order. The lost alpha is replaced by the given one.
template <int First>
void unpack_bytes(const std::uint8_t* in, std::int32_t n, std::uint8_t* bgra, std::uint8_t alpha) {
    for (std::int32_t i = 0; i < n; ++i, bgra += 4, in += 3) {
        bgra[0] = in[First];
        bgra[1] = in[1];
        bgra[2] = in[2 - First];
        bgra[3] = alpha;
    }
}

void shuffle_bytes(const std::uint8_t* in, std::int32_t n, std::uint8_t* out, FourByteCopy how) {
    // The same mirrored indexing as in the templates, but chosen at run time.
    const int first = how.swap_red_blue ? 2 : 0;
    for (std::int32_t i = 0; i < n; ++i, in += 4, out += 4) {
        const std::uint8_t alpha = how.opaque ? 255 : in[3];
        out[0] = in[first];
        out[1] = in[1];
        out[2] = in[2 - first];
        out[3] = alpha;
    }
}

#if defined(TAMRIK_SSSE3_AT_RUN_TIME)
// Sixteen pixels at a time: four vectors of 4-byte pixels, three of 3-byte
// ones. A shuffle index with its high bit set gives a zero byte.
template <int First>
__attribute__((target("ssse3"))) void pack_ssse3(const std::uint8_t* bgra, std::int32_t n, std::uint8_t* out) {
    constexpr char a = First, c = 2 - First;
    // With First = 2 the indices run 2, 1, 0, 6, 5, 4 and so on: twelve colour bytes at the
    // bottom, four zero bytes on top. Those zeros let neighbouring vectors be joined by OR.
    const __m128i drop_alpha =
        _mm_setr_epi8(a, 1, c, 4 + a, 5, 4 + c, 8 + a, 9, 8 + c, 12 + a, 13, 12 + c, -1, -1, -1, -1);
    std::int32_t i = 0;
    for (; i + 16 <= n; i += 16, bgra += 64, out += 48) {
        const __m128i p0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgra)), drop_alpha);
        const __m128i p1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgra + 16)), drop_alpha);
        const __m128i p2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgra + 32)), drop_alpha);
        const __m128i p3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bgra + 48)), drop_alpha);
        // The 48 bytes are joined without gaps: all 12 of p0 with 4 of p1, then 8 of p1 with 8 of
        // p2, then 4 of p2 with 12 of p3.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(p0, _mm_slli_si128(p1, 12)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16),
                         _mm_or_si128(_mm_srli_si128(p1, 4), _mm_slli_si128(p2, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32),
                         _mm_or_si128(_mm_srli_si128(p2, 8), _mm_slli_si128(p3, 4)));
    }
    // The pointers have already advanced, so only the remainder is passed: for n = 20, one round
    // does 16 pixels and this does 4.
    pack_bytes<First>(bgra, n - i, out);
}

template <int First>
__attribute__((target("ssse3"))) void unpack_ssse3(const std::uint8_t* in, std::int32_t n, std::uint8_t* bgra,
                                                   std::uint8_t alpha) {
    constexpr char a = First, c = 2 - First;
    const __m128i add_alpha =
        _mm_setr_epi8(a, 1, c, -1, 3 + a, 4, 3 + c, -1, 6 + a, 7, 6 + c, -1, 9 + a, 10, 9 + c, -1);
    // On little-endian x86 the top byte of each 32-bit lane is the fourth in memory, which the
    // shuffle left zero, so OR puts alpha there.
    const __m128i alphas = _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(alpha) << 24));
    std::int32_t i = 0;
    for (; i + 16 <= n; i += 16, in += 48, bgra += 64) {
        // Exactly 48 bytes are read, never past the sixteen pixels. Four pixels take 12 bytes, so
        // the groups start at bytes 0, 12, 24 and 36; the last three are shifted to the bottom of
        // a vector before the shuffle.
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bgra), _mm_or_si128(_mm_shuffle_epi8(v0, add_alpha), alphas));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bgra + 16),
                         _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(v1, v0, 12), add_alpha), alphas));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bgra + 32),
                         _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(v2, v1, 8), add_alpha), alphas));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bgra + 48),
                         _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(v2, 4), add_alpha), alphas));
    }
    unpack_bytes<First>(in, n - i, bgra, alpha);
}

// Streaming stores write whole cache lines without reading them first: for
// rows of an image larger than the caches, a third less memory traffic.
// They need the output on 16 bytes, which pixels reach after at most three.
template <bool Streaming>
__attribute__((target("ssse3"))) void shuffle_ssse3(const std::uint8_t* in, std::int32_t n, std::uint8_t* out,
                                                    FourByteCopy how) {
    const __m128i order = how.swap_red_blue ? _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15)
                                            : _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    // OR with 255 forces the fourth byte to 255 whatever it held; OR with zero keeps the source
    // alpha.
    const __m128i alpha = how.opaque ? _mm_set1_epi32(static_cast<int>(0xFF000000u)) : _mm_setzero_si128();
    std::int32_t i = 0;
    if constexpr (Streaming) {
        // Pixels until the output reaches a multiple of 16: at remainder 4, (16 - 4) / 4 = 3
        // pixels; at remainder 0, the outer % 16 turns 16 into 0. The output must be on 4 bytes,
        // or no whole number of pixels gets there.
        const auto head = static_cast<std::int32_t>((16 - reinterpret_cast<std::uintptr_t>(out) % 16) % 16 / 4);
        // A row shorter than the head is finished here, leaving nothing for the later loops.
        i = head < n ? head : n;
        shuffle_bytes(in, i, out, how);
        in += std::size_t{4} * static_cast<std::size_t>(i);
        out += std::size_t{4} * static_cast<std::size_t>(i);
    }
    [[maybe_unused]] const std::int32_t start = i;
    for (; i + 16 <= n; i += 16, in += 64, out += 64) {
        for (int q = 0; q < 4; ++q) {
            const __m128i v = _mm_or_si128(
                _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + std::size_t{16} * q)), order),
                alpha);
            if constexpr (Streaming) {
                // This store faults on an address off 16 bytes. The head aligned the output and
                // each step adds 16, so alignment holds; the input may lie anywhere, hence the
                // unaligned load.
                _mm_stream_si128(reinterpret_cast<__m128i*>(out + std::size_t{16} * q), v);
            } else {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + std::size_t{16} * q), v);
            }
        }
    }
    if constexpr (Streaming) {
        // Streaming stores are weakly ordered. The fence makes them visible before later stores,
        // such as one telling another thread that the row is done; it is skipped when no vector
        // round ran.
        if (i > start) _mm_sfence();
    }
    shuffle_bytes(in, n - i, out, how);
}
#endif

}  // namespace

bool has_byte_shuffle() {
#if defined(TAMRIK_SSSE3_AT_RUN_TIME)
    // Initialised on the first call, safely even with several threads. The SSSE3 kernels may run
    // only after this returned true, since a processor without them would stop on an illegal
    // instruction.
    static const bool supported = __builtin_cpu_supports("ssse3");
    return supported;
#else
    return false;
#endif
}

void pack_three_bytes_portable(const std::uint8_t* bgra, std::int32_t n, std::uint8_t* out, bool swap_red_blue) {
    // Choosing the template once per row keeps the decision out of the pixel loop.
    if (swap_red_blue)
        pack_bytes<2>(bgra, n, out);
    else
        pack_bytes<0>(bgra, n, out);
}

void unpack_three_bytes_portable(const std::uint8_t* in, std::int32_t n, std::uint8_t* bgra, bool swap_red_blue,
                                 std::uint8_t alpha) {
    if (swap_red_blue)
        unpack_bytes<2>(in, n, bgra, alpha);
    else
        unpack_bytes<0>(in, n, bgra, alpha);
}

void copy_four_bytes_portable(const std::uint8_t* in, std::int32_t n, std::uint8_t* out, FourByteCopy how) {
    // With no byte to change, the row is one block copy. The n > 0 test matters because a negative
    // count would convert to an enormous size.
    if (how.swap_red_blue || how.opaque)
        shuffle_bytes(in, n, out, how);
    else if (n > 0)
        std::memcpy(out, in, 4 * static_cast<std::size_t>(n));
}

void copy_four_bytes(const std::uint8_t* in, std::int32_t n, std::uint8_t* out, FourByteCopy how) {
#if defined(TAMRIK_SSSE3_AT_RUN_TIME)
    // Output between pixels (not on 4 bytes) never reaches 16.
    if ((how.swap_red_blue || how.opaque || how.streaming) && has_byte_shuffle()) {
        if (how.streaming && reinterpret_cast<std::uintptr_t>(out) % 4 == 0)
            return shuffle_ssse3<true>(in, n, out, how);
        // A streaming request with misaligned output lands here if bytes change; a pure copy falls
        // through to memcpy instead.
        if (how.swap_red_blue || how.opaque) return shuffle_ssse3<false>(in, n, out, how);
    }
#endif
    copy_four_bytes_portable(in, n, out, how);
}

void pack_three_bytes(const std::uint8_t* bgra, std::int32_t n, std::uint8_t* out, bool swap_red_blue) {
#if defined(TAMRIK_SSSE3_AT_RUN_TIME)
    if (has_byte_shuffle()) return swap_red_blue ? pack_ssse3<2>(bgra, n, out) : pack_ssse3<0>(bgra, n, out);
#endif
    pack_three_bytes_portable(bgra, n, out, swap_red_blue);
}

void unpack_three_bytes(const std::uint8_t* in, std::int32_t n, std::uint8_t* bgra, bool swap_red_blue,
                        std::uint8_t alpha) {
#if defined(TAMRIK_SSSE3_AT_RUN_TIME)
    if (has_byte_shuffle())
        return swap_red_blue ? unpack_ssse3<2>(in, n, bgra, alpha) : unpack_ssse3<0>(in, n, bgra, alpha);
#endif
    unpack_three_bytes_portable(in, n, bgra, swap_red_blue, alpha);
}

}  // namespace tamrik::detail
