#pragma once

#include "format/byte_source.h"
#include "tamrik/bmp_io.h"

namespace tamrik::detail {

// The rules of BmpImage::read_file on the bytes of source, from its
// position on. Every outcome but cannot_open; info is filled as far as the
// headers were read.
Status read_strict(BmpImage& image, ByteSource& source, const ReadOptions& options, ReadInfo& info);

}  // namespace tamrik::detail
