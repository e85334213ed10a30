/*
 * Fills the palette of a 1, 4 or 8-bit image with evenly spaced greys starting at black.
 */
#include "tamrik/grayscale_palette.h"

#include <cstdint>

namespace tamrik {

bool make_grayscale_palette(BmpImage& image) {
    const std::int32_t depth = image.bit_depth();
    if (depth != 1 && depth != 4 && depth != 8) return false;
    const std::int32_t count = image.color_count();
    // With 16 colours the step is 255 / 15 = 17, so index 15 gets 255.
    const std::int32_t step = depth == 1 ? 255 : 255 / (count - 1);
    for (std::int32_t k = 0; k < count; ++k) {
        const auto grey = static_cast<std::uint8_t>(k * step);
        image.set_color(k, Pixel{grey, grey, grey, 0});
    }
    return true;
}

}  // namespace tamrik
