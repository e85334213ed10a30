// 16- and 32-bit pixels through bit-field masks: each channel is masked,
// shifted down and scaled to 0..255 as v x 255 / max truncated, as Pillow
// does, also for masks wider than 8 bits.

#include <cstring>

#include "bmpio/bmp_layout.h"
#include "bmpio/byte_order.h"
#include "bmpio/decode_parts.h"

namespace tamrik::detail {
namespace {

// Channels up to this largest value are scaled through a table.
constexpr std::uint64_t table_max = 4095;

// The mask must not be zero, or the loop would never end. 0x7C00 gives 10.
unsigned trailing_zeros(std::uint32_t mask) {
    unsigned n = 0;
    for (; (mask & 1u) == 0; mask >>= 1) ++n;
    return n;
}

struct Channel {
    std::uint32_t mask;
    std::uint32_t shift;
    std::uint64_t max;
    const std::uint8_t* table;  // null: computed
    std::uint8_t value(std::uint32_t word) const {
        // A channel without a mask has max 0 and must return before the division below.
        if (max == 0) return 0;
        const std::uint32_t v = (word & mask) >> shift;
        // The product needs 64 bits, since v may fill all 32. For a five-bit channel, v = 16 gives
        // 4080 / 31 = 131, with the fraction dropped.
        return table != nullptr ? table[v] : static_cast<std::uint8_t>(std::uint64_t{v} * 255 / max);
    }
};

}  // namespace

bool bit_fields_format(const ParsedHeader& h, BitFieldsFormat& format, const char*& why) {
    std::uint32_t masks[4] = {red_mask_555, green_mask_555, blue_mask_555, 0};
    if (h.depth() == 32) {
        masks[0] = 0x00FF0000;
        masks[1] = 0x0000FF00;
        masks[2] = 0x000000FF;
    }
    // All four defaults are replaced together, so a zero mask in the header leaves that channel
    // absent.
    if (has_bit_fields(h.compression())) std::memcpy(masks, h.masks, sizeof masks);
    const std::uint64_t depth_mask = h.depth() == 32 ? 0xFFFFFFFFu : 0xFFFFu;
    for (int c = 0; c < 4; ++c) {
        const std::uint32_t m = masks[c];
        format.mask[c] = m;
        format.shift[c] = m != 0 ? trailing_zeros(m) : 0;
        // A zero mask gives max 0, which also passes the contiguity test below.
        format.max[c] = m >> format.shift[c];
        if ((m & ~depth_mask) != 0) {
            why = "bit-field mask wider than the pixel";
            return false;
        }
        // A solid run of ones plus one shares no bit with itself: 31 & 32 is 0. A mask with a
        // hole, such as 5, gives 5 & 6 = 4 and is refused.
        if ((format.max[c] & (format.max[c] + 1)) != 0) {
            why = "bit-field mask not contiguous";
            return false;
        }
    }
    format.alpha = masks[3] != 0;
    return true;
}

void unpack_bit_fields_tile(BmpImage& image, const BitFieldsFormat& format, std::uint32_t depth,
                            const RowTile& tile) {
    // The channels point into these tables, so both must live until the last pixel is unpacked.
    // Indexes stay in range because a contiguous mask shifts down to at most max.
    std::uint8_t tables[4][table_max + 1];
    Channel channels[4];
    for (int c = 0; c < 4; ++c) {
        channels[c] = Channel{format.mask[c], format.shift[c], format.max[c], nullptr};
        if (format.max[c] > 0 && format.max[c] <= table_max) {
            for (std::uint64_t v = 0; v <= format.max[c]; ++v) {
                tables[c][v] = static_cast<std::uint8_t>(v * 255 / format.max[c]);
            }
            channels[c].table = tables[c];
        }
    }
    const bool alpha = format.alpha;
    const auto pixel = [&](std::uint32_t word) {
        // Masks are held red first while a Pixel starts with blue, hence the reversed indexes.
        // Without an alpha mask the pixel is opaque.
        return Pixel{channels[2].value(word), channels[1].value(word), channels[0].value(word),
                     alpha ? channels[3].value(word) : std::uint8_t{255}};
    };
    const std::size_t bytes = depth / 8;
    for_each_column_group(image, tile, bytes * tile_group,
                          [&](Pixel* const* columns, std::int32_t, std::int32_t n, std::int32_t k, const std::uint8_t* in) {
                              for (std::int32_t g = 0; g < n; ++g) {
                                  const std::uint8_t* p = in + bytes * static_cast<std::size_t>(g);
                                  // Each column has its own pointer, so g picks the column and k
                                  // the place within it.
                                  columns[g][k] = pixel(bytes == 4 ? get_le32(p) : get_le16(p));
                              }
                          });
}

}  // namespace tamrik::detail
