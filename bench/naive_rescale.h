#pragma once

#include <cstdint>

#include "image/bmp_image.h"

namespace bench {

// The resize as a straightforward per-pixel loop: every source position and
// weight worked out again for every pixel, every pixel reached through the
// clamped accessor. The reference that the library's rescale is measured
// against; same results.
bool naive_rescale(tamrik::BmpImage& image, char mode, std::int32_t size);

}  // namespace bench
