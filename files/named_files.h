#pragma once

#include <cstdio>

#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"

namespace tamrik::detail {

// write_bmp to a file named in the platform's terms: Char is char, or on
// Windows also wchar_t (a std::filesystem::path's own name).
template <class Char>
Status write_named_file(const BmpImage& image, const Char* name, const WriteOptions& options, WriteInfo* info);

// Reads from a stream opened for the call, through a large buffer, and
// closes it.
Status read_opened(BmpImage& image, std::FILE* stream, const ReadOptions& options, ReadInfo* info);

}  // namespace tamrik::detail
