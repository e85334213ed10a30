// Packing of image rows into the data bytes of stored BMP rows, a tile at a
// time, each image row straight into its own buffer.

#include "encode/row_packers.h"

#include <algorithm>
#include <cstring>

#include "format/byte_order.h"
#include "image/pixel_rows.h"
#include "tamrik/bmp_lowlevel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tamrik::detail {
namespace {

void pack_direct(std::int32_t depth, const Pixel* pixels, std::int32_t width, std::uint8_t* out) {
    const std::size_t n = static_cast<std::size_t>(width);
    switch (depth) {
        // The image's pixels are blue, green, red, alpha: a 32-bit row as it
        // is stored.
        case 32: std::memcpy(out, pixels, 4 * n); return;
        case 24: return pack_three_bytes(reinterpret_cast<const std::uint8_t*>(pixels), width, out, false);
        default:
            // 5-6-5: the low 3 bits of red and blue and the low 2 of green are
            // dropped.
            for (std::size_t i = 0; i < n; ++i, out += 2) {
                const Pixel p = pixels[i];
                put_le16(out, static_cast<std::uint16_t>(((p.red >> 3) << 11) | ((p.green >> 2) << 5) | (p.blue >> 3)));
            }
    }
}

// count indices (zeros after them up to a whole byte) into bytes, 8 / Bits
// to a byte, the first in the most significant bits.
template <int Bits>
void pack_bits(const std::uint8_t* indices, std::size_t count, std::uint8_t* bytes) {
    constexpr std::size_t per_byte = 8 / Bits;
    std::size_t k = 0;
#if defined(__SSE2__)
    // Sixteen indices a step. In each 16-bit lane a pair of them (the first
    // low): for 4 bits, the first shifted up beside the second, narrowed to
    // a byte; for 1 bit, each run of eight reversed and its bits, moved to
    // the top of their bytes, gathered by a byte mask.
    for (; k + 16 <= count; k += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indices + k));
        if constexpr (Bits == 4) {
            const __m128i pairs =
                _mm_or_si128(_mm_and_si128(_mm_slli_epi16(v, 4), _mm_set1_epi16(0xF0)), _mm_srli_epi16(v, 8));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(bytes + k / 2), _mm_packus_epi16(pairs, pairs));
        } else {
            v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(0, 1, 2, 3)), _MM_SHUFFLE(0, 1, 2, 3));
            v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
            const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(v, 7)));
            bytes[k / 8] = static_cast<std::uint8_t>(bits);
            bytes[k / 8 + 1] = static_cast<std::uint8_t>(bits >> 8);
        }
    }
#endif
    for (; k < count; k += per_byte) {
        unsigned byte = 0;
        for (std::size_t g = 0; g < per_byte; ++g) byte = (byte << Bits) | indices[k + g];
        bytes[k / per_byte] = static_cast<std::uint8_t>(byte);
    }
}

// Colour-table indices, 8 / Bits to a byte, the first pixel of a byte in its
// most significant bits; bits past the row's last pixel are 0. The indices
// are found a run of pixels at a time.
template <int Bits>
void pack_indices(const Pixel* pixels, std::int32_t width, std::uint8_t* out, ColorIndexer& indexer) {
    constexpr std::size_t per_byte = 8 / Bits;
    const auto n = static_cast<std::size_t>(width);
    if constexpr (Bits == 8) {
        indexer.index_run(pixels, n, out);
    } else {
        constexpr std::size_t run = 512;
        std::uint8_t indices[run];
        for (std::size_t start = 0; start < n; start += run) {
            const std::size_t count = std::min(run, n - start);
            indexer.index_run(pixels + start, count, indices);
            // Zeros past the last pixel fill its byte.
            for (std::size_t k = count; k % per_byte != 0; ++k) indices[k] = 0;
            pack_bits<Bits>(indices, count, out + start / per_byte);
        }
    }
}

void pack(const BmpImage& image, std::int32_t depth, ColorIndexer& indexer, const RowTile& tile) {
    const std::int32_t width = image.width();
    for_each_tile_row(image, tile, [&](const Pixel* pixels, std::int32_t, std::uint8_t* out) {
        switch (depth) {
            case 1: return pack_indices<1>(pixels, width, out, indexer);
            case 4: return pack_indices<4>(pixels, width, out, indexer);
            case 8: return pack_indices<8>(pixels, width, out, indexer);
            default: return pack_direct(depth, pixels, width, out);
        }
    });
}

// One row through the tile packer, for the single-row operations. The room
// test is made in 64 bits, so that no product of a wide row can overflow.
bool pack_one_row(const BmpImage& image, std::int32_t depth, std::uint8_t* buffer, std::int32_t size,
                  std::int32_t row) {
    const std::int64_t bits = static_cast<std::int64_t>(image.width()) * depth;
    if (static_cast<std::int64_t>(size) * 8 < bits) return false;
    const RowTile tile{buffer, 0, std::clamp(row, std::int32_t{0}, image.height() - 1), 1};
    ColorIndexer indexer(image, static_cast<std::uint64_t>(image.width()));
    pack(image, depth, indexer, tile);
    return true;
}

}  // namespace

void pack_tile(const BmpImage& image, ColorIndexer& indexer, const RowTile& tile) {
    pack(image, image.bit_depth(), indexer, tile);
}

}  // namespace tamrik::detail

namespace tamrik {

bool pack_row_32(const BmpImage& image, std::uint8_t* buffer, std::int32_t size, std::int32_t row) {
    return detail::pack_one_row(image, 32, buffer, size, row);
}
bool pack_row_24(const BmpImage& image, std::uint8_t* buffer, std::int32_t size, std::int32_t row) {
    return detail::pack_one_row(image, 24, buffer, size, row);
}
bool pack_row_16(const BmpImage& image, std::uint8_t* buffer, std::int32_t size, std::int32_t row) {
    return detail::pack_one_row(image, 16, buffer, size, row);
}
bool pack_row_8(const BmpImage& image, std::uint8_t* buffer, std::int32_t size, std::int32_t row) {
    return detail::pack_one_row(image, 8, buffer, size, row);
}
bool pack_row_4(const BmpImage& image, std::uint8_t* buffer, std::int32_t size, std::int32_t row) {
    return detail::pack_one_row(image, 4, buffer, size, row);
}
bool pack_row_1(const BmpImage& image, std::uint8_t* buffer, std::int32_t size, std::int32_t row) {
    return detail::pack_one_row(image, 1, buffer, size, row);
}

}  // namespace tamrik
