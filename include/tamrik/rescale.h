#pragma once

#include <cstdint>

#include "tamrik/bmp_image.h"
#include "tamrik/export.h"

namespace tamrik {

// Resizes image in place, interpolating bilinearly, to 24 bits. mode, in
// either case, chooses the new size (OW x OH is the old one; floor of
// double-precision values):
//   P  size percent:  floor(OW * size * 0.01) x floor(OH * size * 0.01)
//   W  width size:    size x floor(size / OW * OH)
//   H  height size:   floor(size / OH * OW) x size
//   F  fit: the W rule when OW > OH, else the H rule
// A new width or height below 1 becomes 1. The new pixels have alpha 0,
// except the bottom-right one, a whole copy of the old bottom-right pixel.
// Resolution is kept; an unset (0) resolution field takes the default 3780
// pixels per metre, also when the call then fails.
//
// False, with the image otherwise left as it was, for an unknown mode (with
// the warnings switch on, a warning naming the mode as passed goes to the
// warning handler), for a new width or height beyond the 32-bit range, and
// when the new pixels cannot be allocated.
TAMRIK_API bool rescale(BmpImage& image, char mode, std::int32_t size);

struct RescaleOptions {
    // Threads that compute the new pixels, as thread_count
    // (tamrik/threads.h) takes the count. The result is the same for every
    // count.
    int threads = 1;
};

// rescale with options; the same result, the same refusals.
TAMRIK_API bool rescale(BmpImage& image, char mode, std::int32_t size, const RescaleOptions& options);

}  // namespace tamrik
