// Hand-made BMP files for the readers' tests.

#include "bmp_fixture.h"

#include <utility>

namespace tamrik_test {

// Writes the fields as they stand, with no check between them, so a test can make headers that
// contradict each other or the payload.
Bytes BmpFixture::bytes() const {
    Bytes out;
    put16(out, type);
    put32(out, file_size);
    put32(out, 0);
    put32(out, off_bits);
    put32(out, info_size);
    // The cast keeps the bits of a negative value: -2 is written as 0xFFFFFFFE.
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height));
    put16(out, planes);
    put16(out, bit_count);
    put32(out, compression);
    put32(out, size_image);
    put32(out, static_cast<std::uint32_t>(x_pels));
    put32(out, static_cast<std::uint32_t>(y_pels));
    put32(out, colors_used);
    put32(out, colors_important);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes build(const FileFields& s) {
    BmpFixture f;
    f.info_size = s.info_size;
    f.width = s.width;
    f.height = s.height;
    f.bit_count = s.bits;
    f.compression = s.compression;
    f.size_image = static_cast<std::uint32_t>(s.data.size());
    f.x_pels = f.y_pels = 2835;
    f.colors_used = s.colors_used;
    // The rest of a longer info header, zero; then the masks and the table.
    f.payload.assign(s.info_size - 40, 0);
    for (const std::uint32_t m : s.masks) put32(f.payload, m);
    for (const std::uint32_t e : s.table) put32(f.payload, e);
    // Taken before the pixel data joins the payload, so it counts only what precedes them: a
    // 40-byte header with three table entries gives 54 + 12 = 66. With 4 bytes of data, file_size
    // is then 70.
    f.off_bits = 54 + static_cast<std::uint32_t>(f.payload.size());
    f.file_size = f.off_bits + static_cast<std::uint32_t>(s.data.size());
    f.payload.insert(f.payload.end(), s.data.begin(), s.data.end());
    return f.bytes();
}

FileFields rle8(std::int32_t width, std::int32_t height, Bytes data) {
    FileFields s;
    s.width = width;
    s.height = height;
    s.bits = 8;
    s.compression = 1;
    // The table holds three entries, not 256, so indices from 3 up in data lie beyond it.
    s.colors_used = 3;
    s.table = {0x102030, 0xFF0000, 0x00FF00};
    s.data = std::move(data);
    return s;
}

}  // namespace tamrik_test
