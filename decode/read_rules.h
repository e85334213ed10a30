#pragma once

// What the strict reader and the full decoder decide alike.

#include <cstdint>

#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"

namespace tamrik::detail {

// The image that every refusal but not_bmp leaves: 1 by 1 at 1 bit (the
// resolution stays).
inline Status refuse(BmpImage& image, Status status) {
    image.set_size(1, 1);
    image.set_bit_depth(1);
    return status;
}

// The state a file that does not open leaves: 1 by 1 at 1 bit, cannot_open,
// and in info the system's error number. A folder is named as one, with
// EISDIR, whatever the system said.
Status cannot_open(BmpImage& image, ReadInfo* info, int system_error, bool folder);

// The strict rules, for the operations of the image.
constexpr ReadOptions strict_options() {
    ReadOptions options;
    options.formats = Formats::strict;
    return options;
}

// The pixels a header may announce in this call.
inline std::uint64_t pixel_limit_of(const ReadOptions& options) {
    return options.pixel_limit != 0 ? options.pixel_limit : read_pixel_limit();
}

}  // namespace tamrik::detail
