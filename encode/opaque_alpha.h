#pragma once

#include <cstddef>
#include <cstdint>

namespace tamrik::detail {

// Sets the fourth byte of count 4-byte pixels (blue, green, red, alpha or
// red, green, blue, alpha) to 255: how the pixels of an image that carries
// no alpha (BmpImage::has_alpha) leave the library in a format with alpha.
void make_opaque(std::uint8_t* pixels, std::size_t count) noexcept;

}  // namespace tamrik::detail
