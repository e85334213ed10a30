// Unpacking of one stored BMP row into an image row. Bits past the row's
// last pixel and the pad bytes are ignored.

#include <cstdint>

#include "image/bmp_image.h"

namespace tamrik {
namespace {

bool holds_bytes(std::int32_t length, std::int64_t bytes_per_pixel, std::int32_t width) {
    return length >= bytes_per_pixel * width;
}

// Sub-byte rows: the first pixel of a byte in its most significant bits.
// Every index these depths hold lies inside the colour table, whose entry
// (alpha included) becomes the pixel.
template <int Bits>
bool unpack_indices(BmpImage& image, const std::uint8_t* buffer, std::int32_t length, std::int32_t row) {
    constexpr std::int32_t per_byte = 8 / Bits;
    constexpr unsigned mask = (1u << Bits) - 1;
    const std::int32_t width = image.width();
    if (static_cast<std::int64_t>(per_byte) * length < width) return false;
    for (std::int32_t i = 0; i < width; ++i) {
        const unsigned shift = 8 - Bits * static_cast<unsigned>(i % per_byte + 1);
        const auto index = static_cast<std::int32_t>((buffer[i / per_byte] >> shift) & mask);
        image.at(i, row) = image.get_color(index);
    }
    return true;
}

}  // namespace

bool BmpImage::unpack_row_32(const std::uint8_t* buffer, std::int32_t length, std::int32_t row) {
    if (!holds_bytes(length, 4, width_)) return false;
    for (std::int32_t i = 0; i < width_; ++i) {
        const std::uint8_t* in = buffer + 4 * static_cast<std::size_t>(i);
        at(i, row) = Pixel{in[0], in[1], in[2], in[3]};
    }
    return true;
}

// Alpha is not stored at 24 bits: the pixel keeps its own.
bool BmpImage::unpack_row_24(const std::uint8_t* buffer, std::int32_t length, std::int32_t row) {
    if (!holds_bytes(length, 3, width_)) return false;
    for (std::int32_t i = 0; i < width_; ++i) {
        const std::uint8_t* in = buffer + 3 * static_cast<std::size_t>(i);
        Pixel& p = at(i, row);
        p.blue = in[0];
        p.green = in[1];
        p.red = in[2];
    }
    return true;
}

bool BmpImage::unpack_row_8(const std::uint8_t* buffer, std::int32_t length, std::int32_t row) {
    return unpack_indices<8>(*this, buffer, length, row);
}

bool BmpImage::unpack_row_4(const std::uint8_t* buffer, std::int32_t length, std::int32_t row) {
    return unpack_indices<4>(*this, buffer, length, row);
}

bool BmpImage::unpack_row_1(const std::uint8_t* buffer, std::int32_t length, std::int32_t row) {
    return unpack_indices<1>(*this, buffer, length, row);
}

}  // namespace tamrik
