#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bmpio/header_codec.h"
#include "bmpio/bmp_layout.h"
#include "bmpio/byte_order.h"
#include "bmpio/row_packers.h"
#include "image/allocation.h"
#include "tamrik/bmp_image.h"
#include "tamrik/resolution.h"

namespace tamrik {
namespace {

// The stream buffer of large files.
constexpr std::size_t write_buffer_bytes = std::size_t{1} << 20;

std::int32_t stored_resolution(std::int32_t pels_per_meter) {
    return pels_per_meter == 0 ? default_pels_per_meter : pels_per_meter;
}

// Headers, then the colour table or the masks: everything before the rows.
std::size_t encode_prologue(const BmpImage& image, const BmpLayout& layout, std::uint8_t* out) {
    BmpFileHeader file;
    file.bfSize = layout.file_bytes;
    file.bfOffBits = layout.off_bits;
    encode_file_header(file, out);

    BmpInfoHeader info;
    info.biSize = info_header_size;
    info.biWidth = image.width();
    info.biHeight = image.height();
    info.biBitCount = static_cast<std::uint16_t>(image.bit_depth());
    info.biCompression = image.bit_depth() == 16 ? bi_bitfields : bi_rgb;
    info.biSizeImage = layout.image_bytes;
    info.biXPelsPerMeter = stored_resolution(image.x_pels_per_meter());
    info.biYPelsPerMeter = stored_resolution(image.y_pels_per_meter());
    encode_info_header(info, out + file_header_size);

    std::uint8_t* tail = out + headers_size;
    const std::int32_t entries = color_table_entries(image.bit_depth());
    for (std::int32_t n = 0; n < entries; ++n, tail += 4) {
        const Pixel c = image.get_color(n);
        tail[0] = c.blue;
        tail[1] = c.green;
        tail[2] = c.red;
        tail[3] = c.alpha;
    }
    if (image.bit_depth() == 16) {
        put_le32(tail, red_mask_565);
        put_le32(tail + 4, green_mask_565);
        put_le32(tail + 8, blue_mask_565);
    }
    return headers_size + layout.table_bytes;
}

}  // namespace

bool BmpImage::write_file(const char* path) const {
    if (path == nullptr) return false;
    BmpLayout layout{};
    if (!compute_layout(width_, height_, bit_depth_, layout)) return false;
    const std::size_t row_bytes = layout.row_bytes;
    const std::size_t stride = row_bytes + row_slack;
    const std::int32_t tile_rows = rows_per_tile(stride, height_);
    const std::size_t tile_bytes = static_cast<std::size_t>(tile_rows) * stride;
    // The pad bytes are zeroed once here and never written by the packer,
    // so every stored row ends in zeros.
    RawArray<std::uint8_t> rows = allocate_array<std::uint8_t>(tile_bytes);
    if (!rows) return false;
    std::memset(rows.get(), 0, tile_bytes);
    ColorIndexer indexer(*this, static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_));

    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    // Rows of a large file reach the system in large blocks rather than one
    // call each; a small file does well with the stream's own buffer.
    RawArray<char> buffer;
    if (layout.file_bytes > write_buffer_bytes / 4 && (buffer = allocate_array<char>(write_buffer_bytes))) {
        std::setvbuf(file, buffer.get(), _IOFBF, write_buffer_bytes);
    }

    std::uint8_t prologue[headers_size + 4 * 256];
    const std::size_t prologue_bytes = encode_prologue(*this, layout, prologue);
    bool ok = std::fwrite(prologue, 1, prologue_bytes, file) == prologue_bytes;

    // Bottom row first.
    for (std::int32_t top = height_ - 1; top >= 0 && ok;) {
        const std::int32_t first = top / tile_rows * tile_rows;
        const RowTile tile{rows.get(), stride, first, top - first + 1};
        pack_tile(*this, indexer, tile);
        for (std::int32_t k = 0; k < tile.count && ok; ++k) {
            ok = std::fwrite(rows.get() + static_cast<std::size_t>(k) * stride, 1, row_bytes, file) == row_bytes;
        }
        top = first - 1;
    }
    return std::fclose(file) == 0 && ok;
}

}  // namespace tamrik
