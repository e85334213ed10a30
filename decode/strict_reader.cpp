// The strict reader: bottom-up rows of 1, 4, 8, 16, 24 or 32 bits,
// uncompressed or, at 16 bits, with bit-field masks.

#include "decode/strict_reader.h"

#include <algorithm>
#include <cstdint>

#include "decode/header_parser.h"
#include "decode/read_rules.h"
#include "decode/refusals.h"
#include "decode/row_unpackers.h"
#include "decode/stored_rows.h"
#include "format/bmp_layout.h"
#include "format/byte_order.h"
#include "format/row_tile.h"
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

// Whether the strict reader takes the layout the header describes: ok, or
// the refusal with its reason.
Status check_layout(const BmpInfoHeader& info, std::uint64_t pixel_limit, ReadInfo& out) {
    const Refusal layout = layout::verdict(layout::Reader::strict, info.biSize, info.biCompression, info.biBitCount);
    if (layout.status != Status::ok) return refuse_strictly(out, layout);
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
            const std::uint32_t at = channel_mask_offsets[c] - info_header_size;
            if (at + 2 <= got) masks[c] = get_le16(bytes + at);
        }
        gap -= bit_field_mask_bytes;
    }
    source.skip(at_least_zero(gap));
    return WordFormat{{masks[0], mask_shift(masks[0])},
                      {masks[1], mask_shift(masks[1])},
                      {masks[2], mask_shift(masks[2])}};
}

// 16-bit pixels the file does not supply take the pixel of the last word
// it did supply in file order, or of word 0 before any: in the row it cut
// short (kept by the rule, its missing bytes zero) from its first missing
// word on, and in every row after it.
void fill_past_end_16(BmpImage& image, const WordFormat& format, const RowsRead& read) {
    if (!read.cut) return;
    const std::int32_t width = image.width();
    const std::int32_t cut_row = image.height() - read.rows;
    const auto present =
        static_cast<std::int32_t>(std::min<std::size_t>(read.cut_bytes / 2, static_cast<std::size_t>(width)));
    Pixel last = format.pixel(0);
    if (present > 0) {
        last = image.row(cut_row)[present - 1];
    } else if (cut_row + 1 < image.height()) {
        last = image.row(cut_row + 1)[width - 1];
    }
    std::fill(image.row(cut_row) + present, image.row(cut_row) + width, last);
    fill_unread_rows(image, false, read.rows, last);
}

// The rows from the source's position, bottom row first: a row counts once
// all its bytes arrived, padding included. Of 1 to 32 bits but 16, the
// rows from the one cut short on stay white; of 16 bits, see
// fill_past_end_16. False without the memory for the rows.
bool read_rows(BmpImage& image, const WordFormat* words, ByteSource& source, int threads) {
    RowRule rule;
    rule.stored = static_cast<std::size_t>(row_stride(image.width(), image.bit_depth()));
    rule.counted = rule.stored;
    rule.slot = rule.stored;
    rule.keep_cut_row = words != nullptr;
    const auto read = [&](auto convert) { return read_stored_rows(source, rule, image.height(), threads, convert); };
    if (words == nullptr) {
        const RowsRead done = read([&](const RowTile& tile) { unpack_tile(image, tile); });
        if (done.rows < 0) return false;
        fill_unread_rows(image, false, done.rows, white_pixel);
        return true;
    }
    const RowsRead done = read([&](const RowTile& tile) { unpack_tile_16(image, *words, tile); });
    if (done.rows < 0) return false;
    fill_past_end_16(image, *words, done);
    return true;
}

}  // namespace

std::uint64_t strict_file_bytes(ByteSource& source, const ReadOptions& options) {
    Headers h;
    ReadInfo info;
    if (read_header(source, h, info) != Status::ok) return headers_size;
    if (check_layout(h.info, pixel_limit_of(options), info) != Status::ok) return headers_size;
    // The rows follow the table, the masks or the gap, at bfOffBits or,
    // where that lies inside the headers, no later than their end.
    const std::uint64_t prologue = headers_size + (h.info.biCompression == bi_bitfields ? bit_field_mask_bytes : 0);
    const std::uint64_t rows =
        row_stride(h.info.biWidth, h.info.biBitCount) * static_cast<std::uint64_t>(h.info.biHeight);
    return std::max<std::uint64_t>(h.file.bfOffBits, prologue) + rows;
}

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
    if (!image.set_size_for_overwrite(h.info.biWidth, h.info.biHeight)) return refuse(image, Status::out_of_memory);
    bool rows_read = false;
    if (image.bit_depth() == 16) {
        const WordFormat format = read_masks(h, source);
        rows_read = read_rows(image, &format, source, options.threads);
    } else {
        if (image.has_color_table()) {
            read_color_table(image, h, source);
        } else {
            source.skip(at_least_zero(as_int32(h.file.bfOffBits) - std::int64_t{headers_size}));
        }
        rows_read = read_rows(image, nullptr, source, options.threads);
    }
    if (!rows_read) return refuse(image, Status::out_of_memory);
    // The fourth bytes of 32-bit pixels and of colour-table entries are
    // stored, but as in every BI_RGB file they carry no alpha.
    return source.ended() ? Status::truncated : Status::ok;
}

}  // namespace tamrik::detail
