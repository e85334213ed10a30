#include "encode.h"

namespace tamrik_python {

// Imports the pixels into an image and writes it. The encode straight from
// a caller's rows replaces the two steps here.
tamrik::Status encode(const PixelRows& pixels, const EncodeOptions& options, const char* path,
                      std::vector<std::uint8_t>* bytes, tamrik::WriteInfo* info) {
    tamrik::BmpImage image;
    if (!image.set_bit_depth(options.depth)) return tamrik::Status::invalid_argument;
    if (options.grey_table && options.depth <= 8) tamrik::make_grayscale_palette(image);
    if (options.dpi_x > 0) image.set_dpi(options.dpi_x, options.dpi_y);
    const tamrik::Status imported =
        tamrik::import_pixels(image, pixels.format, pixels.data, pixels.width, pixels.height, pixels.stride);
    if (imported != tamrik::Status::ok) return imported;
    if (path != nullptr) return tamrik::write_bmp(image, path, options.write, info);
    return tamrik::write_bmp(image, *bytes, options.write);
}

}  // namespace tamrik_python
