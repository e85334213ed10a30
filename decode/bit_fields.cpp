// 16- and 32-bit pixels through bit-field masks: each channel is masked,
// shifted down and scaled to 0..255 as v x 255 / max truncated, as Pillow
// does, also for masks wider than 8 bits.

#include <cstring>

#include "decode/full_decoder_parts.h"
#include "decode/refusals.h"
#include "format/byte_order.h"

namespace tamrik::detail {
namespace {

// Channels up to this largest value are scaled through a table.
constexpr std::uint64_t table_max = 4095;

unsigned trailing_zeros(std::uint32_t mask) {
    unsigned n = 0;
    for (; (mask & 1u) == 0; mask >>= 1) ++n;
    return n;
}

// table[v] = v x 255 / max truncated for v = 0 .. max, the quotient and
// remainder carried from one entry to the next instead of a division each.
void fill_scale_table(std::uint8_t* table, std::uint64_t max) {
    std::uint64_t quotient = 0, remainder = 0;
    for (std::uint64_t v = 0; v <= max; ++v) {
        table[v] = static_cast<std::uint8_t>(quotient);
        remainder += 255;
        while (remainder >= max) {
            remainder -= max;
            ++quotient;
        }
    }
}

struct Channel {
    std::uint32_t mask;
    std::uint32_t shift;
    std::uint64_t max;
    const std::uint8_t* table;  // null: computed
    std::uint8_t value(std::uint32_t word) const {
        const std::uint32_t v = (word & mask) >> shift;
        return table != nullptr ? table[v] : static_cast<std::uint8_t>(std::uint64_t{v} * 255 / max);
    }
};

}  // namespace

Status bit_fields_format(const ParsedHeader& h, BitFieldsFormat& format, ReadInfo& info) {
    std::uint32_t masks[4] = {red_mask_555, green_mask_555, blue_mask_555, 0};
    if (h.depth() == 32) {
        masks[0] = red_mask_8888;
        masks[1] = green_mask_8888;
        masks[2] = blue_mask_8888;
    }
    if (has_bit_fields(h.compression())) std::memcpy(masks, h.masks, sizeof masks);
    const std::uint64_t depth_mask = h.depth() == 32 ? 0xFFFFFFFFu : 0xFFFFu;
    for (int c = 0; c < 4; ++c) {
        const std::uint32_t m = masks[c];
        format.mask[c] = m;
        format.shift[c] = m != 0 ? trailing_zeros(m) : 0;
        format.max[c] = m >> format.shift[c];
        if ((m & ~depth_mask) != 0) return refuse_for(info, refusal::mask_too_wide);
        if ((format.max[c] & (format.max[c] + 1)) != 0) return refuse_for(info, refusal::mask_not_contiguous);
    }
    format.alpha = masks[3] != 0;
    return Status::ok;
}

void unpack_bit_fields_tile(BmpImage& image, const BitFieldsFormat& format, std::uint32_t depth, const RowTile& tile) {
    // A channel without a mask reads as 0, and alpha without one as 255:
    // a table of one entry, reached with a zero mask.
    static const std::uint8_t zero = 0, opaque = 255;
    std::uint8_t tables[4][table_max + 1];
    Channel channels[4];
    bool all_tables = true;
    for (int c = 0; c < 4; ++c) {
        channels[c] = Channel{format.mask[c], format.shift[c], format.max[c], nullptr};
        if (format.max[c] == 0) {
            channels[c].table = c == 3 && !format.alpha ? &opaque : &zero;
        } else if (format.max[c] <= table_max) {
            fill_scale_table(tables[c], format.max[c]);
            channels[c].table = tables[c];
        } else {
            all_tables = false;
        }
    }
    const std::size_t bytes = depth / 8;
    const std::size_t width = static_cast<std::size_t>(image.width());
    const auto unpack = [&](auto pixel) {
        for_each_tile_row(image, tile, [&](Pixel* pixels, std::int32_t, const std::uint8_t* in) {
            if (bytes == 4) {
                for (std::size_t i = 0; i < width; ++i, in += 4) pixels[i] = pixel(get_le32(in));
            } else {
                for (std::size_t i = 0; i < width; ++i, in += 2) pixels[i] = pixel(get_le16(in));
            }
        });
    };
    if (all_tables) {
        const auto looked_up = [&channels](int c, std::uint32_t w) {
            return channels[c].table[(w & channels[c].mask) >> channels[c].shift];
        };
        return unpack([&](std::uint32_t w) {
            return Pixel{looked_up(2, w), looked_up(1, w), looked_up(0, w), looked_up(3, w)};
        });
    }
    unpack([&](std::uint32_t w) {
        return Pixel{channels[2].value(w), channels[1].value(w), channels[0].value(w), channels[3].value(w)};
    });
}

}  // namespace tamrik::detail
