#pragma once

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
}  // namespace tamrik
