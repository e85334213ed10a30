// Packing of one image row into the data bytes of a stored BMP row. Each
// packer writes every data byte whole and never touches the pad bytes.

#include <cstdint>

#include "bmpio/byte_order.h"
#include "image/bmp_image.h"

namespace tamrik {
namespace {

// Room tests in 64 bits, so that no product of a wide row can overflow.
bool room_for_bytes(std::int32_t size, std::int64_t bytes_per_pixel, std::int32_t width) {
    return size >= bytes_per_pixel * width;
}
bool room_for_packed(std::int32_t size, std::int64_t pixels_per_byte, std::int32_t width) {
    return pixels_per_byte * size >= width;
}

// Sub-byte rows: pixel i goes to byte i / per_byte, the first pixel of a
// byte in its most significant bits; bits past the row's last pixel are 0.
template <int Bits>
bool pack_indices(const BmpImage& image, std::uint8_t* buffer, std::int32_t size, std::int32_t row) {
    constexpr std::int32_t per_byte = 8 / Bits;
    const std::int32_t width = image.width();
    if (!room_for_packed(size, per_byte, width)) return false;
    unsigned byte = 0;
    for (std::int32_t i = 0; i < width; ++i) {
        const std::int32_t slot = i % per_byte;
        byte |= static_cast<unsigned>(image.closest_color_index(image.at(i, row))) << (8 - Bits * (slot + 1));
        if (slot == per_byte - 1 || i == width - 1) {
            buffer[i / per_byte] = static_cast<std::uint8_t>(byte);
            byte = 0;
        }
    }
    return true;
}

}  // namespace

bool BmpImage::pack_row_32(std::uint8_t* buffer, std::int32_t size, std::int32_t row) const {
    if (!room_for_bytes(size, 4, width_)) return false;
    for (std::int32_t i = 0; i < width_; ++i) {
        const Pixel& p = at(i, row);
        std::uint8_t* out = buffer + 4 * static_cast<std::size_t>(i);
        out[0] = p.blue;
        out[1] = p.green;
        out[2] = p.red;
        out[3] = p.alpha;
    }
    return true;
}

bool BmpImage::pack_row_24(std::uint8_t* buffer, std::int32_t size, std::int32_t row) const {
    if (!room_for_bytes(size, 3, width_)) return false;
    for (std::int32_t i = 0; i < width_; ++i) {
        const Pixel& p = at(i, row);
        std::uint8_t* out = buffer + 3 * static_cast<std::size_t>(i);
        out[0] = p.blue;
        out[1] = p.green;
        out[2] = p.red;
    }
    return true;
}

// 5-6-5: the low 3 bits of red and blue and the low 2 of green are dropped.
bool BmpImage::pack_row_16(std::uint8_t* buffer, std::int32_t size, std::int32_t row) const {
    if (!room_for_bytes(size, 2, width_)) return false;
    for (std::int32_t i = 0; i < width_; ++i) {
        const Pixel& p = at(i, row);
        const auto word = static_cast<std::uint16_t>(((p.red >> 3) << 11) | ((p.green >> 2) << 5) | (p.blue >> 3));
        put_le16(buffer + 2 * static_cast<std::size_t>(i), word);
    }
    return true;
}

bool BmpImage::pack_row_8(std::uint8_t* buffer, std::int32_t size, std::int32_t row) const {
    if (!room_for_bytes(size, 1, width_)) return false;
    for (std::int32_t i = 0; i < width_; ++i) buffer[i] = closest_color_index(at(i, row));
    return true;
}

bool BmpImage::pack_row_4(std::uint8_t* buffer, std::int32_t size, std::int32_t row) const {
    return pack_indices<4>(*this, buffer, size, row);
}

bool BmpImage::pack_row_1(std::uint8_t* buffer, std::int32_t size, std::int32_t row) const {
    return pack_indices<1>(*this, buffer, size, row);
}

}  // namespace tamrik
