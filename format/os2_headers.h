#pragma once

// OS/2 1.x bitmaps: a 12-byte info header with 16-bit unsigned sides (so
// never top-down), and colour-table entries of 3 bytes (blue, green, red).
// OS/2 2.x headers (16 to 64 bytes) share the Windows layout of the first
// 40 bytes but number two compressions of their own.

#include <cstdint>

#include "format/bmp_format.h"
#include "format/byte_order.h"
#include "tamrik/bmp_headers.h"

namespace tamrik::detail {

// The fields after biSize of a 12-byte header; the others stay as they were.
inline void decode_os2_v1(const std::uint8_t* in, BmpInfoHeader& info) {
    info.biWidth = get_le16(in + 4);
    info.biHeight = get_le16(in + 6);
    info.biPlanes = get_le16(in + 8);
    info.biBitCount = get_le16(in + 10);
}

}  // namespace tamrik::detail
