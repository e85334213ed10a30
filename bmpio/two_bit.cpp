// 2 bits per pixel, a depth of the Windows platforms: the image cannot hold
// it, so rows are widened to 4 bits with the same indices and the image is
// kept at 4 bits with the file's four colours.

#include "bmpio/decode_parts.h"

namespace tamrik::detail {

void widen_two_bit_tile(const RowTile& tile, std::int32_t width) {
    const std::size_t in_bytes = (static_cast<std::size_t>(width) + 3) / 4;
    for (std::int32_t k = 0; k < tile.count; ++k) {
        std::uint8_t* row = tile.buffer + static_cast<std::size_t>(k) * tile.stride;
        // From the end, so that no byte is overwritten before it is read.
        for (std::size_t j = in_bytes; j-- > 0;) {
            const unsigned b = row[j];
            row[2 * j] = static_cast<std::uint8_t>(((b >> 6) << 4) | ((b >> 4) & 3));
            row[2 * j + 1] = static_cast<std::uint8_t>((((b >> 2) & 3) << 4) | (b & 3));
        }
    }
}

}  // namespace tamrik::detail
