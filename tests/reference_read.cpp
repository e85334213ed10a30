// The plain model of both readers' rules: the strict reader's, and the full
// decoder's.

#include "reference_read.h"

#include <algorithm>
#include <sstream>
#include <string>

#include "test_bytes.h"

namespace tamrik_test {
namespace {

using tamrik::Pixel;
using tamrik::Status;

// Computes from raw BMP bytes what a read must report and leave behind, then compares a real read
// with it. reference_read picks the pixel limit and hands the bytes to read_strictly or
// read_fully, which judge the headers first and decode pixels only once nothing is refused. Both
// fill the same record of status, resolution, depth, size, colour table and pixels.
// read_difference takes that record with the images from before and after the read and returns the
// first mismatch as text. The two rule sets keep separate decoding code because they differ on
// padding, missing table entries and truncation.
constexpr Pixel white{255, 255, 255, 0};

// The standard colour table of a depth, as the image builds it.
std::vector<Pixel> standard_table(std::uint16_t bits) {
    tamrik::BmpImage image;
    image.set_bit_depth(bits);
    std::vector<Pixel> table;
    for (std::int32_t n = 0; n < (1 << bits); ++n) table.push_back(image.get_color(n));
    return table;
}

// The strict rules (ReadOptions::formats = strict).
namespace strict_rules {
std::int64_t signed32(std::uint32_t v) { return v <= 0x7FFFFFFFu ? v : static_cast<std::int64_t>(v) - 0x100000000LL; }

// Finds the shift that brings a 16-bit mask down to 31 or less, so a channel keeps at most five
// bits: 0x7C00 gives 10, and the six-bit 0x07E0 gives 6, which drops its lowest bit. A mask of 0
// gives 0.
unsigned shift_of(std::uint16_t mask) {
    unsigned shift = 0;
    while ((mask >> shift) > 31) ++shift;
    return shift;
}

bool table_depth(std::uint16_t bits) { return bits == 1 || bits == 4 || bits == 8; }

// The order of the tests decides which status wins when several apply: compression 3 at 24 bits is
// unsupported whatever the size, and a width of 0 is bad_header even with a negative height. The
// product is formed only once both sides are known to be positive, so the unsigned casts keep
// their values and the result fits in 64 bits.
Status layout_status(std::uint32_t info_size, std::uint16_t bits, std::uint32_t compression, std::int64_t width,
                     std::int64_t height, std::uint64_t pixel_limit) {
    // An OS/2 header shorter than 40 bytes is the reason, whatever its
    // fields read as.
    if (info_size == 12 || (info_size >= 16 && info_size < 40)) return Status::unsupported;
    Status status = Status::ok;
    if (compression != 0 && compression != 3) {
        status = Status::unsupported;
    } else if (compression == 3 && bits != 16) {
        status = Status::unsupported;
    } else if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        status = bits == 2 || bits == 64 ? Status::unsupported : Status::bad_header;
    } else if (width <= 0 || height == 0) {
        status = Status::bad_header;
    } else if (height < 0) {
        status = Status::unsupported;
    } else if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > pixel_limit) {
        return Status::too_many_pixels;
    }
    return status;
}

// Works in stages that may each return: signature, header length, layout, then table and pixels. A
// file cut short after its headers is not refused; it keeps what could be decoded and gets
// Status::truncated.
ReferenceRead read_strictly(const std::uint8_t* data, std::size_t size, std::uint64_t pixel_limit) {
    ReferenceRead e;
    // A signature that did not arrive leaves the record's own "BM".
    if (size >= 2 && le16(data) != 0x4D42) return e;
    e.status = Status::bad_header;
    if (size < 54) return e;
    const std::uint8_t* info = data + 14;
    const std::int64_t off_bits = signed32(le32(data + 10));
    const std::uint32_t info_size = le32(info);
    const std::int64_t width = signed32(le32(info + 4));
    const std::int64_t height = signed32(le32(info + 8));
    const std::uint16_t bits = le16(info + 14);
    const std::uint32_t compression = le32(info + 16);
    e.takes_resolution = true;
    e.x_pels = static_cast<std::int32_t>(signed32(le32(info + 24)));
    e.y_pels = static_cast<std::int32_t>(signed32(le32(info + 28)));
    e.status = layout_status(info_size, bits, compression, width, height, pixel_limit);
    if (e.status != Status::ok) return e;

    e.depth = bits;
    e.width = static_cast<std::int32_t>(width);
    e.height = static_cast<std::int32_t>(height);
    // Each pixel starts white with a fourth byte of 0. Rows that do not arrive keep this value,
    // and 16-bit pixels keep the 0, since only their three colours are written below.
    e.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), white);
    auto pixel = [&](std::int32_t i, std::int32_t j) -> Pixel& {
        return e.pixels[static_cast<std::size_t>(j) * static_cast<std::size_t>(width) + static_cast<std::size_t>(i)];
    };
    auto have = [&](std::uint64_t end) { return end <= size; };
    // Stored rows: ceil(width x bits / 8) bytes, padded to a multiple of 4.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bits + 31) / 32 * 4;
    std::int64_t start = 54;  // the first stored row

    if (bits == 16) {
        // Without masks 5 bits a channel; with them the low half of each
        // 4-byte mask field.
        std::uint16_t masks[3] = {0x7C00, 0x03E0, 0x001F};
        // off_bits can move the start only forward. With compression 3 the 12 mask bytes come off
        // the gap first: off_bits 70 gives start 66 and gap 4, so rows begin at 70, while off_bits
        // 54 gives gap -12 and rows begin at 66, behind the masks.
        std::int64_t gap = off_bits - 54;
        if (compression == 3) {
            for (int c = 0; c < 3; ++c) {
                if (have(54 + 4 * c + 2)) masks[c] = le16(data + 54 + 4 * c);
            }
            start += 12;
            gap -= 12;
        }
        if (gap > 0) start += gap;
        // Pixels past the end repeat the last whole word; black before any.
        std::uint16_t word = 0;
        for (std::int32_t r = 0; r < e.height; ++r) {
            for (std::int32_t i = 0; i < e.width; ++i) {
                const std::uint64_t at = static_cast<std::uint64_t>(start) + static_cast<std::uint64_t>(r) * stride +
                                         2 * static_cast<std::uint64_t>(i);
                // Tested for each pixel and not for each row, so a 16-bit row cut in the middle
                // still gives its leading pixels, unlike rows at the other depths.
                if (have(at + 2)) word = le16(data + at);
                Pixel& p = pixel(i, e.height - 1 - r);
                p.red = static_cast<std::uint8_t>(((word & masks[0]) >> shift_of(masks[0])) * 8);
                p.green = static_cast<std::uint8_t>(((word & masks[1]) >> shift_of(masks[1])) * 8);
                p.blue = static_cast<std::uint8_t>(((word & masks[2]) >> shift_of(masks[2])) * 8);
            }
        }
    } else {
        if (table_depth(bits)) {
            const std::int32_t entries = 1 << bits;
            e.palette = standard_table(bits);
            // The table follows a 40-byte info header; a longer one that
            // ends before the pixel data moves it behind itself. bfOffBits
            // alone says how many entries there are; entries cut short keep
            // the standard colours, entries left out are white.
            std::int64_t table_start = 54;
            const std::int64_t info_end = 14 + static_cast<std::int64_t>(info_size);
            if (info_size > 40 && info_end <= off_bits) table_start = info_end;
            // n is negative when off_bits lies well before the table, hence the n > 0 tests below.
            // At 4 bits off_bits 94 gives n = 10: entries 0 to 9 come from the file and 10 to 15
            // turn white.
            std::int64_t n = (off_bits - table_start) / 4;
            if (n > entries) n = entries;
            for (std::int64_t k = 0; k < n; ++k) {
                const std::uint64_t at = static_cast<std::uint64_t>(table_start + 4 * k);
                if (have(at + 4))
                    e.palette[static_cast<std::size_t>(k)] = Pixel{data[at], data[at + 1], data[at + 2], data[at + 3]};
            }
            for (std::int64_t k = n > 0 ? n : 0; k < entries; ++k) e.palette[static_cast<std::size_t>(k)] = white;
            // Rows start behind the whole entries counted, not at off_bits itself: at 8 bits
            // off_bits 60 gives one entry and start 58. Only an off_bits beyond a full table is
            // followed exactly: at 4 bits 130 gives 54 + 64 = 118, then a gap of 12.
            start = table_start + 4 * (n > 0 ? n : 0);
            const std::int64_t gap = off_bits - table_start - 4 * entries;
            if (gap > 0) start += gap;
        } else if (off_bits > 54) {
            start = off_bits;
        }
        // Whole rows, bottom row first; the first one cut short and all
        // above it stay white.
        for (std::int32_t r = 0; r < e.height; ++r) {
            const std::uint64_t at = static_cast<std::uint64_t>(start) + static_cast<std::uint64_t>(r) * stride;
            if (!have(at + stride)) break;
            const std::uint8_t* row = data + at;
            const std::int32_t j = e.height - 1 - r;
            for (std::int32_t i = 0; i < e.width; ++i) {
                const auto u = static_cast<std::size_t>(i);
                // Packed pixels run from the high bits down: at 4 bits column 0 is the high half
                // of byte 0, and at 1 bit column 10 sits in byte 1 at shift 5.
                switch (bits) {
                    case 32: pixel(i, j) = Pixel{row[4 * u], row[4 * u + 1], row[4 * u + 2], row[4 * u + 3]}; break;
                    case 24: pixel(i, j) = Pixel{row[3 * u], row[3 * u + 1], row[3 * u + 2], 0}; break;
                    case 8: pixel(i, j) = e.palette[row[u]]; break;
                    case 4: pixel(i, j) = e.palette[(row[u / 2] >> (u % 2 == 0 ? 4 : 0)) & 0x0F]; break;
                    default: pixel(i, j) = e.palette[(row[u / 8] >> (7 - u % 8)) & 1]; break;
                }
            }
        }
    }
    // The reads go on to the end of the last row.
    const std::uint64_t end = static_cast<std::uint64_t>(start) + static_cast<std::uint64_t>(height) * stride;
    e.status = end <= size ? Status::ok : Status::truncated;
    return e;
}

}  // namespace strict_rules

// The full decoder's rules (ReadOptions::formats = all).
namespace full_rules {
std::int32_t s32(std::uint32_t v) {
    return v <= 0x7FFFFFFFu ? static_cast<std::int32_t>(v)
                            : static_cast<std::int32_t>(static_cast<std::int64_t>(v) - 0x100000000LL);
}

// The defaults stand wherever a header is too short to hold a field: a 12-byte one sets neither
// resolution nor compression, so these remain 3780 and 0. table_start also moves past masks stored
// behind the header.
struct Header {
    std::uint32_t size = 0, off_bits = 0;
    bool os2_v1 = false, os2_v2 = false;
    std::int32_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0, colors_used = 0;
    std::int32_t x_pels = 3780, y_pels = 3780;
    std::uint32_t masks[4] = {0, 0, 0, 0};
    std::uint64_t table_start = 0;
};

// The OS/2 version 2 test in read_fully covers 16 to 64 and must leave these sizes out, because
// 40, 52 and 56 fall inside that range.
bool known_windows_size(std::uint32_t s) { return s == 40 || s == 52 || s == 56 || s == 108 || s >= 124; }

// Channel value v of a mask's largest value max, scaled to 0..255.
std::uint8_t scale(std::uint32_t word, std::uint32_t mask) {
    if (mask == 0) return 0;
    unsigned shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const std::uint64_t max = mask >> shift;
    // The product is formed in 64 bits because a wide mask would overflow 32, and the division
    // rounds down: with a five-bit mask 31 gives 255 and 16 gives 4080 / 31 = 131.
    return static_cast<std::uint8_t>(((word & mask) >> shift) * std::uint64_t{255} / max);
}

bool contiguous(std::uint32_t mask) {
    if (mask == 0) return true;
    while ((mask & 1u) == 0) mask >>= 1;
    // Once the low zeros are gone, an unbroken run of ones shares no bit with the number one above
    // it: 7 & 8 is 0, while 5 & 6 is 4. A mask of all 32 bits wraps to 0 and passes.
    return (mask & (mask + 1)) == 0;
}

// Parses and refuses first, then decodes. Each refusal returns at once, so the order of the tests
// is the order in which statuses win. Depth, size, table and pixels are filled only after the last
// refusal, so a refused record carries just its status and, once parsed, the resolution.
ReferenceRead read_fully(const std::uint8_t* data, std::size_t size, std::uint64_t pixel_limit, bool allow_truncated) {
    ReferenceRead r;
    r.status = Status::ok;
    const auto refuse = [&r](Status s) {
        r.status = s;
        return r;
    };
    if (size >= 2 && le16(data) != 0x4D42) return refuse(Status::not_bmp);
    if (size < 18) return refuse(Status::bad_header);
    Header h;
    h.off_bits = le32(data + 10);
    h.size = le32(data + 14);
    if (h.size == 12) {
        h.os2_v1 = true;
    } else if (h.size >= 16 && h.size <= 64 && !known_windows_size(h.size)) {
        h.os2_v2 = true;
    } else if (!known_windows_size(h.size)) {
        return refuse(Status::bad_header);
    }
    // Only the first 124 bytes of a longer header have to be present here, but table_start below
    // still counts its full size.
    const std::uint32_t kept = std::min<std::uint32_t>(h.size, 124);
    if (size < 14 + std::uint64_t{kept}) return refuse(Status::bad_header);
    const std::uint8_t* in = data + 14;
    if (h.os2_v1) {
        h.width = le16(in + 4);
        h.height = le16(in + 6);
        h.bits = le16(in + 10);
    } else {
        // Each field is read only when the header holds it whole: a 16-byte header gives size and
        // depth and leaves compression at 0 and the resolution at its default.
        const std::uint32_t n = std::min<std::uint32_t>(kept, 40);
        if (n >= 8) h.width = s32(le32(in + 4));
        if (n >= 12) h.height = s32(le32(in + 8));
        if (n >= 16) h.bits = le16(in + 14);
        if (n >= 20) h.compression = le32(in + 16);
        if (n >= 28) h.x_pels = s32(le32(in + 24));
        if (n >= 32) h.y_pels = s32(le32(in + 28));
        if (n >= 36) h.colors_used = le32(in + 32);
    }
    h.table_start = 14 + std::uint64_t{h.size};
    const bool bit_fields = h.compression == 3 || h.compression == 6;
    if (!h.os2_v1 && !h.os2_v2 && bit_fields) {
        // A header of 52 bytes or more holds the colour masks itself, and from 56 on the alpha
        // mask too. Behind a 40-byte header they push the table back: compression 3 takes 12
        // bytes, from 54 to 66, and compression 6 takes 16, to 70.
        if (h.size >= 52) {
            for (int c = 0; c < 3; ++c) h.masks[c] = le32(in + 40 + 4 * c);
            if (h.size >= 56) h.masks[3] = le32(in + 52);
        } else {
            const int count = h.compression == 6 ? 4 : 3;
            if (size < h.table_start + 4 * count) return refuse(Status::bad_header);
            for (int c = 0; c < count; ++c) h.masks[c] = le32(data + h.table_start + 4 * c);
            h.table_start += 4 * count;
        }
    }
    const bool top_down = h.height < 0;
    // INT32_MIN has no positive counterpart in 32 bits, so it stays negative and the height <= 0
    // test below refuses it.
    const std::int32_t height = top_down && h.height != INT32_MIN ? -h.height : h.height;
    r.takes_resolution = true;
    r.x_pels = h.x_pels;
    r.y_pels = h.y_pels;

    // The format.
    const std::uint32_t c = h.compression, b = h.bits;
    // Compression 3 at 1 bit has to be caught here, because the bit_fields test on the depth
    // further down would report it as bad_header instead of unsupported.
    if ((h.os2_v2 && (c == 3 || c == 4)) || (c == 3 && b == 1) || c == 4 || c == 5 || (c >= 11 && c <= 13)) {
        return refuse(Status::unsupported);
    }
    if (c > 3 && c != 6) return refuse(Status::unsupported);
    if (b == 64) return refuse(Status::unsupported);
    if (b != 1 && b != 2 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return refuse(Status::bad_header);
    if ((c == 1 && b != 8) || (c == 2 && b != 4)) return refuse(Status::bad_header);
    if (bit_fields && b == 24) return refuse(Status::unsupported);
    if (bit_fields && b != 16 && b != 32) return refuse(Status::bad_header);
    if (h.width <= 0 || height <= 0) return refuse(Status::bad_header);
    std::uint32_t masks[4] = {0x7C00, 0x03E0, 0x001F, 0};
    if (b == 32) {
        masks[0] = 0xFF0000;
        masks[1] = 0xFF00;
        masks[2] = 0xFF;
    }
    // All four masks are replaced, so an alpha mask the file did not give is 0 and its pixels come
    // out opaque.
    if (bit_fields) std::copy(h.masks, h.masks + 4, masks);
    if (b == 16 || b == 32) {
        for (const std::uint32_t m : masks) {
            if ((b == 16 && m > 0xFFFF) || !contiguous(m)) return refuse(Status::bad_header);
        }
    }
    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(height);
    if (pixels > pixel_limit) return refuse(Status::too_many_pixels);
    if (h.off_bits < h.table_start) return refuse(Status::bad_header);

    // The colour table.
    std::vector<Pixel> palette(256, Pixel{0, 0, 0, 255});
    if (b <= 8) {
        const std::uint32_t entry = h.os2_v1 ? 3 : 4;
        const std::uint32_t full = 1u << b;
        // A count of 0, or one too large for the depth, means a full table, and the room before
        // off_bits then caps it: at 8 bits 300 becomes 256, and 400 bytes of room hold 100
        // four-byte entries. Entries not read stay opaque black.
        std::uint64_t n = h.colors_used > 0 && h.colors_used <= full ? h.colors_used : full;
        n = std::min<std::uint64_t>(n, (h.off_bits - h.table_start) / entry);
        for (std::uint64_t k = 0; k < n && h.table_start + (k + 1) * entry <= size; ++k) {
            const std::uint8_t* e = data + h.table_start + k * entry;
            palette[k] = Pixel{e[0], e[1], e[2], 255};
        }
    }
    const bool rle = c == 1 || c == 2;
    const std::uint64_t stride = (std::uint64_t{static_cast<std::uint32_t>(h.width)} * b + 31) / 32 * 4;
    // Every stored row but the last whole, and the last without its padding.
    const std::uint64_t row_pixel_bytes = (std::uint64_t{static_cast<std::uint32_t>(h.width)} * b + 7) / 8;
    // Width 5 at 24 bits has 15 pixel bytes in a stride of 16, so three rows need at least 2 * 16
    // + 15 = 47 bytes.
    const std::uint64_t least = stride * static_cast<std::uint64_t>(height - 1) + row_pixel_bytes;
    const std::uint64_t left = h.off_bits < size ? size - h.off_bits : 0;
    if (!rle && !allow_truncated && left < least) return refuse(Status::bad_header);

    // The RLE data through put(column, file row, pixel); false when it ends
    // before its end-of-bitmap code and its last row.
    const auto follow_rle = [&](const auto& put) {
        // The walk stops as soon as y reaches height, and x is checked against the width before
        // each put, so put is called only for positions inside the image. Data beyond the right
        // edge is consumed but not drawn.
        std::uint64_t pos = h.off_bits;
        std::int32_t x = 0, y = 0;
        const auto index = [&](std::uint32_t v) { return palette[v]; };
        for (;;) {
            if (pos + 2 > size) return false;
            const std::uint8_t count = data[pos], value = data[pos + 1];
            pos += 2;
            if (count > 0) {
                for (std::int32_t k = 0; k < count && x < h.width; ++k, ++x) {
                    put(x, y, index(c == 2 ? ((k % 2 == 0) ? value >> 4 : value & 15) : value));
                }
            } else if (value == 0) {
                x = 0;
                if (++y >= height) break;
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                if (pos + 2 > size) return false;
                // A jump moves only the position, and the pixels it skips keep the unset colour.
                // At the width nothing more is drawn until an end-of-row code sets x back to 0.
                x = std::min(x + data[pos], h.width);
                y += data[pos + 1];
                pos += 2;
                if (y >= height) break;
            } else {
                // Literal pixels are padded to an even number of bytes: five pixels at compression
                // 2 take 3 bytes, stored as 4. The pixels that did arrive are drawn before false
                // is returned, and a missing pad byte alone is enough for that.
                const std::uint64_t bytes = c == 2 ? (value + 1u) / 2 : value;
                const std::uint64_t padded = (bytes + 1) / 2 * 2;
                const std::uint64_t got = std::min<std::uint64_t>(padded, size - pos);
                const std::uint64_t n = std::min<std::uint64_t>(value, c == 2 ? 2 * got : got);
                for (std::uint64_t k = 0; k < n && x < h.width; ++k, ++x) {
                    const std::uint8_t v = data[pos + (c == 2 ? k / 2 : k)];
                    put(x, y, index(c == 2 ? (k % 2 == 0 ? v >> 4 : v & 15) : v));
                }
                pos += got;
                if (got < padded) return false;
            }
        }
        return true;
    };
    // A dry run whose put does nothing finds out whether the data is complete before any of the
    // image is filled in.
    if (rle && !allow_truncated && !follow_rle([](std::int32_t, std::int32_t, Pixel) {}))
        return refuse(Status::bad_header);

    // A 2-bit file comes out at 4 bits with 16 table entries, of which 4 to 15 stay opaque black.
    r.depth = b == 2 ? 4 : static_cast<std::int32_t>(b);
    r.width = h.width;
    r.height = height;
    if (b <= 8) r.palette.assign(palette.begin(), palette.begin() + (1 << r.depth));
    // Pixels that no data reaches take the colour of entry 0, or black without a table, and alpha
    // 0, while table entries themselves have alpha 255.
    const Pixel unset = b <= 8 ? Pixel{palette[0].blue, palette[0].green, palette[0].red, 0} : Pixel{0, 0, 0, 0};
    r.pixels.assign(pixels, unset);
    std::vector<bool> set(pixels, false);
    const auto put = [&](std::int32_t i, std::int32_t file_row, Pixel p) {
        const std::int32_t j = top_down ? file_row : height - 1 - file_row;
        const std::size_t at =
            static_cast<std::size_t>(j) * static_cast<std::size_t>(h.width) + static_cast<std::size_t>(i);
        r.pixels[at] = p;
        set[at] = true;
    };

    if (rle) {
        if (!follow_rle(put)) r.status = Status::truncated;
    } else {
        for (std::int32_t row = 0; row < height; ++row) {
            const std::uint64_t at = h.off_bits + static_cast<std::uint64_t>(row) * stride;
            // Missing padding does not cut a row short here. Without allow_truncated the check
            // against least has already refused such a file, so this branch is taken only when
            // truncation is allowed.
            if (at + row_pixel_bytes > size) {
                r.status = Status::truncated;
                break;
            }
            const std::uint8_t* p = data + at;
            for (std::int32_t i = 0; i < h.width; ++i) {
                const auto u = static_cast<std::size_t>(i);
                Pixel px;
                if (b <= 8) {
                    // At 2 bits column 5 starts at bit 10, which is byte 1 with shift 8 - 2 - 2 =
                    // 4. No pixel crosses a byte, as these depths all divide 8.
                    const std::size_t bit = u * b;
                    px = palette[(p[bit / 8] >> (8 - b - bit % 8)) & ((1u << b) - 1)];
                } else if (b == 24) {
                    px = Pixel{p[3 * u], p[3 * u + 1], p[3 * u + 2], 255};
                } else {
                    const std::uint32_t w = b == 16 ? le16(p + 2 * u) : le32(p + 4 * u);
                    px = Pixel{scale(w, masks[2]), scale(w, masks[1]), scale(w, masks[0]),
                               masks[3] != 0 ? scale(w, masks[3]) : std::uint8_t{255}};
                }
                put(i, row, px);
            }
        }
    }
    r.has_alpha = masks[3] != 0 && (b == 16 || b == 32);
    // One pixel left unset, by truncation or by an RLE jump or early end, is enough to raise the
    // flag, even when the format has no alpha mask.
    if (std::find(set.begin(), set.end(), false) != set.end()) r.has_alpha = true;
    return r;
}

}  // namespace full_rules

}  // namespace

ReferenceRead reference_read(const std::uint8_t* data, std::size_t size, const tamrik::ReadOptions& options) {
    const std::uint64_t limit = options.pixel_limit != 0 ? options.pixel_limit : tamrik::read_pixel_limit();
    // allow_truncated is passed to the full rules only; the strict ones report a cut-short image
    // as truncated without asking.
    if (options.formats == tamrik::Formats::strict) return strict_rules::read_strictly(data, size, limit);
    return full_rules::read_fully(data, size, limit, options.allow_truncated);
}

// The status is compared first because it decides what the rest is held against: the earlier
// image, the 1 by 1 refused one or the decoded record. Depth and size come before the pixels, so
// the loops run over bounds that both sides share.
std::string read_difference(const ReferenceRead& e, const tamrik::BmpImage& earlier, Status status,
                            const tamrik::BmpImage& image, const tamrik::ReadInfo* info) {
    std::ostringstream out;
    if (status != e.status) {
        out << "status " << static_cast<int>(status) << ", expected " << static_cast<int>(e.status);
        return out.str();
    }
    const std::int32_t x_pels = e.takes_resolution ? e.x_pels : earlier.x_pels_per_meter();
    const std::int32_t y_pels = e.takes_resolution ? e.y_pels : earlier.y_pels_per_meter();
    if (image.x_pels_per_meter() != x_pels || image.y_pels_per_meter() != y_pels) return "resolution differs";
    if (e.status == Status::not_bmp) {
        // The image is left alone.
        if (image.bit_depth() != earlier.bit_depth() || image.width() != earlier.width() ||
            image.height() != earlier.height()) {
            return "the image was changed";
        }
        for (std::int32_t i = 0; i < image.width(); ++i) {
            for (std::int32_t j = 0; j < image.height(); ++j) {
                if (image.get_pixel(i, j) != earlier.get_pixel(i, j)) return "a pixel was changed";
            }
        }
        return "";
    }
    ReferenceRead refused;
    // Pointing want at either record lets refusals and decoded images go through the same
    // comparison below.
    const ReferenceRead* want = &e;
    if (!tamrik::has_image(e.status)) {
        // Refusals leave 1 by 1 at 1 bit: white, the standard two colours.
        refused.depth = 1;
        refused.width = refused.height = 1;
        refused.palette = standard_table(1);
        refused.pixels = {white};
        want = &refused;
    }
    if (image.bit_depth() != want->depth || image.width() != want->width || image.height() != want->height) {
        out << "read as " << image.width() << " x " << image.height() << " at " << image.bit_depth()
            << " bits, expected " << want->width << " x " << want->height << " at " << want->depth;
        return out.str();
    }
    if (tamrik::has_image(e.status)) {
        if (image.has_alpha() != e.has_alpha) return "alpha flag of the image";
        if (info != nullptr && info->has_alpha != e.has_alpha) return "alpha flag of the read's info";
    }
    if (image.has_color_table() != !want->palette.empty()) return "colour table present or missing";
    for (std::size_t n = 0; n < want->palette.size(); ++n) {
        if (image.get_color(static_cast<std::int32_t>(n)) != want->palette[n]) {
            out << "colour-table entry " << n << " differs";
            return out.str();
        }
    }
    for (std::int32_t j = 0; j < want->height; ++j) {
        for (std::int32_t i = 0; i < want->width; ++i) {
            const std::size_t k =
                static_cast<std::size_t>(j) * static_cast<std::size_t>(want->width) + static_cast<std::size_t>(i);
            if (image.get_pixel(i, j) != want->pixels[k]) {
                out << "pixel (" << i << ", " << j << ") differs";
                return out.str();
            }
        }
    }
    return "";
}

}  // namespace tamrik_test
