// The plain model of the strict reader's rules.

#include "reference_reader.h"

#include <sstream>

#include "test_bytes.h"

using tamrik::Pixel;
using tamrik::Status;

namespace tamrik_test {
namespace {

// Works out from raw BMP bytes what a strict read must give, and compares a real read with that.
// reference_read judges signature, length and layout in turn, returning at the first failure, and
// then decodes table and pixels into an ExpectedRead. read_difference holds that record against
// the image after the read, or against the earlier image when the file was not a BMP, and returns
// the first mismatch or an empty string.
constexpr Pixel white{255, 255, 255, 0};

// Widening to 64 bits lets 0xFFFFFFFF become -1 and keeps later sums such as off_bits - 54 from
// overflowing.
std::int64_t signed32(std::uint32_t v) { return v <= 0x7FFFFFFFu ? v : static_cast<std::int64_t>(v) - 0x100000000LL; }

unsigned shift_of(std::uint16_t mask) {
    unsigned shift = 0;
    while ((mask >> shift) > 31) ++shift;
    return shift;
}

bool table_depth(std::uint16_t bits) { return bits == 1 || bits == 4 || bits == 8; }

// The standard colour table of a depth, as the image builds it.
std::vector<Pixel> standard_table(std::uint16_t bits) {
    // The colours come from a fresh BmpImage, so the model follows the library for them and holds
    // no copy of its own. Depths 1, 4 and 8 give 2, 16 and 256 entries.
    tamrik::BmpImage image;
    image.set_bit_depth(bits);
    std::vector<Pixel> table;
    for (std::int32_t n = 0; n < (1 << bits); ++n) table.push_back(image.get_color(n));
    return table;
}

// Tests run from header kind to compression, depth, size and pixel count, and the first that
// applies gives the status. A limit of 0 refuses any layout that gets as far as the count, since
// both sides are then at least 1.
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
        // Depths 2 and 64 count as unsupported, while any other depth outside the list, such as 7,
        // makes the header bad.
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

}  // namespace

ExpectedRead reference_read(const std::uint8_t* data, std::size_t size, std::uint64_t pixel_limit) {
    ExpectedRead e;
    // A signature that did not arrive leaves the record's own "BM".
    if (size >= 2 && le16(data) != 0x4D42) return e;
    // Files shorter than 54 bytes end as bad_header before any header field is read.
    e.status = Status::bad_header;
    if (size < 54) return e;
    const std::uint8_t* info = data + 14;
    const std::int64_t off_bits = signed32(le32(data + 10));
    const std::uint32_t info_size = le32(info);
    const std::int64_t width = signed32(le32(info + 4));
    const std::int64_t height = signed32(le32(info + 8));
    const std::uint16_t bits = le16(info + 14);
    const std::uint32_t compression = le32(info + 16);
    // Set before the layout is judged, so a refused file still passes its resolution on to the
    // image.
    e.takes_resolution = true;
    e.x_pels = static_cast<std::int32_t>(signed32(le32(info + 24)));
    e.y_pels = static_cast<std::int32_t>(signed32(le32(info + 28)));
    e.status = layout_status(info_size, bits, compression, width, height, pixel_limit);
    if (e.status != Status::ok) return e;

    e.depth = bits;
    e.width = static_cast<std::int32_t>(width);
    e.height = static_cast<std::int32_t>(height);
    // White is the starting value because rows that are missing from the file are simply not
    // written later.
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
        std::int64_t gap = off_bits - 54;
        if (compression == 3) {
            for (int c = 0; c < 3; ++c) {
                // Only the two low bytes of a mask field must be present; a mask cut shorter keeps
                // its default.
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
                if (have(at + 2)) word = le16(data + at);
                Pixel& p = pixel(i, e.height - 1 - r);
                // Five bits times 8 end at 248, not 255: with mask 0x7C00 a word of 0x7FFF gives
                // red 31 * 8 = 248. The fourth byte stays at the 0 it got from white.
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
            // A 108-byte header ends at 122. With off_bits 130 the table starts there and has room
            // for two entries; with off_bits 100 the table stays at 54.
            const std::int64_t info_end = 14 + static_cast<std::int64_t>(info_size);
            if (info_size > 40 && info_end <= off_bits) table_start = info_end;
            std::int64_t n = (off_bits - table_start) / 4;
            if (n > entries) n = entries;
            for (std::int64_t k = 0; k < n; ++k) {
                const std::uint64_t at = static_cast<std::uint64_t>(table_start + 4 * k);
                if (have(at + 4))
                    e.palette[static_cast<std::size_t>(k)] = Pixel{data[at], data[at + 1], data[at + 2], data[at + 3]};
            }
            for (std::int64_t k = n > 0 ? n : 0; k < entries; ++k) e.palette[static_cast<std::size_t>(k)] = white;
            // The start follows the entries counted, so at 8 bits off_bits 60 leaves it at 58,
            // after one whole entry. The gap is positive only when off_bits lies past a full
            // table, and then the start lands on off_bits.
            start = table_start + 4 * (n > 0 ? n : 0);
            const std::int64_t gap = off_bits - table_start - 4 * entries;
            if (gap > 0) start += gap;
        } else if (off_bits > 54) {
            // At 24 and 32 bits a larger off_bits is taken as it stands; a smaller one leaves the
            // rows at 54.
            start = off_bits;
        }
        // Whole rows, bottom row first; the first one cut short and all
        // above it stay white.
        for (std::int32_t r = 0; r < e.height; ++r) {
            const std::uint64_t at = static_cast<std::uint64_t>(start) + static_cast<std::uint64_t>(r) * stride;
            // Padding counts as part of the row, so a row that lacks only its pad bytes stays
            // white as well.
            if (!have(at + stride)) break;
            const std::uint8_t* row = data + at;
            const std::int32_t j = e.height - 1 - r;
            for (std::int32_t i = 0; i < e.width; ++i) {
                const auto u = static_cast<std::size_t>(i);
                // An index has no more bits than the depth, so it always falls within the 1 <<
                // bits palette entries. At 4 bits even columns use the high half of the byte, and
                // at 1 bit column 0 is the top bit.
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
    // The last row's padding must be there too: one row of three 24-bit pixels starting at 54
    // needs 54 + 12 = 66 bytes, and 65 make it truncated.
    e.status = end <= size ? Status::ok : Status::truncated;
    return e;
}

// The status must agree before anything else is looked at, since the expected one selects what the
// image is compared with. Depth and size are settled before the loops that index the expected
// pixels.
std::string read_difference(const ExpectedRead& e, const tamrik::BmpImage& earlier, Status status,
                            const tamrik::BmpImage& image) {
    std::ostringstream out;
    if (status != e.status) {
        out << "status " << static_cast<int>(status) << ", expected " << static_cast<int>(e.status);
        return out.str();
    }
    // A read that did not take the file's resolution must leave the image's earlier values in
    // place.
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
    ExpectedRead refused;
    // Refused reads swap in the 1 by 1 record, so one set of comparisons serves both outcomes.
    const ExpectedRead* want = &e;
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
    // An empty expected palette stands for no colour table, as at 16, 24 and 32 bits.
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
