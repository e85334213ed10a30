#pragma once

#include "bmpio/byte_source.h"
#include "tamrik/bmp_io.h"

namespace tamrik::detail {

// Every BMP variant the library knows (ReadOptions::formats = all), from
// the source's position on: Windows and OS/2 headers, bottom-up and
// top-down rows, 1, 2, 4, 8, 16, 24 and 32 bits, RLE8, RLE4 and bit fields.
// Opaque pixels get alpha 255; pixels the file never sets get alpha 0 and
// the colour of entry 0 (black without a colour table). The image states
// of refusals are those of read_file. info may be null.
Status read_full(BmpImage& image, ByteSource& source, const ReadOptions& options, ReadInfo* info);

}  // namespace tamrik::detail
