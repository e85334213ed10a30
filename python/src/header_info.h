#pragma once

// read_info: a file's headers, and whether the reader accepts them, without
// decoding its pixels.

#include <cstdint>

#include "sources.h"
#include "tamrik/bmp.h"

namespace tamrik_python {

struct HeaderInfo {
    // ok once the reader accepts the headers; else its refusal (with the
    // reason in read), or cannot_open with the errno in read.system_error.
    tamrik::Status status = tamrik::Status::ok;
    tamrik::ReadInfo read;
    tamrik::BmpFileHeader file;
    tamrik::BmpInfoHeader info;
    tamrik::InfoHeaderKind kind = tamrik::InfoHeaderKind::unknown;
    // The bit-field alpha mask of a 16- or 32-bit file with bit fields; 0
    // where the headers give none.
    std::uint32_t alpha_mask = 0;
};

// Needs no interpreter lock.
HeaderInfo read_header_info(const Source& source);

}  // namespace tamrik_python
