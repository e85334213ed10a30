#pragma once

#include <cstdio>

#include "tamrik/bmp_io.h"

namespace tamrik::detail {

// The state a file that does not open leaves: 1 by 1 at 1 bit, cannot_open,
// and in info the system's error number. A folder is named as one, with
// EISDIR, whatever the system said.
Status cannot_open(BmpImage& image, ReadInfo* info, int system_error, bool folder);
// Reads from a stream opened for the call, through a large buffer, and
// closes it.
Status read_opened(BmpImage& image, std::FILE* stream, const ReadOptions& options, ReadInfo* info);

}  // namespace tamrik::detail
