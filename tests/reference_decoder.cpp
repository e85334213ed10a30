// The plain model of the full decoder's rules.

#include "reference_decoder.h"

#include <algorithm>
#include <string>

#include "test_bytes.h"

namespace tamrik_test {
namespace {

using tamrik::Pixel;
using tamrik::Status;

// Reinterprets 32 bits as two's complement without relying on an out-of-range cast: 0xFFFFFFFF
// becomes 4294967295 - 4294967296 = -1.
std::int32_t s32(std::uint32_t v) {
    return v <= 0x7FFFFFFFu ? static_cast<std::int32_t>(v)
                            : static_cast<std::int32_t>(static_cast<std::int64_t>(v) - 0x100000000LL);
}

// The defaults stand for fields that a short header does not reach, so they are part of the rules.
struct Header {
    std::uint32_t size = 0, off_bits = 0;
    bool os2_v1 = false, os2_v2 = false;
    std::int32_t width = 0, height = 0;
    std::uint32_t bits = 0, compression = 0, colors_used = 0;
    std::int32_t x_pels = 3780, y_pels = 3780;
    std::uint32_t masks[4] = {0, 0, 0, 0};
    // Offset from the start of the file; it moves past any masks stored after the header.
    std::uint64_t table_start = 0;
};

bool known_windows_size(std::uint32_t s) { return s == 40 || s == 52 || s == 56 || s == 108 || s >= 124; }

// Channel value v of a mask's largest value max, scaled to 0..255.
std::uint8_t scale(std::uint32_t word, std::uint32_t mask) {
    // Must come first, since the loop below would find no set bit to stop at.
    if (mask == 0) return 0;
    unsigned shift = 0;
    while (((mask >> shift) & 1u) == 0) ++shift;
    const std::uint64_t max = mask >> shift;
    // For mask 0x7C00 the shift is 10 and max is 31, so a channel value of 16 gives 16 x 255 / 31
    // = 131, truncated. The product is taken in 64 bits because a wide mask would overflow 32.
    return static_cast<std::uint8_t>(((word & mask) >> shift) * std::uint64_t{255} / max);
}

bool contiguous(std::uint32_t mask) {
    if (mask == 0) return true;
    while ((mask & 1u) == 0) mask >>= 1;
    // With the low zeros gone, an unbroken run of ones shares no bit with its successor: 0x1F &
    // 0x20 is 0, while 0x5 & 0x6 is 4. A full 32-bit mask wraps to 0 and passes.
    return (mask & (mask + 1)) == 0;
}

}  // namespace

// Works straight through the rules, and the first one broken decides the status, so the order of
// the checks is part of the model. Nothing is allocated per pixel until the size, limit and data
// checks have passed.
ReferenceDecode reference_decode(const std::uint8_t* data, std::size_t size, std::uint64_t pixel_limit,
                                 bool allow_truncated) {
    ReferenceDecode r;
    // Returns the result as filled so far, so a refusal after the resolution has been read still
    // carries it.
    const auto refuse = [&r](Status s) {
        r.status = s;
        return r;
    };
    if (size >= 2 && le16(data) != 0x4D42) return refuse(Status::not_bmp);
    // The 14-byte file header and the 4-byte size field must be there before either is read. Input
    // under 2 bytes also ends here, not as not_bmp.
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
    // A longer header is accepted but only its first 124 bytes must be present. The sum is taken
    // in 64 bits so that it cannot wrap.
    const std::uint32_t kept = std::min<std::uint32_t>(h.size, 124);
    if (size < 14 + std::uint64_t{kept}) return refuse(Status::bad_header);
    const std::uint8_t* in = data + 14;
    if (h.os2_v1) {
        // These 16-bit fields are unsigned, so this kind of header never gives a negative height
        // and its rows are always bottom-up.
        h.width = le16(in + 4);
        h.height = le16(in + 6);
        h.bits = le16(in + 10);
    } else {
        // Each field is read only if the header is long enough to hold it whole; a 16-byte header
        // has its bit count but keeps compression 0.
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
        if (h.size >= 52) {
            for (int c = 0; c < 3; ++c) h.masks[c] = le32(in + 40 + 4 * c);
            if (h.size >= 56) h.masks[3] = le32(in + 52);
        } else {
            // With a 40-byte header the masks follow it, so the colour table's earliest start
            // moves from 54 to 66 for three masks or 70 for four.
            const int count = h.compression == 6 ? 4 : 3;
            if (size < h.table_start + 4 * count) return refuse(Status::bad_header);
            for (int c = 0; c < count; ++c) h.masks[c] = le32(data + h.table_start + 4 * c);
            h.table_start += 4 * count;
        }
    }
    const bool top_down = h.height < 0;
    // INT32_MIN has no positive counterpart; it stays negative and is refused by the size check
    // below.
    const std::int32_t height = top_down && h.height != INT32_MIN ? -h.height : h.height;
    r.resolution_read = true;
    r.x_pels = h.x_pels;
    r.y_pels = h.y_pels;

    // The format.
    const std::uint32_t c = h.compression, b = h.bits;
    // The unsupported combinations are tested ahead of the malformed ones, so a file that is both
    // reports unsupported.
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
    // Copies all four, so an alpha mask that was not read replaces the default as 0, meaning no
    // alpha.
    if (bit_fields) std::copy(h.masks, h.masks + 4, masks);
    if (b == 16 || b == 32) {
        for (const std::uint32_t m : masks) {
            if ((b == 16 && m > 0xFFFF) || !contiguous(m)) return refuse(Status::bad_header);
        }
    }
    // Both sides are positive and below 2^31, so the product fits 64 bits.
    const std::uint64_t pixels = static_cast<std::uint64_t>(h.width) * static_cast<std::uint64_t>(height);
    if (pixels > pixel_limit) return refuse(Status::too_many_pixels);
    // This also keeps the subtraction in the colour-table count below from wrapping.
    if (h.off_bits < h.table_start) return refuse(Status::bad_header);

    // The colour table.
    std::vector<Pixel> palette(256, Pixel{0, 0, 0, 255});
    if (b <= 8) {
        const std::uint32_t entry = h.os2_v1 ? 3 : 4;
        const std::uint32_t full = 1u << b;
        // Zero or an oversized count means a full table. The count is then cut to the gap before
        // the pixel data: 8 bytes hold two 4-byte entries. Entries not read stay opaque black, so
        // every index a pixel can hold is valid.
        std::uint64_t n = h.colors_used > 0 && h.colors_used <= full ? h.colors_used : full;
        n = std::min<std::uint64_t>(n, (h.off_bits - h.table_start) / entry);
        for (std::uint64_t k = 0; k < n && h.table_start + (k + 1) * entry <= size; ++k) {
            const std::uint8_t* e = data + h.table_start + k * entry;
            palette[k] = Pixel{e[0], e[1], e[2], 255};
        }
    }
    const bool rle = c == 1 || c == 2;
    // Rows are padded to 4 bytes. Five pixels at 4 bits take 20 bits: 3 bytes of data in a stride
    // of 4, so two rows need at least 4 + 3 = 7 bytes.
    const std::uint64_t stride = (std::uint64_t{static_cast<std::uint32_t>(h.width)} * b + 31) / 32 * 4;
    // Every stored row but the last whole, and the last without its padding.
    const std::uint64_t row_pixel_bytes = (std::uint64_t{static_cast<std::uint32_t>(h.width)} * b + 7) / 8;
    const std::uint64_t least = stride * static_cast<std::uint64_t>(height - 1) + row_pixel_bytes;
    const std::uint64_t left = h.off_bits < size ? size - h.off_bits : 0;
    if (!rle && !allow_truncated && left < least) return refuse(Status::bad_header);

    // The RLE data through put(column, file row, pixel); false when it ends
    // before its end-of-bitmap code and its last row.
    const auto follow_rle = [&](const auto& put) {
        std::uint64_t pos = h.off_bits;
        std::int32_t x = 0, y = 0;
        const auto index = [&](std::uint32_t v) { return palette[v]; };
        for (;;) {
            if (pos + 2 > size) return false;
            const std::uint8_t count = data[pos], value = data[pos + 1];
            pos += 2;
            if (count > 0) {
                // A run past the right edge is cut off, not carried into the next row.
                for (std::int32_t k = 0; k < count && x < h.width; ++k, ++x) {
                    // Four-bit runs alternate the two halves of the byte: count 3 with value 0x12
                    // gives 1, 2, 1.
                    put(x, y, index(c == 2 ? ((k % 2 == 0) ? value >> 4 : value & 15) : value));
                }
            } else if (value == 0) {
                x = 0;
                // Ending the last row completes the bitmap even without an end-of-bitmap code.
                if (++y >= height) break;
            } else if (value == 1) {
                break;
            } else if (value == 2) {
                if (pos + 2 > size) return false;
                x = std::min(x + data[pos], h.width);
                y += data[pos + 1];
                pos += 2;
                if (y >= height) break;
            } else {
                // Literal pixels are padded to an even byte count: five 4-bit indices take 3
                // bytes, padded to 4. If only 2 are left, the 4 pixels they hold are still stored
                // before the data counts as cut short.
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
    if (rle && !allow_truncated && !follow_rle([](std::int32_t, std::int32_t, Pixel) {}))
        return refuse(Status::bad_header);

    // Two-bit images are held at depth 4, so their palette has 16 entries, of which the file can
    // fill only the first four.
    r.depth = b == 2 ? 4 : static_cast<std::int32_t>(b);
    r.width = h.width;
    r.height = height;
    if (b <= 8) r.palette.assign(palette.begin(), palette.begin() + (1 << r.depth));
    // Pixels the data never reaches show colour 0 with alpha 0, which tells them from stored ones.
    const Pixel unset = b <= 8 ? Pixel{palette[0].blue, palette[0].green, palette[0].red, 0} : Pixel{0, 0, 0, 0};
    r.pixels.assign(pixels, unset);
    std::vector<bool> set(pixels, false);
    const auto put = [&](std::int32_t i, std::int32_t file_row, Pixel p) {
        // File rows run bottom-up unless the height was negative: with height 3, file row 0
        // becomes image row 2.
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
            // A row is decoded only if all its pixel bytes are there, but missing padding after
            // the last row does no harm.
            if (at + row_pixel_bytes > size) {
                r.status = Status::truncated;
                break;
            }
            const std::uint8_t* p = data + at;
            for (std::int32_t i = 0; i < h.width; ++i) {
                const auto u = static_cast<std::size_t>(i);
                Pixel px;
                if (b <= 8) {
                    const std::size_t bit = u * b;
                    // The leftmost pixel sits in the highest bits: at 2 bits, pixel 2 starts at
                    // bit 4 and is shifted down by 8 - 2 - 4 = 2.
                    px = palette[(p[bit / 8] >> (8 - b - bit % 8)) & ((1u << b) - 1)];
                } else if (b == 24) {
                    px = Pixel{p[3 * u], p[3 * u + 1], p[3 * u + 2], 255};
                } else {
                    const std::uint32_t w = b == 16 ? le16(p + 2 * u) : le32(p + 4 * u);
                    // The masks run red, green, blue, alpha, while Pixel starts with blue.
                    px = Pixel{scale(w, masks[2]), scale(w, masks[1]), scale(w, masks[0]),
                               masks[3] != 0 ? scale(w, masks[3]) : std::uint8_t{255}};
                }
                put(i, row, px);
            }
        }
    }
    r.has_alpha = masks[3] != 0 && (b == 16 || b == 32);
    // A pixel that was skipped or cut off has alpha 0, so one is enough to set the flag without an
    // alpha mask.
    if (std::find(set.begin(), set.end(), false) != set.end()) r.has_alpha = true;
    return r;
}

// Returns a description of the first difference, or an empty string when all agree. Status comes
// first, because without an image there is nothing further to compare.
std::string compare_with_model(const ReferenceDecode& e, tamrik::Status status, const tamrik::BmpImage& image,
                               const tamrik::ReadInfo& info) {
    if (status != e.status) {
        return "status " + std::to_string(static_cast<int>(status)) + ", model " +
               std::to_string(static_cast<int>(e.status));
    }
    if (!tamrik::has_image(status)) return "";
    if (image.bit_depth() != e.depth || image.width() != e.width || image.height() != e.height) return "depth or size";
    if (info.has_alpha != e.has_alpha) return "alpha flag";
    for (std::size_t n = 0; n < e.palette.size(); ++n) {
        if (image.get_color(static_cast<std::int32_t>(n)) != e.palette[n])
            return "colour-table entry " + std::to_string(n);
    }
    for (std::int32_t j = 0; j < e.height; ++j) {
        for (std::int32_t i = 0; i < e.width; ++i) {
            if (image.get_pixel(i, j) != e.pixels[static_cast<std::size_t>(j) * static_cast<std::size_t>(e.width) +
                                                  static_cast<std::size_t>(i)]) {
                return "pixel (" + std::to_string(i) + ", " + std::to_string(j) + ")";
            }
        }
    }
    return "";
}

}  // namespace tamrik_test
