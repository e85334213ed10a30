#pragma once

// The row packers and unpackers behind the writer and the reader, for code
// that moves single BMP rows itself. <tamrik/bmp.h> does not include this
// header.

#include <cstdint>

#include "tamrik/bmp_image.h"

namespace tamrik {

// One stored row of length bytes into the pixels of image row `row`
// (clamped onto the image), which has its final size and depth; false, with
// no pixel written, when length is too short for the row's pixels. At 1, 4
// and 8 bits a pixel takes the whole colour-table entry of its index; at 24
// bits each pixel keeps its alpha. Bits past the last pixel are ignored.
bool unpack_row_32(BmpImage& image, const std::uint8_t* buffer, std::int32_t length, std::int32_t row);
bool unpack_row_24(BmpImage& image, const std::uint8_t* buffer, std::int32_t length, std::int32_t row);
bool unpack_row_8(BmpImage& image, const std::uint8_t* buffer, std::int32_t length, std::int32_t row);
bool unpack_row_4(BmpImage& image, const std::uint8_t* buffer, std::int32_t length, std::int32_t row);
bool unpack_row_1(BmpImage& image, const std::uint8_t* buffer, std::int32_t length, std::int32_t row);

// The data bytes of image row `row` (clamped) at the image's colour table
// into the start of buffer; false, with nothing written, when size is too
// small. The bytes past the row's data bytes are left alone.
bool pack_row_32(const BmpImage& image, std::uint8_t* buffer, std::int32_t size, std::int32_t row);
bool pack_row_24(const BmpImage& image, std::uint8_t* buffer, std::int32_t size, std::int32_t row);
bool pack_row_8(const BmpImage& image, std::uint8_t* buffer, std::int32_t size, std::int32_t row);
bool pack_row_4(const BmpImage& image, std::uint8_t* buffer, std::int32_t size, std::int32_t row);
bool pack_row_1(const BmpImage& image, std::uint8_t* buffer, std::int32_t size, std::int32_t row);
// The 5-6-5 words of a 16-bit row, little-endian, 2 bytes a pixel.
bool pack_row_16(const BmpImage& image, std::uint8_t* buffer, std::int32_t size, std::int32_t row);

}  // namespace tamrik
