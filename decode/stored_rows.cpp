#include <algorithm>

#include "decode/full_decoder_parts.h"

namespace tamrik::detail {

bool StoredRows::allocate(std::uint64_t slot_bytes, std::int32_t height, bool top_down) {
    // Rows are handed on with 32-bit lengths, so a longer row counts as
    // memory that cannot be had.
    if (slot_bytes == 0 || slot_bytes > 0x7FFFFFFF) return false;
    stride_ = static_cast<std::size_t>(slot_bytes) + row_slack;
    rows_ = rows_per_tile(stride_, height);
    height_ = height;
    top_down_ = top_down;
    bytes_ = allocate_array<std::uint8_t>(static_cast<std::size_t>(rows_) * stride_);
    return bytes_ != nullptr;
}

// The unpackers want the tile's bottom image row in the first slot.
std::uint8_t* StoredRows::slot_in(std::uint8_t* base, std::int32_t start, std::int32_t count, std::int32_t f) const {
    const std::int32_t k = top_down_ ? start + count - 1 - f : f - start;
    return base + static_cast<std::size_t>(k) * stride_;
}

RowTile StoredRows::tile_in(std::uint8_t* base, std::int32_t start, std::int32_t count, std::int32_t done) const {
    if (top_down_) return RowTile{slot_in(base, start, count, start + done - 1), stride_, start, done};
    return RowTile{slot_in(base, start, count, start), stride_, height_ - start - done, done};
}

void fill_unread_rows(BmpImage& image, bool top_down, std::int32_t first, Pixel pixel) {
    const std::int32_t count = image.height() - first;
    if (count <= 0) return;
    const std::int32_t top = top_down ? first : 0;
    std::fill_n(image.row(top), static_cast<std::size_t>(count) * static_cast<std::size_t>(image.width()), pixel);
}

// 2 bits per pixel, a depth of the Windows platforms: the image cannot hold
// it, so rows are widened to 4 bits with the same indices and the image is
// kept at 4 bits with the file's four colours.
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
