#pragma once

#include "tamrik/bmp_image.h"
#include "tamrik/export.h"

namespace tamrik {

// Replaces the colour table of a 1, 4 or 8-bit image with an even grey ramp
// from black to white, alpha 0: 0 and 255 at 1 bit, steps of 17 at 4 bits,
// of 1 at 8 bits. The pixels keep their colours. False, and nothing changed,
// at 16, 24 and 32 bits.
TAMRIK_API bool make_grayscale_palette(BmpImage& image);

}  // namespace tamrik
