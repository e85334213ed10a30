#include "bmpio/full_decoder.h"

#include <algorithm>

#include "bmpio/bmp_layout.h"
#include "bmpio/decode_parts.h"
#include "bmpio/header_parser.h"
#include "bmpio/os2_headers.h"
#include "bmpio/read_rules.h"
#include "bmpio/row_unpackers.h"
#include "image/bit_depths.h"

namespace tamrik::detail {
namespace {

// An index past the file's colour table reads as opaque black, as Pillow
// gives it; nothing outside the table is read.
constexpr Pixel past_table{0, 0, 0, 255};

bool is_rle(std::uint32_t compression) { return compression == bi_rle8 || compression == bi_rle4; }

// ok, or the refusal of a layout the decoder does not take, with its reason.
Status check_format(const ParsedHeader& h, ReadInfo& info) {
    const auto refuse_as = [&info](Status status, const char* detail) {
        info.detail = detail;
        return status;
    };
    const std::uint32_t c = h.compression();
    const std::uint32_t depth = h.depth();
    const bool os2 = h.kind == HeaderKind::os2_v2;
    if ((os2 && c == os2_huffman_1d) || (c == bi_bitfields && depth == 1)) {
        return refuse_as(Status::unsupported, "Huffman 1D compression");
    }
    if (os2 && c == os2_rle24) return refuse_as(Status::unsupported, "RLE24 compression");
    if (c == bi_jpeg) return refuse_as(Status::unsupported, "JPEG compression");
    if (c == bi_png) return refuse_as(Status::unsupported, "PNG compression");
    if (c >= 11 && c <= 13) return refuse_as(Status::unsupported, "CMYK compression");
    if (c != bi_rgb && !is_rle(c) && !has_bit_fields(c)) return refuse_as(Status::unsupported, "unknown compression");
    if (depth == 64) return refuse_as(Status::unsupported, "64 bits per pixel");
    // 2 bits beside the image's own depths: such an image is held at 4.
    if (depth != 2 && !is_valid_bit_depth(static_cast<std::int32_t>(depth))) {
        return refuse_as(Status::bad_header, "impossible bits per pixel");
    }
    if (c == bi_rle8 && depth != 8) return refuse_as(Status::bad_header, "RLE8 at a depth other than 8 bits");
    if (c == bi_rle4 && depth != 4) return refuse_as(Status::bad_header, "RLE4 at a depth other than 4 bits");
    if (has_bit_fields(c) && depth == 24) return refuse_as(Status::unsupported, "bit fields at 24 bits");
    if (has_bit_fields(c) && depth != 16 && depth != 32) {
        return refuse_as(Status::bad_header, "bit fields at a palette depth");
    }
    if (h.width <= 0) return refuse_as(Status::bad_header, "width below 1");
    if (h.height <= 0) return refuse_as(Status::bad_header, "height below 1");
    return Status::ok;
}

// The least number of pixel-data bytes the header announces: every stored
// row, or for RLE two bytes for each 255 pixels (one run of the longest).
std::uint64_t least_data_bytes(const ParsedHeader& h) {
    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height);
    if (is_rle(h.compression())) return (pixels + 254) / 255 * 2;
    return row_stride(h.width, static_cast<std::int32_t>(h.depth())) * static_cast<std::uint64_t>(h.height);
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
    std::uint8_t bytes[4 * 256];
    const std::size_t got = source.read(bytes, n * h.entry_bytes) / h.entry_bytes;
    for (std::size_t k = 0; k < got; ++k) {
        const std::uint8_t* e = bytes + k * h.entry_bytes;
        palette[k] = Pixel{e[0], e[1], e[2], 255};
    }
}

bool is_bgra(const std::uint32_t* m) {
    return m[0] == 0x00FF0000 && m[1] == 0x0000FF00 && m[2] == 0x000000FF;
}

// The stored rows after the table, in the way the depth and compression
// want, converted on the threads that `threads` asks for where the image is
// large enough. Returns the whole rows read, or -1 when memory runs out.
std::int32_t read_rows(BmpImage& image, const ParsedHeader& h, const BitFieldsFormat& fields,
                       ByteSource& source, int threads) {
    const std::int32_t depth = static_cast<std::int32_t>(h.depth());
    const std::size_t stored = static_cast<std::size_t>(row_stride(image.width(), depth));
    StoredRows rows;
    if (!rows.allocate(depth == 2 ? row_stride(image.width(), 4) : stored, image.height(), h.top_down)) return -1;
    const TilePlan plan = plan_tiles(requested_threads(threads), rows.stride(), image.height(),
                                     static_cast<std::uint64_t>(stored) * static_cast<std::uint64_t>(image.height()));
    const auto read = [&](auto convert) {
        if (plan.threads >= 2) {
            const std::int32_t done = read_stored_rows_threaded(source, rows, stored, plan, convert);
            if (done >= 0) return done;
        }
        return read_stored_rows(source, rows, stored, convert);
    };
    if (depth == 2) {
        return read([&](const RowTile& tile) {
            widen_two_bit_tile(tile, image.width());
            unpack_tile(image, tile);
        });
    }
    if (depth <= 8) return read([&](const RowTile& tile) { unpack_tile(image, tile); });
    const bool direct = depth == 24 || (depth == 32 && (!has_bit_fields(h.compression()) || is_bgra(fields.mask)));
    if (direct && depth == 32 && fields.alpha && fields.mask[3] == 0xFF000000) {
        return read([&](const RowTile& tile) { unpack_tile(image, tile); });
    }
    if (direct && !fields.alpha) {
        return read([&](const RowTile& tile) { unpack_tile_opaque(image, depth, tile); });
    }
    return read([&](const RowTile& tile) {
        unpack_bit_fields_tile(image, fields, static_cast<std::uint32_t>(depth), tile);
    });
}

}  // namespace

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
    const Status format = check_format(h, info);
    if (format != Status::ok) return refuse(image, format);
    BitFieldsFormat fields{};
    if (h.depth() == 16 || h.depth() == 32) {
        const char* why = "";
        if (!bit_fields_format(h, fields, why)) {
            info.detail = why;
            return refuse(image, Status::bad_header);
        }
    }
    const std::uint64_t limit = pixel_limit_of(options);
    if (static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(h.height) > limit) {
        return refuse(image, Status::too_many_pixels);
    }
    if (h.off_bits < h.table_start) {
        info.detail = "pixel data inside the headers";
        return refuse(image, Status::bad_header);
    }

    Pixel palette[256];
    const bool indexed = h.depth() <= 8;
    if (indexed) read_palette(h, source, palette);
    const std::uint64_t taken = h.table_start + (indexed ? std::uint64_t{table_entries(h)} * h.entry_bytes : 0);
    source.skip(h.off_bits - taken);
    // A header announcing more than the file holds costs no pixel memory.
    if (source.known() && !options.allow_truncated && source.remaining() < least_data_bytes(h)) {
        info.detail = "pixel data shorter than the header announces";
        return refuse(image, Status::bad_header);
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
