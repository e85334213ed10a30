#pragma once

#include <cstddef>

#include "tamrik/bmp_image.h"

namespace tamrik::detail {

// Storage for count pixels, left unset; nullptr when the byte count does not
// fit the address space or memory runs out. Released by PixelBlockDeleter.
PixelBlock allocate_pixel_block(std::size_t count) noexcept;

}  // namespace tamrik::detail
