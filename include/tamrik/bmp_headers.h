#pragma once

// The records of a BMP file's two headers.

#include <cstdint>

#include "tamrik/export.h"
#include "tamrik/resolution.h"

namespace tamrik {

constexpr std::uint16_t bmp_signature = 19778;  // "BM", little-endian
constexpr std::uint32_t file_header_size = 14;
constexpr std::uint32_t info_header_size = 40;
constexpr std::uint32_t headers_size = file_header_size + info_header_size;

// The 14-byte file header. Fields keep the published format's names; the
// constructor sets the signature and zeroes the rest.
struct TAMRIK_API BmpFileHeader {
    std::uint16_t bfType = bmp_signature;
    std::uint32_t bfSize = 0;
    std::uint16_t bfReserved1 = 0;
    std::uint16_t bfReserved2 = 0;
    std::uint32_t bfOffBits = 0;

    // Reverse every field's bytes (file order <-> big-endian host order).
    void swap_byte_order();
};

// The 40-byte info header. The constructor sets one plane, no compression
// and 3780 pixels per metre, and zeroes the rest.
struct TAMRIK_API BmpInfoHeader {
    std::uint32_t biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = default_pels_per_meter;
    std::int32_t biYPelsPerMeter = default_pels_per_meter;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;

    void swap_byte_order();
};

// What an info header of biSize bytes is, as the full decoder takes it:
// Windows (40, 52, 56, 108, 124 bytes and longer), OS/2 1.x (12 bytes,
// 16-bit sides), OS/2 2.x (the other sizes from 16 to 64 bytes, whose first
// 40 bytes have the Windows layout) or none it knows.
enum class InfoHeaderKind : std::uint8_t { windows, os2_v1, os2_v2, unknown };
TAMRIK_API InfoHeaderKind info_header_kind(std::uint32_t biSize) noexcept;

}  // namespace tamrik
