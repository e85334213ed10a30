/*
 * Works out the sizes of a BMP file in 64-bit arithmetic and narrows them to the header's 32-bit
 * fields only once the whole file is known to fit. On failure the caller's layout is left as it
 * was.
 */
#include "format/bmp_layout.h"

#include "image/bit_depths.h"

namespace tamrik::detail {

bool compute_layout(std::int32_t width, std::int32_t height, std::int32_t bit_depth, BmpLayout& layout,
                    std::uint32_t info_bytes) {
    if (width < 1 || height < 1) return false;
    if (!is_valid_bit_depth(bit_depth)) return false;
    const std::uint64_t table = bit_depth == 16
                                    ? bit_field_mask_bytes
                                    : entry_bytes * static_cast<std::uint64_t>(color_table_entries(bit_depth));
    // Width 3 at 24 bits is 72 bits: 9 data bytes in a row of 12.
    const std::uint64_t data = (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bit_depth) + 7) / 8;
    const std::uint64_t row = row_stride(width, bit_depth);
    const std::uint64_t image = row * static_cast<std::uint64_t>(height);
    const std::uint64_t prologue = file_header_size + std::uint64_t{info_bytes} + table;
    const std::uint64_t file = prologue + image;
    // Testing the total is enough, as no other size here exceeds it. At 32 bits the largest width
    // and height give 2^64 - 2^34 + 4 image bytes, so the sums above cannot wrap.
    if (file > 0xFFFFFFFFu) return false;
    layout.row_data_bytes = static_cast<std::uint32_t>(data);
    layout.row_bytes = static_cast<std::uint32_t>(row);
    layout.table_bytes = static_cast<std::uint32_t>(table);
    layout.off_bits = static_cast<std::uint32_t>(prologue);
    layout.image_bytes = static_cast<std::uint32_t>(image);
    layout.file_bytes = static_cast<std::uint32_t>(file);
    return true;
}

}  // namespace tamrik::detail
