/*
 * Turns a source into rows of pixels in two steps: tamrik::read_bmp fills an image, then
 * tamrik::export_pixels writes it out in the chosen format. The rows go to the caller's target
 * when one is given, and otherwise to a fresh block that the caller must free. Each failure
 * returns early with a status in the result, so pixels stays null unless a block was filled.
 */
#include "decode.h"

#include <cstdlib>

#include "arrays.h"

namespace tamrik_python {
namespace {

tamrik::PixelFormat format_of(Mode mode, bool has_alpha) {
    switch (mode) {
        case Mode::rgb: return tamrik::PixelFormat::rgb8;
        case Mode::rgba: return tamrik::PixelFormat::rgba8;
        case Mode::bgr: return tamrik::PixelFormat::bgr8;
        case Mode::bgra: return tamrik::PixelFormat::bgra8;
        case Mode::gray: return tamrik::PixelFormat::gray8;
        case Mode::automatic: break;
    }
    // Automatic ends up here: an image with alpha gives 4 bytes a pixel, another gives 3.
    return has_alpha ? tamrik::PixelFormat::rgba8 : tamrik::PixelFormat::rgb8;
}

}  // namespace

// Reads into an image and exports its pixels. The decode straight into a
// caller's rows replaces the two steps here.
Decoded decode(const Source& source, const tamrik::ReadOptions& options, Mode mode, const PixelTarget* target) {
    Decoded result;
    tamrik::BmpImage image;
    result.status = source.is_path() ? tamrik::read_bmp(image, source.path(), options, &result.info)
                                     : tamrik::read_bmp(image, source.data(), source.size(), options, &result.info);
    if (!tamrik::has_image(result.status)) return result;
    result.format = format_of(mode, image.has_alpha());
    result.width = image.width();
    result.height = image.height();
    if (target != nullptr) {
        if (target->width != result.width || target->height != result.height) {
            result.status = tamrik::Status::invalid_argument;
            result.target_mismatch = true;
            return result;
        }
        tamrik::export_pixels(image, result.format, target->data, target->stride);
        return result;
    }
    const std::size_t stride =
        checked_bytes(static_cast<std::size_t>(result.width), static_cast<std::size_t>(channels_of(result.format)));
    // An overflow in either product gives 0 and ends as out_of_memory: 640 x 480 in rgb8 makes a
    // stride of 1920 and 921600 bytes, while a stride of 0 keeps bytes at 0.
    const std::size_t bytes = checked_bytes(stride, static_cast<std::size_t>(result.height));
    result.pixels = bytes != 0 ? allocate_pixels(bytes) : nullptr;
    if (result.pixels == nullptr) {
        result.status = tamrik::Status::out_of_memory;
        return result;
    }
    tamrik::export_pixels(image, result.format, result.pixels, stride);
    return result;
}

}  // namespace tamrik_python
