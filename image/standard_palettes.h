#pragma once

#include <cstdint>

#include "tamrik/pixel.h"

namespace tamrik::detail {

// The standard colour table of a depth of 1, 4 or 8 bits (2, 16 or 256
// entries, alpha 0 throughout); nullptr at every other depth.
const Pixel* standard_palette(std::int32_t bit_depth);

}  // namespace tamrik::detail
