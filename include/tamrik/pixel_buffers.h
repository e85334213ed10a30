#pragma once

// Copies between an image and the row-major pixel buffers other libraries
// and graphics interfaces use: top row first, any stride of at least a row.

#include <cstddef>
#include <cstdint>

#include "tamrik/bmp_image.h"
#include "tamrik/export.h"
#include "tamrik/status.h"

namespace tamrik {

enum class PixelFormat : std::uint8_t {
    rgba8,  // red, green, blue, alpha
    bgra8,  // blue, green, red, alpha: the image's own order
    rgb8,
    bgr8,
    gray8,  // export: ITU-R 601 luma (299 R + 587 G + 114 B + 500) / 1000; import: grey into all three channels
};

constexpr std::size_t bytes_per_pixel(PixelFormat format) noexcept {
    switch (format) {
        case PixelFormat::rgba8:
        case PixelFormat::bgra8: return 4;
        case PixelFormat::rgb8:
        case PixelFormat::bgr8: return 3;
        case PixelFormat::gray8: return 1;
    }
    return 0;
}

// Writes the image's width() x height() pixels into out, row j at
// out + j x stride; the bytes past each row are left alone. rgba8 and bgra8
// carry the pixels' alpha where the image has_alpha(), and 255 everywhere
// where it does not. invalid_argument
// for a null buffer, an unknown format or a stride below
// width() x bytes_per_pixel(format).
TAMRIK_API Status export_pixels(const BmpImage& image, PixelFormat format, std::uint8_t* out, std::size_t stride);

// Resizes image to width x height and takes its pixels from in, row j at
// in + j x stride. After rgba8 and bgra8 the image has_alpha(); the other
// formats store alpha 0 and leave it without. The bit depth, colour table
// and resolution stay. invalid_argument for a null buffer, an unknown
// format, a side below 1 or a stride below width x bytes_per_pixel(format);
// out_of_memory when the pixels cannot be had. On any refusal the image is
// left as it was. in must not lie within the image's own pixels.
TAMRIK_API Status import_pixels(BmpImage& image, PixelFormat format, const std::uint8_t* in, std::int32_t width,
                                std::int32_t height, std::size_t stride);

}  // namespace tamrik
