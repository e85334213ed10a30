// tamrik-bmp convert: read, optionally rescale and turn grey, write at a
// bit depth.

#include <array>
#include <memory>
#include <new>

#include "commands.h"
#include "tamrik/bmp.h"

namespace tamrik_cli {
namespace {

// Every pixel becomes its luma, the grey of the gray8 pixel format; alpha
// becomes 0.
tamrik::Status make_pixels_grey(tamrik::BmpImage& image) {
    const std::size_t width = static_cast<std::size_t>(image.width());
    const std::unique_ptr<std::uint8_t[]> grey(new (std::nothrow) std::uint8_t[width * static_cast<std::size_t>(image.height())]);
    if (!grey) return tamrik::Status::out_of_memory;
    const tamrik::Status status = tamrik::export_pixels(image, tamrik::PixelFormat::gray8, grey.get(), width);
    if (status != tamrik::Status::ok) return status;
    return tamrik::import_pixels(image, tamrik::PixelFormat::gray8, grey.get(), image.width(), image.height(), width);
}

}  // namespace

int convert(const ConvertRequest& request) {
    tamrik::ReadOptions read_options;
    read_options.formats = request.all_formats ? tamrik::Formats::all : tamrik::Formats::strict;
    tamrik::BmpImage image;
    tamrik::ReadInfo read;
    const tamrik::Status status = tamrik::read_bmp(image, request.input.c_str(), read_options, &read);
    if (status != tamrik::Status::ok) return failure(request.input, read_reason(status, read));

    // Rescaling leaves 24 bits; the input's own colour table comes back when
    // the output keeps the input's depth.
    const std::int32_t input_depth = image.bit_depth();
    std::array<tamrik::Pixel, 256> input_table;
    for (std::int32_t n = 0; n < 256; ++n) input_table[static_cast<std::size_t>(n)] = image.get_color(n);
    const std::int32_t depth = request.depth != 0 ? request.depth : input_depth;

    if (request.rescale_mode != 0 && !tamrik::rescale(image, request.rescale_mode, request.rescale_size))
        return failure(request.input, "cannot rescale to that size");
    if (request.grey) {
        const tamrik::Status grey = make_pixels_grey(image);
        if (grey != tamrik::Status::ok) return failure(request.input, tamrik::describe(grey));
    }
    if (image.bit_depth() != depth) {
        image.set_bit_depth(depth);
        if (depth == input_depth)
            for (std::int32_t n = 0; n < 256; ++n) image.set_color(n, input_table[static_cast<std::size_t>(n)]);
    }
    if (request.grey) tamrik::make_grayscale_palette(image);

    tamrik::WriteOptions write_options;
    write_options.replace = tamrik::Replace::atomic;
    write_options.keep_alpha = request.keep_alpha;
    const tamrik::Status written = tamrik::write_bmp(image, request.output.c_str(), write_options);
    if (written != tamrik::Status::ok) return failure(request.output, tamrik::describe(written));
    return exit_ok;
}

}  // namespace tamrik_cli
