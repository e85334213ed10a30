/*
 * Fills an image's color table with evenly spaced greys starting at black.
 */
#include "tamrik/grayscale_palette.h"

#include <cstdint>

namespace tamrik {

bool make_grayscale_palette(BmpImage& image) {
    if (!image.has_color_table()) return false;
    const std::int32_t count = image.color_count();
    // Sixteen entries give a step of 17, ending at 255.
    const std::int32_t step = 255 / (count - 1);
    for (std::int32_t k = 0; k < count; ++k) {
        const auto grey = static_cast<std::uint8_t>(k * step);
        image.set_color(k, Pixel{grey, grey, grey, 0});
    }
    return true;
}

}  // namespace tamrik
