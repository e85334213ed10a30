#pragma once

// The plumbing beneath the library's operations, for code that builds its
// own on them: the row packers and unpackers of the writer and the reader,
// block reads, byte reversal, the warning handler's delivery and a header
// check by path. <tamrik/bmp.h> does not include it.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "tamrik/bmp_image.h"
#include "tamrik/export.h"

namespace tamrik {

// One stored row of length bytes into the pixels of image row `row`
// (clamped onto the image), which has its final size and depth; false, with
// no pixel written, when length is too short for the row's pixels. At 1, 4
// and 8 bits a pixel takes the whole colour-table entry of its index; at 24
// bits each pixel keeps its alpha. Bits past the last pixel are ignored.
TAMRIK_API bool unpack_row_32(BmpImage& image, const std::uint8_t* buffer, std::int32_t length, std::int32_t row);
TAMRIK_API bool unpack_row_24(BmpImage& image, const std::uint8_t* buffer, std::int32_t length, std::int32_t row);
TAMRIK_API bool unpack_row_8(BmpImage& image, const std::uint8_t* buffer, std::int32_t length, std::int32_t row);
TAMRIK_API bool unpack_row_4(BmpImage& image, const std::uint8_t* buffer, std::int32_t length, std::int32_t row);
TAMRIK_API bool unpack_row_1(BmpImage& image, const std::uint8_t* buffer, std::int32_t length, std::int32_t row);

// The data bytes of image row `row` (clamped) at the image's colour table
// into the start of buffer; false, with nothing written, when size is too
// small. The bytes past the row's data bytes are left alone.
TAMRIK_API bool pack_row_32(const BmpImage& image, std::uint8_t* buffer, std::int32_t size, std::int32_t row);
TAMRIK_API bool pack_row_24(const BmpImage& image, std::uint8_t* buffer, std::int32_t size, std::int32_t row);
TAMRIK_API bool pack_row_8(const BmpImage& image, std::uint8_t* buffer, std::int32_t size, std::int32_t row);
TAMRIK_API bool pack_row_4(const BmpImage& image, std::uint8_t* buffer, std::int32_t size, std::int32_t row);
TAMRIK_API bool pack_row_1(const BmpImage& image, std::uint8_t* buffer, std::int32_t size, std::int32_t row);
// The 5-6-5 words of a 16-bit row, little-endian, 2 bytes a pixel.
TAMRIK_API bool pack_row_16(const BmpImage& image, std::uint8_t* buffer, std::int32_t size, std::int32_t row);

// One block read of item_count items of item_size bytes. False at once,
// reading nothing, when the stream's end-of-file indicator is already set;
// otherwise true when every item arrived. Every byte that arrives is stored.
TAMRIK_API bool safe_fread(void* buffer, std::size_t item_size, std::size_t item_count, std::FILE* stream);

// Byte reversal, for header records held in a big-endian host's order.
constexpr std::uint16_t flip_u16(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }
constexpr std::uint32_t flip_u32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

// Hands text to the current warning handler (tamrik/warnings.h). Callers
// check warnings_enabled() first.
TAMRIK_API void deliver_warning(const char* text);
TAMRIK_API void deliver_warning(const char* text, std::size_t length);

// Opens the file and, if it opens, reads both headers; shows nothing.
TAMRIK_API void show_bitmap_info(const char* path);

}  // namespace tamrik
