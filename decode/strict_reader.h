#pragma once

#include "format/byte_source.h"
#include "tamrik/bmp_io.h"

namespace tamrik::detail {

// The rules of BmpImage::read_file on the bytes of source, from its
// position on. Every outcome but cannot_open; info is filled as far as the
// headers were read.
Status read_strict(BmpImage& image, ByteSource& source, const ReadOptions& options, ReadInfo& info);

// The bytes from the file's start that read_strict can use of a file whose
// headers are at the source's position: the whole file where the headers are
// taken, the 54 header bytes where they are refused.
std::uint64_t strict_file_bytes(ByteSource& source, const ReadOptions& options);

}  // namespace tamrik::detail
