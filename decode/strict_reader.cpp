// The strict reader: bottom-up rows of 1, 4, 8, 16, 24 or 32 bits,
// uncompressed or, at 16 bits, with bit-field masks.

#include <algorithm>
#include <cstdint>
#include <limits>

#include "format/bmp_layout.h"
#include "format/byte_order.h"
#include "decode/header_parser.h"
#include "decode/read_rules.h"
#include "decode/refusals.h"
#include "format/row_tile.h"
#include "decode/row_unpackers.h"
#include "decode/strict_reader.h"
#include "format/tile_pipeline.h"
#include "support/allocation.h"
#include "image/bit_depths.h"
#include "tamrik/bmp_image.h"

namespace tamrik::detail {
namespace {

struct Headers {
    BmpFileHeader file;
    BmpInfoHeader info;
};

// The 54 header bytes through the shared parser, under the strict rule
// that the info header is 40 bytes whatever biSize says: not_bmp when the
// signature is not "BM" (one that did not arrive counts as present), then
// bad_header when they were cut short.
Status read_header(ByteSource& source, Headers& h, ReadInfo& out) {
    ParsedHeader parsed;
    const Status status = parse_header(source, parsed, out, HeaderRules::info_40);
    h.file = parsed.file;
    h.info = parsed.info;
    return status;
}

Refusal compression_refusal(std::uint32_t compression, std::uint16_t bit_count) {
    switch (compression) {
        case bi_rle8: return bit_count == 8 ? refusal::rle8 : without_hint(refusal::rle8);
        case bi_rle4: return bit_count == 4 ? refusal::rle4 : without_hint(refusal::rle4);
        case bi_jpeg: return bit_count == 24 ? refusal::rle24 : refusal::jpeg;
        case bi_png: return refusal::png;
        case bi_alphabitfields:
            return bit_count == 16 || bit_count == 32 ? refusal::alpha_bit_fields
                                                      : without_hint(refusal::alpha_bit_fields);
        default: return is_cmyk(compression) ? refusal::cmyk : refusal::unknown_compression;
    }
}

Refusal bit_fields_refusal(std::uint16_t bit_count) {
    switch (bit_count) {
        case 24: return refusal::bit_fields_24;
        case 32: return refusal::bit_fields_32;
        case 1: return refusal::huffman_1d;
        default: return refusal::bit_fields_not_16;
    }
}

// Whether the strict reader takes the layout the header describes: ok, or
// the refusal with its reason.
Status check_layout(const BmpInfoHeader& info, std::uint64_t pixel_limit, ReadInfo& out) {
    // The fields of an OS/2 header shorter than 40 bytes lie elsewhere:
    // whatever they read as, that header is the reason.
    if (is_os2_short_header(info.biSize)) return refuse_strictly(out, os2_header(info.biSize));
    if (info.biCompression != bi_rgb && info.biCompression != bi_bitfields) {
        return refuse_strictly(out, compression_refusal(info.biCompression, info.biBitCount));
    }
    if (info.biCompression == bi_bitfields && info.biBitCount != 16) {
        return refuse_strictly(out, bit_fields_refusal(info.biBitCount));
    }
    if (!is_valid_bit_depth(info.biBitCount)) {
        if (info.biBitCount == 2) return refuse_strictly(out, refusal::two_bits);
        if (info.biBitCount == 64) return refuse_strictly(out, refusal::sixty_four_bits);
        return refuse_strictly(out, refusal::impossible_bits);
    }
    if (info.biWidth <= 0) return refuse_strictly(out, refusal::width_below_1);
    if (info.biHeight == 0) return refuse_strictly(out, refusal::height_0);
    if (info.biHeight < 0) return refuse_strictly(out, refusal::top_down);
    const std::uint64_t pixels = static_cast<std::uint64_t>(info.biWidth) * static_cast<std::uint64_t>(info.biHeight);
    if (pixels > pixel_limit) return Status::too_many_pixels;
    return Status::ok;
}

std::uint64_t at_least_zero(std::int64_t n) { return n > 0 ? static_cast<std::uint64_t>(n) : 0; }

// The colour table follows a 40-byte info header at byte 54. A longer info
// header that ends at or before the pixel data puts it right after itself
// instead, and bfOffBits then counts from there. Entries that bfOffBits
// leaves no room for are white; the table's full size is skipped.
void read_color_table(BmpImage& image, const Headers& h, ByteSource& source) {
    const std::int64_t off_bits = as_int32(h.file.bfOffBits);
    std::int64_t table_start = headers_size;
    const std::int64_t info_end = file_header_size + static_cast<std::int64_t>(h.info.biSize);
    if (h.info.biSize > info_header_size && info_end <= off_bits) {
        source.skip(static_cast<std::uint64_t>(info_end - table_start));
        table_start = info_end;
    }
    const std::int32_t entries = color_table_entries(image.bit_depth());
    std::int64_t n = (off_bits - table_start) / entry_bytes;
    if (n > entries) n = entries;
    std::int32_t first_white = 0;
    if (n > 0) {
        std::uint8_t bytes[entry_bytes * 256];
        const std::size_t got = source.read(bytes, static_cast<std::size_t>(entry_bytes * n));
        // An entry cut short by the end of the file keeps its standard colour.
        for (std::size_t k = 0; k < got / entry_bytes; ++k) {
            const std::uint8_t* e = bytes + entry_bytes * k;
            image.set_color(static_cast<std::int32_t>(k), Pixel{e[0], e[1], e[2], e[3]});
        }
        first_white = static_cast<std::int32_t>(n);
    }
    for (std::int32_t k = first_white; k < entries; ++k) image.set_color(k, white_pixel);
    source.skip(at_least_zero(off_bits - table_start - std::int64_t{entry_bytes} * entries));
}

// Right shift that brings a mask's value down to five bits or fewer.
unsigned mask_shift(std::uint16_t mask) {
    unsigned shift = 0;
    for (; mask > 31; mask = static_cast<std::uint16_t>(mask >> 1)) ++shift;
    return shift;
}

// The masks of a 16-bit file, and the gap after them is passed over.
WordFormat read_masks(const Headers& h, ByteSource& source) {
    std::uint16_t masks[3] = {red_mask_555, green_mask_555, blue_mask_555};
    std::int64_t gap = as_int32(h.file.bfOffBits) - std::int64_t{headers_size};
    if (h.info.biCompression == bi_bitfields) {
        // Only the low half of each 4-byte mask field counts.
        std::uint8_t bytes[bit_field_mask_bytes];
        const std::size_t got = source.read(bytes, sizeof bytes);
        for (std::size_t c = 0; c < 3; ++c) {
            if (4 * c + 2 <= got) masks[c] = get_le16(bytes + 4 * c);
        }
        gap -= bit_field_mask_bytes;
    }
    source.skip(at_least_zero(gap));
    return WordFormat{{masks[0], mask_shift(masks[0])},
                      {masks[1], mask_shift(masks[1])},
                      {masks[2], mask_shift(masks[2])}};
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

// Rows 0 .. last, which the file did not supply.
void fill_rows(BmpImage& image, std::int32_t last, Pixel pixel) {
    if (last < 0) return;
    std::fill_n(image.row(0), static_cast<std::size_t>(last + 1) * static_cast<std::size_t>(image.width()), pixel);
}

// Rows read on the caller's thread in file order and unpacked on
// plan.threads (two or more) threads, as read_rows does, or with words (16
// bits) as read_16_bit_rows does. False, having read nothing, without the
// memory for the slots.
class ThreadedRows {
public:
    ThreadedRows(BmpImage& image, ByteSource& source, std::size_t row_bytes, const TilePlan& plan,
                 const WordFormat* words = nullptr)
        : image_(image),
          source_(source),
          row_bytes_(row_bytes),
          stride_(row_bytes + row_slack),
          plan_(plan),
          tiles_((image.height() + plan.rows - 1) / plan.rows),
          format_(words) {}

    bool run() {
        const std::size_t tile_bytes = static_cast<std::size_t>(plan_.rows) * stride_;
        if (tile_bytes > std::numeric_limits<std::size_t>::max() / plan_.slots) return false;
        bytes_ = allocate_array<std::uint8_t>(plan_.slots * tile_bytes);
        read_ = allocate_array<std::int32_t>(plan_.slots);
        if (format_) {
            words_ = allocate_array<std::int32_t>(plan_.slots * static_cast<std::size_t>(plan_.rows));
            before_ = allocate_array<std::uint16_t>(plan_.slots);
            if (!words_ || !before_) return false;
        }
        if (!bytes_ || !read_) return false;
        if (TilePipeline::run(tile_work<true>(*this), tiles_, plan_.slots, plan_.threads) ==
            TilePipeline::Outcome::not_run) {
            return false;
        }
        fill_rows(image_, unread_top_, format_ ? format_->pixel(last_) : white_pixel);
        return true;
    }

    // 16 bits: a row cut short counts with the words it has, and the last
    // word read so far is carried from tile to tile in file order.
    bool fill(std::int32_t n, std::size_t slot) {
        const RowTile tile = tile_of(n, slot);
        std::int32_t rows = 0;
        bool cut = false;
        while (rows < tile.count && !cut) {
            std::uint8_t* row = tile.buffer + static_cast<std::size_t>(rows) * stride_;
            const std::size_t got = source_.read(row, row_bytes_);
            cut = got < row_bytes_;
            if (!format_) {
                rows += cut ? 0 : 1;
                continue;
            }
            const auto words =
                static_cast<std::int32_t>(std::min<std::size_t>(got / 2, static_cast<std::size_t>(image_.width())));
            if (rows == 0) before_[slot] = last_;
            words_[slot * static_cast<std::size_t>(plan_.rows) + static_cast<std::size_t>(rows)] = words;
            if (words > 0) last_ = get_le16(row + 2 * static_cast<std::size_t>(words - 1));
            ++rows;
        }
        read_[slot] = rows;
        if (!cut) return true;
        unread_top_ = tile.first + tile.count - 1 - rows;
        return false;
    }

    void make_tiles(TilePipeline& pipeline) {
        std::int32_t n = 0;
        std::size_t slot = 0;
        while (pipeline.next(n, slot)) {
            const RowTile tile = tile_of(n, slot);
            const std::int32_t rows = read_[slot];
            const RowTile part{tile.buffer, stride_, tile.first + tile.count - rows, rows};
            if (rows > 0 && format_) {
                std::uint16_t last = before_[slot];
                unpack_tile_16(image_, *format_, part, words_.get() + slot * static_cast<std::size_t>(plan_.rows),
                               last);
            } else if (rows > 0) {
                unpack_tile(image_, part);
            }
            pipeline.made(n, slot);
        }
    }

    bool hand_over(std::int32_t, std::size_t) { return true; }

private:
    // Tile n in file order: rows aligned as read_rows takes them.
    RowTile tile_of(std::int32_t n, std::size_t slot) const {
        const std::int32_t first = (tiles_ - 1 - n) * plan_.rows;
        return RowTile{bytes_.get() + slot * static_cast<std::size_t>(plan_.rows) * stride_, stride_, first,
                       std::min(plan_.rows, image_.height() - first)};
    }

    BmpImage& image_;
    ByteSource& source_;
    const std::size_t row_bytes_;
    const std::size_t stride_;
    const TilePlan plan_;
    const std::int32_t tiles_;
    const WordFormat* format_;
    RawArray<std::uint8_t> bytes_;
    RawArray<std::int32_t> read_;     // per slot: the rows read (whole ones but at 16 bits)
    RawArray<std::int32_t> words_;    // 16 bits, per slot and row: the words that arrived
    RawArray<std::uint16_t> before_;  // 16 bits, per slot: the last word before its tile
    std::uint16_t last_ = 0;
    std::int32_t unread_top_ = -1;
};

// Rows of 1, 4, 8, 24 and 32 bits, bottom row first, until one is cut
// short; the rows above it stay white.
void read_rows(BmpImage& image, const TileBuffer& tiles, ByteSource& source) {
    std::int32_t top = image.height() - 1;
    while (top >= 0) {
        const std::int32_t first = top / tiles.rows * tiles.rows;
        std::int32_t whole = 0;
        while (whole < top - first + 1 && source.read(tiles.slot(whole), tiles.row_bytes) == tiles.row_bytes) ++whole;
        if (whole > 0) unpack_tile(image, RowTile{tiles.bytes.get(), tiles.stride, top - whole + 1, whole});
        const bool cut = whole < top - first + 1;
        top -= whole;
        if (cut) break;
    }
    fill_rows(image, top, white_pixel);
}

// 16-bit rows: every pixel is converted, also past the end of the file,
// where the last word read stands in for the missing ones (and black
// before any word has arrived).
void read_16_bit_rows(BmpImage& image, const WordFormat& format, const TileBuffer& tiles, ByteSource& source) {
    std::uint16_t last = 0;
    std::int32_t words[256];
    std::int32_t top = image.height() - 1;
    while (top >= 0) {
        const std::int32_t first = top / tiles.rows * tiles.rows;
        std::int32_t rows = 0;
        bool cut = false;
        while (rows < top - first + 1 && !cut) {
            const std::size_t got = source.read(tiles.slot(rows), tiles.row_bytes);
            cut = got < tiles.row_bytes;
            words[rows++] =
                static_cast<std::int32_t>(std::min<std::size_t>(got / 2, static_cast<std::size_t>(image.width())));
        }
        unpack_tile_16(image, format, RowTile{tiles.bytes.get(), tiles.stride, top - rows + 1, rows}, words, last);
        top -= rows;
        if (cut) break;
    }
    fill_rows(image, top, format.pixel(last));
}

}  // namespace

Status read_strict(BmpImage& image, ByteSource& source, const ReadOptions& options, ReadInfo& info) {
    Headers h;
    const Status header = read_header(source, h, info);
    if (header == Status::not_bmp) return header;  // the image is left alone
    if (header != Status::ok) return refuse(image, header);

    // The resolution is taken before any test, so refused files keep it.
    image.set_pels_per_meter(h.info.biXPelsPerMeter, h.info.biYPelsPerMeter);
    const std::uint64_t limit = pixel_limit_of(options);
    const Status layout = check_layout(h.info, limit, info);
    if (layout != Status::ok) return refuse(image, layout);

    image.set_bit_depth(h.info.biBitCount);
    // Every pixel is set below: from the file, or white (16 bits: the last
    // word) where the file ends.
    TileBuffer tiles;
    if (!image.set_size_for_overwrite(h.info.biWidth, h.info.biHeight) ||
        !tiles.allocate(row_stride(image.width(), image.bit_depth()), image.height())) {
        return refuse(image, Status::out_of_memory);
    }
    const TilePlan plan =
        plan_tiles(requested_threads(options.threads), tiles.stride, image.height(),
                   static_cast<std::uint64_t>(tiles.row_bytes) * static_cast<std::uint64_t>(image.height()));
    if (image.bit_depth() == 16) {
        const WordFormat format = read_masks(h, source);
        if (plan.threads < 2 || !ThreadedRows(image, source, tiles.row_bytes, plan, &format).run()) {
            read_16_bit_rows(image, format, tiles, source);
        }
    } else {
        if (image.has_color_table()) {
            read_color_table(image, h, source);
        } else {
            source.skip(at_least_zero(as_int32(h.file.bfOffBits) - std::int64_t{headers_size}));
        }
        if (plan.threads < 2 || !ThreadedRows(image, source, tiles.row_bytes, plan).run()) {
            read_rows(image, tiles, source);
        }
    }
    // The fourth bytes of 32-bit pixels and of colour-table entries are
    // stored, but as in every BI_RGB file they carry no alpha.
    return source.ended() ? Status::truncated : Status::ok;
}

}  // namespace tamrik::detail
