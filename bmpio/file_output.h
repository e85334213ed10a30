#pragma once

#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"

namespace tamrik::detail {

// write_bmp to a file named in the platform's terms: Char is char, or on
// Windows also wchar_t (a std::filesystem::path's own name).
template <class Char>
Status write_named_file(const BmpImage& image, const Char* name, const WriteOptions& options);

}  // namespace tamrik::detail
