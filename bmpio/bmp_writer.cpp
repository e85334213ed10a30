#include <cstdio>
#include <cstring>

#include "bmpio/bmp_headers.h"
#include "bmpio/bmp_layout.h"
#include "bmpio/byte_order.h"
#include "image/allocation.h"
#include "image/bmp_image.h"
#include "image/resolution.h"

namespace tamrik {
namespace {

using RowPacker = bool (BmpImage::*)(std::uint8_t*, std::int32_t, std::int32_t) const;

RowPacker packer_for(std::int32_t bit_depth) {
    switch (bit_depth) {
        case 1: return &BmpImage::pack_row_1;
        case 4: return &BmpImage::pack_row_4;
        case 8: return &BmpImage::pack_row_8;
        case 16: return &BmpImage::pack_row_16;
        case 24: return &BmpImage::pack_row_24;
        default: return &BmpImage::pack_row_32;
    }
}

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
    // The row buffer's pad bytes are zeroed once here and never written by
    // a packer, so every stored row ends in zeros.
    RawArray<std::uint8_t> row = allocate_array<std::uint8_t>(layout.row_bytes);
    if (!row) return false;
    std::memset(row.get(), 0, layout.row_bytes);

    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;

    std::uint8_t prologue[headers_size + 4 * 256];
    const std::size_t prologue_bytes = encode_prologue(*this, layout, prologue);
    bool ok = std::fwrite(prologue, 1, prologue_bytes, file) == prologue_bytes;

    const RowPacker pack = packer_for(bit_depth_);
    const auto size = static_cast<std::int32_t>(layout.row_bytes);
    for (std::int32_t j = height_ - 1; j >= 0 && ok; --j) {
        ok = (this->*pack)(row.get(), size, j) && std::fwrite(row.get(), 1, layout.row_bytes, file) == layout.row_bytes;
    }
    return std::fclose(file) == 0 && ok;
}

}  // namespace tamrik
