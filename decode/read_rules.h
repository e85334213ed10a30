#pragma once

// What the strict reader and the full decoder decide alike.

#include <cstdint>

#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"

namespace tamrik::detail {

// The state of every refused header: 1 by 1 at 1 bit.
inline Status refuse(BmpImage& image, Status status) {
    image.set_size(1, 1);
    image.set_bit_depth(1);
    return status;
}

// The pixels a header may announce in this call.
inline std::uint64_t pixel_limit_of(const ReadOptions& options) {
    return options.pixel_limit != 0 ? options.pixel_limit : read_pixel_limit();
}

}  // namespace tamrik::detail
