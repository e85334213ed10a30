#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bmpio/header_codec.h"
#include "bmpio/bmp_layout.h"
#include "bmpio/byte_order.h"
#include "tamrik/bmp_io.h"
#include "bmpio/row_tile.h"
#include "bmpio/row_unpackers.h"
#include "bmpio/stream_reads.h"
#include "image/allocation.h"
#include "tamrik/bmp_image.h"

namespace tamrik {
namespace {

bool refuse_header(BmpImage& image) {
    image.set_size(1, 1);
    image.set_bit_depth(1);
    return false;
}

// Uncompressed at any of the six depths, or bit fields at 16 bits.
bool is_readable_format(const BmpInfoHeader& info) {
    if (info.biCompression != bi_rgb && info.biCompression != bi_bitfields) return false;
    if (info.biCompression == bi_bitfields && info.biBitCount != 16) return false;
    switch (info.biBitCount) {
        case 1: case 4: case 8: case 16: case 24: case 32: return true;
        default: return false;
    }
}

std::uint64_t at_least_zero(std::int64_t n) { return n > 0 ? static_cast<std::uint64_t>(n) : 0; }

// The colour table follows a 40-byte info header at byte 54. A longer info
// header that ends at or before the pixel data puts it right after itself
// instead, and bfOffBits then counts from there. Entries that bfOffBits
// leaves no room for are white; the table's full size is skipped.
void read_color_table(BmpImage& image, const BmpInfoHeader& info, std::int64_t off_bits, std::FILE* stream) {
    std::int64_t table_start = headers_size;
    const std::int64_t info_end = file_header_size + static_cast<std::int64_t>(info.biSize);
    if (info.biSize > info_header_size && info_end <= off_bits) {
        skip_bytes(static_cast<std::uint64_t>(info_end - table_start), stream);
        table_start = info_end;
    }
    const std::int32_t entries = image.color_count();
    std::int64_t n = (off_bits - table_start) / 4;
    if (n > entries) n = entries;
    std::int32_t first_white = 0;
    if (n > 0) {
        std::uint8_t bytes[4 * 256];
        const std::size_t got = read_available(bytes, static_cast<std::size_t>(4 * n), stream);
        // An entry cut short by the end of the file keeps its standard colour.
        for (std::size_t k = 0; k < got / 4; ++k) {
            const std::uint8_t* e = bytes + 4 * k;
            image.set_color(static_cast<std::int32_t>(k), Pixel{e[0], e[1], e[2], e[3]});
        }
        first_white = static_cast<std::int32_t>(n);
    }
    for (std::int32_t k = first_white; k < entries; ++k) image.set_color(k, white_pixel);
    skip_bytes(at_least_zero(off_bits - table_start - 4 * static_cast<std::int64_t>(entries)), stream);
}

// Right shift that brings a mask's value down to five bits or fewer.
unsigned mask_shift(std::uint16_t mask) {
    unsigned shift = 0;
    for (; mask > 31; mask = static_cast<std::uint16_t>(mask >> 1)) ++shift;
    return shift;
}

// The buffers of one tile of stored rows.
struct TileBuffer {
    RawArray<std::uint8_t> bytes;
    std::size_t row_bytes = 0;
    std::size_t stride = 0;
    std::int32_t rows = 0;

    // Rows are handed on with 32-bit lengths, so a longer row counts as
    // memory that cannot be had.
    bool allocate(std::uint64_t row_length, std::int32_t height) {
        if (row_length > 0x7FFFFFFF) return false;
        row_bytes = static_cast<std::size_t>(row_length);
        stride = row_bytes + row_slack;
        rows = rows_per_tile(stride, height);
        bytes = allocate_array<std::uint8_t>(static_cast<std::size_t>(rows) * stride);
        return bytes != nullptr;
    }
    std::uint8_t* slot(std::int32_t k) const { return bytes.get() + static_cast<std::size_t>(k) * stride; }
};

// Rows 0 .. last of every column, which the file did not supply.
void fill_rows(BmpImage& image, std::int32_t last, Pixel pixel) {
    if (last < 0) return;
    for (std::int32_t i = 0; i < image.width(); ++i) std::fill_n(image.column(i), last + 1, pixel);
}

// Rows of 1, 4, 8, 24 and 32 bits, bottom row first, until one is cut
// short; the rows above it stay white.
void read_rows(BmpImage& image, const TileBuffer& tiles, std::FILE* stream) {
    Pixel palette[256];
    for (std::int32_t n = 0; n < 256; ++n) palette[n] = image.get_color(n);
    std::int32_t top = image.height() - 1;
    while (top >= 0) {
        const std::int32_t first = top / tiles.rows * tiles.rows;
        std::int32_t whole = 0;
        while (whole < top - first + 1 && read_available(tiles.slot(whole), tiles.row_bytes, stream) == tiles.row_bytes) {
            ++whole;
        }
        if (whole > 0) unpack_tile(image, palette, RowTile{tiles.bytes.get(), tiles.stride, top - whole + 1, whole});
        const bool cut = whole < top - first + 1;
        top -= whole;
        if (cut) break;
    }
    fill_rows(image, top, white_pixel);
}

// 16-bit rows: every pixel is converted, also past the end of the file,
// where the last word read stands in for the missing ones (and black
// before any word has arrived).
bool read_16_bit_pixels(BmpImage& image, const BmpInfoHeader& info, std::int64_t off_bits, std::FILE* stream) {
    std::uint16_t masks[3] = {0x7C00, 0x03E0, 0x001F};  // five bits a channel
    std::int64_t gap = off_bits - headers_size;
    if (info.biCompression == bi_bitfields) {
        // Only the low half of each 4-byte mask field counts.
        std::uint8_t bytes[12];
        const std::size_t got = read_available(bytes, sizeof bytes, stream);
        for (std::size_t c = 0; c < 3; ++c) {
            if (4 * c + 2 <= got) masks[c] = get_le16(bytes + 4 * c);
        }
        gap -= 12;
    }
    skip_bytes(at_least_zero(gap), stream);
    const WordFormat format{{masks[0], mask_shift(masks[0])}, {masks[1], mask_shift(masks[1])},
                            {masks[2], mask_shift(masks[2])}};

    TileBuffer tiles;
    if (!tiles.allocate(row_stride(image.width(), 16), image.height())) return refuse_header(image);
    std::uint16_t last = 0;
    std::int32_t words[256];
    std::int32_t top = image.height() - 1;
    while (top >= 0) {
        const std::int32_t first = top / tiles.rows * tiles.rows;
        std::int32_t rows = 0;
        bool cut = false;
        while (rows < top - first + 1 && !cut) {
            const std::size_t got = read_available(tiles.slot(rows), tiles.row_bytes, stream);
            cut = got < tiles.row_bytes;
            words[rows++] = static_cast<std::int32_t>(std::min<std::size_t>(got / 2, static_cast<std::size_t>(image.width())));
        }
        unpack_tile_16(image, format, RowTile{tiles.bytes.get(), tiles.stride, top - rows + 1, rows}, words, last);
        top -= rows;
        if (cut) break;
    }
    fill_rows(image, top, format.pixel(last));
    return true;
}

}  // namespace

bool BmpImage::read_file(const char* path) {
    std::FILE* stream = path != nullptr ? std::fopen(path, "rb") : nullptr;
    // Rows come from the system in large blocks rather than one call each.
    RawArray<char> buffer;
    if (stream != nullptr && (buffer = allocate_array<char>(read_buffer_bytes))) {
        std::setvbuf(stream, buffer.get(), _IOFBF, read_buffer_bytes);
    }
    const bool ok = read_stream(stream);
    if (stream != nullptr) std::fclose(stream);
    return ok;
}

bool BmpImage::read_stream(std::FILE* stream) {
    if (stream == nullptr) {
        set_bit_depth(1);
        set_size(1, 1);
        return false;
    }
    BmpFileHeader file;
    BmpInfoHeader info;
    const bool complete = read_headers(stream, file, info);
    // A missing signature leaves the image untouched; a signature that did
    // not arrive leaves the record's own, and the short header is refused.
    if (file.bfType != bmp_signature) return false;
    if (!complete) return refuse_header(*this);

    // The resolution is taken before any test, so refused files keep it.
    set_pels_per_meter(info.biXPelsPerMeter, info.biYPelsPerMeter);
    if (!is_readable_format(info)) return refuse_header(*this);
    set_bit_depth(info.biBitCount);
    // Negative heights (top-down rows) are refused.
    if (info.biWidth <= 0 || info.biHeight <= 0) return refuse_header(*this);
    const std::uint64_t pixels = static_cast<std::uint64_t>(info.biWidth) * static_cast<std::uint64_t>(info.biHeight);
    if (pixels > read_pixel_limit()) return refuse_header(*this);
    // Every pixel is set below: from the file, or white (16 bits: the last
    // word) where the file ends.
    if (!set_size_for_overwrite(info.biWidth, info.biHeight)) return refuse_header(*this);

    const std::int64_t off_bits = as_int32(file.bfOffBits);
    if (bit_depth_ == 16) return read_16_bit_pixels(*this, info, off_bits, stream);

    TileBuffer tiles;
    if (!tiles.allocate(row_stride(width_, bit_depth_), height_)) return refuse_header(*this);
    if (has_palette_) {
        read_color_table(*this, info, off_bits, stream);
    } else {
        skip_bytes(at_least_zero(off_bits - headers_size), stream);
    }
    read_rows(*this, tiles, stream);
    return true;
}

}  // namespace tamrik
