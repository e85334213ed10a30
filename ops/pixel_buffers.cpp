// Pixel buffers and the image both keep rows top row first, so both
// directions are row copies with a byte shuffle. An image that carries no
// alpha is exported opaque, whatever its pixels store.

#include "tamrik/pixel_buffers.h"

#include <cstdint>
#include <limits>

#include "image/pixel_rows.h"

namespace tamrik {
namespace {

bool is_known(PixelFormat format) { return bytes_per_pixel(format) != 0; }

// The image's byte order is blue, green, red, alpha.
bool swaps_red_blue(PixelFormat format) { return format == PixelFormat::rgba8 || format == PixelFormat::rgb8; }

std::uint8_t luma(const std::uint8_t* bgra) {
    return static_cast<std::uint8_t>((299u * bgra[2] + 587u * bgra[1] + 114u * bgra[0] + 500u) / 1000u);
}

// One row of n image pixels (blue, green, red, alpha bytes) into a buffer
// row of the format, and back; formats without alpha give alpha 0, as
// set_size does for new pixels (the image carries no alpha). opaque: the
// exported alpha is 255.
void pack_row(PixelFormat format, const std::uint8_t* bgra, std::int32_t n, std::uint8_t* out, bool opaque,
              bool streaming) {
    switch (format) {
        case PixelFormat::rgba8:
        case PixelFormat::bgra8:
            return detail::copy_four_bytes(bgra, n, out, {swaps_red_blue(format), opaque, streaming});
        case PixelFormat::rgb8:
        case PixelFormat::bgr8: return detail::pack_three_bytes(bgra, n, out, swaps_red_blue(format));
        default:
            for (std::int32_t i = 0; i < n; ++i, bgra += 4) out[i] = luma(bgra);
    }
}

void unpack_row(PixelFormat format, const std::uint8_t* in, std::int32_t n, std::uint8_t* bgra, bool streaming) {
    switch (format) {
        case PixelFormat::rgba8:
        case PixelFormat::bgra8:
            return detail::copy_four_bytes(in, n, bgra, {swaps_red_blue(format), false, streaming});
        case PixelFormat::rgb8:
        case PixelFormat::bgr8: return detail::unpack_three_bytes(in, n, bgra, swaps_red_blue(format));
        default:
            for (std::int32_t i = 0; i < n; ++i, bgra += 4) {
                bgra[0] = bgra[1] = bgra[2] = in[i];
                bgra[3] = 0;
            }
    }
}

// A buffer of height rows, stride bytes apart, each at least width pixels of
// the format, that lies within the address space.
bool is_valid_layout(PixelFormat format, std::int32_t width, std::int32_t height, std::size_t stride) {
    if (!is_known(format) || width < 1 || height < 1) return false;
    const std::uint64_t row = static_cast<std::uint64_t>(width) * bytes_per_pixel(format);
    constexpr std::uint64_t limit = std::numeric_limits<std::size_t>::max();
    if (row > limit || stride < row) return false;
    return static_cast<std::uint64_t>(height - 1) <= (limit - row) / stride;
}

// Images of more bytes than this are written past the caches.
constexpr std::uint64_t streaming_bytes = std::uint64_t{8} << 20;

bool is_streaming(std::int32_t width, std::int32_t height) {
    return 4 * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) >= streaming_bytes;
}

}  // namespace

Status export_pixels(const BmpImage& image, PixelFormat format, std::uint8_t* out, std::size_t stride) {
    const std::int32_t width = image.width(), height = image.height();
    if (out == nullptr || !is_valid_layout(format, width, height, stride)) return Status::invalid_argument;
    const bool streaming = is_streaming(width, height);
    for (std::int32_t j = 0; j < height; ++j) {
        pack_row(format, reinterpret_cast<const std::uint8_t*>(image.row(j)), width,
                 out + static_cast<std::size_t>(j) * stride, !image.has_alpha(), streaming);
    }
    return Status::ok;
}

Status import_pixels(BmpImage& image, PixelFormat format, const std::uint8_t* in, std::int32_t width,
                     std::int32_t height, std::size_t stride) {
    if (in == nullptr || !is_valid_layout(format, width, height, stride)) return Status::invalid_argument;
    if (!image.set_size_for_overwrite(width, height)) return Status::out_of_memory;
    const bool streaming = is_streaming(width, height);
    for (std::int32_t j = 0; j < height; ++j) {
        unpack_row(format, in + static_cast<std::size_t>(j) * stride, width,
                   reinterpret_cast<std::uint8_t*>(image.row(j)), streaming);
    }
    image.set_has_alpha(bytes_per_pixel(format) == 4);
    return Status::ok;
}

}  // namespace tamrik
