#include "decode/full_decoder.h"

#include <algorithm>

#include "decode/full_decoder_parts.h"
#include "decode/header_parser.h"
#include "decode/read_rules.h"
#include "decode/refusals.h"
#include "decode/rle_scan.h"
#include "decode/row_unpackers.h"
#include "format/bmp_layout.h"

namespace tamrik::detail {
namespace {

// An index past the file's colour table reads as opaque black, as Pillow
// gives it; nothing outside the table is read.
constexpr Pixel past_table{0, 0, 0, 255};

// ok, or the refusal of a layout the decoder does not take, with its reason.
Status check_format(const ParsedHeader& h, ReadInfo& info) {
    const Refusal layout = layout::verdict(layout::Reader::full, h.info.biSize, h.compression(), h.depth());
    if (layout.status != Status::ok) return refuse_for(info, layout);
    if (h.width <= 0) return refuse_for(info, refusal::width_below_1);
    if (h.height <= 0) return refuse_for(info, refusal::height_below_1);
    return Status::ok;
}

// The pixel-data bytes that stored rows need: every row but the last
// whole, and of the last its pixels (its padding may be missing).
std::uint64_t least_row_bytes(const ParsedHeader& h) {
    const std::int32_t depth = static_cast<std::int32_t>(h.depth());
    const std::uint64_t pixels_bits = static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(depth);
    return row_stride(h.width, depth) * (static_cast<std::uint64_t>(h.height) - 1) + (pixels_bits + 7) / 8;
}

// Whether the RLE data from the source's position reaches its end before
// the source does, in one pass of a fixed buffer; the source is back at its
// position afterwards. A source of unknown size cannot be passed twice and
// is decoded as it comes.
bool rle_data_complete(const ParsedHeader& h, ByteSource& source) {
    if (!source.known()) return true;
    const ByteSource::Mark start = source.mark();
    RleScan scan(h.height, h.compression() == bi_rle4);
    std::uint8_t buffer[std::size_t{16} << 10];
    for (std::size_t got = sizeof buffer; got == sizeof buffer && !scan.complete();) {
        got = source.read(buffer, sizeof buffer);
        scan.feed(buffer, got);
    }
    source.rewind(start);
    return scan.complete();
}

// Entries the table holds: biClrUsed where it is set and fits the depth,
// else the depth's full count, and never more than lie before the pixels.
std::uint32_t table_entries(const ParsedHeader& h) {
    const std::uint32_t full = 1u << h.depth();
    std::uint32_t n = h.info.biClrUsed > 0 && h.info.biClrUsed <= full ? h.info.biClrUsed : full;
    const std::uint64_t room = h.off_bits > h.table_start ? (h.off_bits - h.table_start) / h.entry_bytes : 0;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, room));
}

// The colour table into palette (all 256 entries set); the file's fourth
// byte of an entry is reserved, so every entry is opaque.
void read_palette(const ParsedHeader& h, ByteSource& source, Pixel palette[256]) {
    std::fill_n(palette, 256, past_table);
    const std::uint32_t n = table_entries(h);
    std::uint8_t bytes[entry_bytes * 256];
    const std::size_t got = source.read(bytes, std::size_t{n} * h.entry_bytes) / h.entry_bytes;
    for (std::size_t k = 0; k < got; ++k) {
        const std::uint8_t* e = bytes + k * h.entry_bytes;
        palette[k] = Pixel{e[0], e[1], e[2], 255};
    }
}

bool is_bgra(const std::uint32_t* m) {
    return m[0] == red_mask_8888 && m[1] == green_mask_8888 && m[2] == blue_mask_8888;
}

// 2 bits per pixel, a depth of the Windows platforms: the image cannot hold
// it, so rows are widened to 4 bits with the same indices in place (each
// buffer holds a 4-bit row) and the image is kept at 4 bits with the file's
// four colours.
void widen_two_bit_tile(const RowTile& tile, std::int32_t width) {
    const std::size_t in_bytes = (static_cast<std::size_t>(width) + 3) / 4;
    for (std::int32_t k = 0; k < tile.count; ++k) {
        std::uint8_t* row = tile.buffer + static_cast<std::size_t>(k) * tile.stride;
        // From the end, so that no byte is overwritten before it is read.
        for (std::size_t j = in_bytes; j-- > 0;) {
            const unsigned b = row[j];
            row[2 * j] = static_cast<std::uint8_t>(((b >> 6) << 4) | ((b >> 4) & 3));
            row[2 * j + 1] = static_cast<std::uint8_t>((((b >> 2) & 3) << 4) | (b & 3));
        }
    }
}

// The stored rows after the table, in the way the depth and compression
// want, converted on the threads that `threads` asks for where the image is
// large enough. A row counts when its pixel bytes arrived (its padding may
// be missing). Returns the rows read, or -1 when memory runs out.
std::int32_t read_rows(BmpImage& image, const ParsedHeader& h, const BitFieldsFormat& fields, ByteSource& source,
                       int threads) {
    const std::int32_t depth = static_cast<std::int32_t>(h.depth());
    RowRule rule;
    rule.stored = static_cast<std::size_t>(row_stride(image.width(), depth));
    rule.counted = static_cast<std::size_t>(
        (static_cast<std::uint64_t>(image.width()) * static_cast<std::uint64_t>(depth) + 7) / 8);
    rule.slot = depth == 2 ? static_cast<std::size_t>(row_stride(image.width(), 4)) : rule.stored;
    rule.top_down = h.top_down;
    const auto read = [&](auto convert) {
        return read_stored_rows(source, rule, image.height(), threads, convert).rows;
    };
    if (depth == 2) {
        return read([&](const RowTile& tile) {
            widen_two_bit_tile(tile, image.width());
            unpack_tile(image, tile);
        });
    }
    if (depth <= 8) return read([&](const RowTile& tile) { unpack_tile(image, tile); });
    const bool direct = depth == 24 || (depth == 32 && (!has_bit_fields(h.compression()) || is_bgra(fields.mask)));
    if (direct && depth == 32 && fields.alpha && fields.mask[3] == alpha_mask_8888) {
        return read([&](const RowTile& tile) { unpack_tile(image, tile); });
    }
    if (direct && !fields.alpha) {
        return read([&](const RowTile& tile) { unpack_tile_opaque(image, depth, tile); });
    }
    return read(
        [&](const RowTile& tile) { unpack_bit_fields_tile(image, fields, static_cast<std::uint32_t>(depth), tile); });
}

}  // namespace

Status accept_header(const ParsedHeader& h, const ReadOptions& options, BitFieldsFormat& fields, ReadInfo& info) {
    const Status format = check_format(h, info);
    if (format != Status::ok) return format;
    if (h.depth() == 16 || h.depth() == 32) {
        const Status masks = bit_fields_format(h, fields, info);
        if (masks != Status::ok) return masks;
    }
    if (static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height) > pixel_limit_of(options)) {
        return refuse_for(info, refusal::too_many_pixels);
    }
    if (h.off_bits < h.table_start) return refuse_for(info, refusal::data_inside_headers);
    return Status::ok;
}

std::uint64_t stored_data_bytes(const ParsedHeader& h) {
    return row_stride(h.width, static_cast<std::int32_t>(h.depth())) * static_cast<std::uint64_t>(h.height);
}

Status read_full(BmpImage& image, ByteSource& source, const ReadOptions& options, ReadInfo* info_out) {
    ReadInfo local;
    ReadInfo& info = info_out != nullptr ? *info_out : local;
    info = ReadInfo{};
    ParsedHeader h;
    const Status parsed = parse_header(source, h, info);
    if (parsed == Status::not_bmp) return parsed;  // the image is left alone
    if (parsed != Status::ok) return refuse(image, parsed);

    // The resolution is taken before any test, so refused files keep it.
    image.set_pels_per_meter(h.info.biXPelsPerMeter, h.info.biYPelsPerMeter);
    BitFieldsFormat fields{};
    const Status accepted = accept_header(h, options, fields, info);
    if (accepted != Status::ok) return refuse(image, accepted);

    Pixel palette[256];
    const bool indexed = h.depth() <= 8;
    if (indexed) read_palette(h, source, palette);
    const std::uint64_t taken = h.table_start + (indexed ? std::uint64_t{table_entries(h)} * h.entry_bytes : 0);
    source.skip(h.off_bits - taken);
    // Data that cannot make the whole file costs no pixel memory.
    if (!options.allow_truncated) {
        if (is_rle(h.compression())) {
            if (!rle_data_complete(h, source)) return refuse(image, refuse_for(info, refusal::rle_data_short));
        } else if (source.known() && source.remaining() < least_row_bytes(h)) {
            return refuse(image, refuse_for(info, refusal::data_short));
        }
    }

    // 2-bit images are held at 4 bits with the file's colours.
    image.set_bit_depth(h.depth() == 2 ? 4 : static_cast<std::int32_t>(h.depth()));
    if (!image.set_size_for_overwrite(h.width, h.height)) return refuse(image, Status::out_of_memory);
    const Pixel unset{indexed ? palette[0].blue : std::uint8_t{0}, indexed ? palette[0].green : std::uint8_t{0},
                      indexed ? palette[0].red : std::uint8_t{0}, 0};
    if (indexed) {
        for (std::int32_t k = 0; k < image.color_count(); ++k) image.set_color(k, palette[k]);
    }

    bool gaps = false;
    Status status = Status::ok;
    if (is_rle(h.compression())) {
        status = read_rle(image, h, source, unset, gaps);
        if (status == Status::out_of_memory) return refuse(image, status);
    } else {
        const std::int32_t done = read_rows(image, h, fields, source, options.threads);
        if (done < 0) return refuse(image, Status::out_of_memory);
        if (done < image.height()) {
            fill_unread_rows(image, h.top_down, done, unset);
            gaps = true;
            status = Status::truncated;
        }
    }
    info.has_alpha = fields.alpha || gaps;
    image.set_has_alpha(info.has_alpha);
    return status;
}

}  // namespace tamrik::detail
