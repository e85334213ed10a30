#pragma once

#include <cstddef>
#include <cstdint>

#include "tamrik/bmp_headers.h"
#include "tamrik/export.h"

namespace tamrik {

// The headers of a BMP file as they stand, without judging them. Each call
// opens the file anew. A field the file does not supply in full keeps the
// record constructor's value; a file that does not open gives bfType 0 (the
// file header) or the constructed record (the info header).
TAMRIK_API BmpFileHeader read_file_header(const char* path);
TAMRIK_API BmpInfoHeader read_info_header(const char* path);
// biBitCount of the info header: 0 for a file that does not open or is
// shorter than 30 bytes.
TAMRIK_API int file_bit_depth(const char* path);

// The headers at the start of the size bytes of a BMP file held in memory,
// as unjudged as the forms above: a field the bytes do not supply in full
// keeps the constructed value. The info header is taken by its kind
// (info_header_kind of its first field): an OS/2 1.x header's 16-bit
// width, height, planes and bit count land in biWidth, biHeight, biPlanes
// and biBitCount (all four, or none when the 12 bytes are cut short), and
// an OS/2 2.x header supplies only the fields within its length. Any other
// size is read as the 40-byte header.
TAMRIK_API BmpFileHeader file_header_of(const std::uint8_t* data, std::size_t size) noexcept;
TAMRIK_API BmpInfoHeader info_header_of(const std::uint8_t* data, std::size_t size) noexcept;

}  // namespace tamrik
