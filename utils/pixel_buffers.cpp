// Pixel buffers are row-major while the image keeps columns, so both
// directions are transposes: 4-byte formats straight between the image and
// the buffer, the others through a small row-major tile of the image's own
// bytes that is converted row by row. An image that carries no alpha is
// exported opaque, whatever its pixels store.

#include "tamrik/pixel_buffers.h"

#include <cstdint>
#include <limits>

#include "image/opaque_alpha.h"
#include "utils/pixel_rows.h"
#include "utils/pixel_transpose.h"

namespace tamrik {
namespace {

// Blocks of 256 x 256 pixels: 256 KiB on each side, within the second-level
// cache and few enough pages for the TLB, whichever side is read across
// lines. The formats that are converted go through a row-major tile of
// 16 rows by 64 pixels (4 KiB) within the block.
constexpr std::int32_t block_columns = 256;
constexpr std::int32_t block_rows = 256;
constexpr std::int32_t tile_rows = 16;
constexpr std::int32_t tile_columns = 64;
constexpr std::size_t tile_stride = 4 * tile_columns;

bool is_known(PixelFormat format) { return bytes_per_pixel(format) != 0; }

bool is_four_byte(PixelFormat format) { return format == PixelFormat::rgba8 || format == PixelFormat::bgra8; }

// The image's byte order is blue, green, red, alpha.
bool swaps_red_blue(PixelFormat format) { return format == PixelFormat::rgba8 || format == PixelFormat::rgb8; }

std::uint8_t luma(const std::uint8_t* bgra) {
    return static_cast<std::uint8_t>((299u * bgra[2] + 587u * bgra[1] + 114u * bgra[0] + 500u) / 1000u);
}

// One row of n image pixels (blue, green, red, alpha bytes) into a buffer
// row of a 3-byte or grey format, and back; formats without alpha give
// alpha 0, as set_size does for new pixels (the image carries no alpha).
void pack_row(PixelFormat format, const std::uint8_t* bgra, std::int32_t n, std::uint8_t* out) {
    switch (format) {
        case PixelFormat::rgb8:
        case PixelFormat::bgr8: return detail::pack_three_bytes(bgra, n, out, swaps_red_blue(format));
        default:
            for (std::int32_t i = 0; i < n; ++i, bgra += 4) out[i] = luma(bgra);
    }
}

void unpack_row(PixelFormat format, const std::uint8_t* in, std::int32_t n, std::uint8_t* bgra) {
    switch (format) {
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

// The image's pixels as bytes: column i starts column_stride bytes after
// column i - 1.
struct Columns {
    std::size_t column_stride;
    std::size_t offset(std::int32_t i, std::int32_t j) const {
        return static_cast<std::size_t>(i) * column_stride + 4 * static_cast<std::size_t>(j);
    }
};

// Calls visit(i, j, columns, rows) for every rectangle of at most
// step_columns x step_rows that covers the given one from column i, row j.
template <class Visit>
void for_each_part(std::int32_t i0, std::int32_t j0, std::int32_t width, std::int32_t height,
                   std::int32_t step_columns, std::int32_t step_rows, Visit visit) {
    for (std::int32_t j = 0; j < height; j += step_rows) {
        const std::int32_t rows = height - j < step_rows ? height - j : step_rows;
        for (std::int32_t i = 0; i < width; i += step_columns)
            visit(i0 + i, j0 + j, width - i < step_columns ? width - i : step_columns, rows);
    }
}

}  // namespace

Status export_pixels(const BmpImage& image, PixelFormat format, std::uint8_t* out, std::size_t stride) {
    const std::int32_t width = image.width(), height = image.height();
    if (out == nullptr || !is_valid_layout(format, width, height, stride)) return Status::invalid_argument;
    const auto* pixels = reinterpret_cast<const std::uint8_t*>(image.column(0));
    const Columns columns{4 * static_cast<std::size_t>(height)};
    const std::size_t bpp = bytes_per_pixel(format);
    const bool swap = swaps_red_blue(format);
    for_each_part(0, 0, width, height, block_columns, block_rows, [&](std::int32_t bi, std::int32_t bj, std::int32_t bn, std::int32_t brows) {
        if (is_four_byte(format)) {
            std::uint8_t* const first = out + static_cast<std::size_t>(bj) * stride + 4 * static_cast<std::size_t>(bi);
            detail::transpose_pixels(pixels + columns.offset(bi, bj), columns.column_stride, first, stride, bn, brows,
                                     swap);
            if (!image.has_alpha()) {
                for (std::int32_t r = 0; r < brows; ++r)
                    detail::make_opaque(first + static_cast<std::size_t>(r) * stride, static_cast<std::size_t>(bn));
            }
            return;
        }
        std::uint8_t tile[tile_rows * tile_stride];
        for_each_part(bi, bj, bn, brows, tile_columns, tile_rows, [&](std::int32_t i, std::int32_t j, std::int32_t n, std::int32_t rows) {
            detail::transpose_pixels(pixels + columns.offset(i, j), columns.column_stride, tile, tile_stride, n, rows, false);
            for (std::int32_t r = 0; r < rows; ++r)
                pack_row(format, tile + static_cast<std::size_t>(r) * tile_stride, n,
                         out + static_cast<std::size_t>(j + r) * stride + bpp * static_cast<std::size_t>(i));
        });
    });
    return Status::ok;
}

Status import_pixels(BmpImage& image, PixelFormat format, const std::uint8_t* in, std::int32_t width,
                     std::int32_t height, std::size_t stride) {
    if (in == nullptr || !is_valid_layout(format, width, height, stride)) return Status::invalid_argument;
    if (!image.set_size_for_overwrite(width, height)) return Status::out_of_memory;
    auto* pixels = reinterpret_cast<std::uint8_t*>(image.column(0));
    const Columns columns{4 * static_cast<std::size_t>(height)};
    const std::size_t bpp = bytes_per_pixel(format);
    const bool swap = swaps_red_blue(format);
    for_each_part(0, 0, width, height, block_columns, block_rows, [&](std::int32_t bi, std::int32_t bj, std::int32_t bn, std::int32_t brows) {
        if (is_four_byte(format)) {
            detail::transpose_pixels(in + static_cast<std::size_t>(bj) * stride + 4 * static_cast<std::size_t>(bi), stride,
                                     pixels + columns.offset(bi, bj), columns.column_stride, brows, bn, swap);
            return;
        }
        std::uint8_t tile[tile_rows * tile_stride];
        for_each_part(bi, bj, bn, brows, tile_columns, tile_rows, [&](std::int32_t i, std::int32_t j, std::int32_t n, std::int32_t rows) {
            for (std::int32_t r = 0; r < rows; ++r)
                unpack_row(format, in + static_cast<std::size_t>(j + r) * stride + bpp * static_cast<std::size_t>(i), n,
                           tile + static_cast<std::size_t>(r) * tile_stride);
            detail::transpose_pixels(tile, tile_stride, pixels + columns.offset(i, j), columns.column_stride, rows, n, false);
        });
    });
    image.set_has_alpha(is_four_byte(format));
    return Status::ok;
}

}  // namespace tamrik
