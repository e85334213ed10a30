// The reader on fuzzed bytes, through both of its entries: an open stream
// over the bytes in memory (fmemopen) and a file in a memory-backed folder.
// Each outcome is compared with a plain decoder of the reader's documented
// rules, pixel for pixel; a file that reads is written back and read again.

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "bmpio/bmp_layout.h"
#include "fuzz_support.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"
#include "image/standard_palettes.h"

using tamrik::BmpImage;
using tamrik::Pixel;
using namespace tamrik_fuzz;

namespace {

enum class Outcome { unchanged, refused, read };

struct Expected {
    Outcome outcome = Outcome::unchanged;
    std::int32_t x_pels = 0, y_pels = 0;
    std::int32_t depth = 0, width = 0, height = 0;
    std::vector<Pixel> palette;
    std::vector<Pixel> pixels;  // row j, column i at j * width + i
};

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::int64_t signed32(std::uint32_t v) { return v <= 0x7FFFFFFFu ? v : static_cast<std::int64_t>(v) - 0x100000000LL; }

unsigned shift_of(std::uint16_t mask) {
    unsigned shift = 0;
    while ((mask >> shift) > 31) ++shift;
    return shift;
}

// The earlier state of the image a read replaces.
void make_earlier(BmpImage& image) {
    image.set_size(3, 2);
    image.set_bit_depth(32);
    image.at(2, 1) = Pixel{1, 2, 3, 4};
    image.set_pels_per_meter(111, 222);
}

Expected decode(const std::uint8_t* data, std::size_t size, std::uint64_t cap) {
    Expected e;
    const std::uint16_t type = size >= 2 ? le16(data) : 19778;  // a field not read keeps "BM"
    if (type != 19778) return e;
    e.outcome = Outcome::refused;
    e.x_pels = 111;
    e.y_pels = 222;
    if (size < 54) return e;
    const std::uint8_t* info = data + 14;
    const std::int64_t off_bits = signed32(le32(data + 10));
    const std::uint32_t info_size = le32(info);
    const auto width = static_cast<std::int32_t>(signed32(le32(info + 4)));
    const auto height = static_cast<std::int32_t>(signed32(le32(info + 8)));
    const std::uint16_t bits = le16(info + 14);
    const std::uint32_t compression = le32(info + 16);
    e.x_pels = static_cast<std::int32_t>(signed32(le32(info + 24)));
    e.y_pels = static_cast<std::int32_t>(signed32(le32(info + 28)));
    if (compression != 0 && compression != 3) return e;
    if (compression == 3 && bits != 16) return e;
    if (!is_valid_depth(bits)) return e;
    if (width <= 0 || height <= 0) return e;
    if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > cap) return e;

    e.outcome = Outcome::read;
    e.depth = bits;
    e.width = width;
    e.height = height;
    e.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), tamrik::white_pixel);
    auto pixel = [&](std::int32_t i, std::int32_t j) -> Pixel& {
        return e.pixels[static_cast<std::size_t>(j) * static_cast<std::size_t>(width) + static_cast<std::size_t>(i)];
    };
    auto have = [&](std::uint64_t end) { return end <= size; };
    const std::uint64_t stride = tamrik::row_stride(width, bits);

    if (bits == 16) {
        std::uint16_t masks[3] = {0x7C00, 0x03E0, 0x001F};
        std::int64_t start = 54;
        std::int64_t gap = off_bits - 54;
        if (compression == 3) {
            for (int c = 0; c < 3; ++c) {
                if (have(54 + 4 * c + 2)) masks[c] = le16(data + 54 + 4 * c);
            }
            start += 12;
            gap -= 12;
        }
        if (gap > 0) start += gap;
        std::uint16_t word = 0;  // until the first word arrives
        for (std::int32_t r = 0; r < height; ++r) {
            for (std::int32_t i = 0; i < width; ++i) {
                const std::uint64_t at = static_cast<std::uint64_t>(start) + static_cast<std::uint64_t>(r) * stride +
                                         2 * static_cast<std::uint64_t>(i);
                if (have(at + 2)) word = le16(data + at);
                Pixel& p = pixel(i, height - 1 - r);
                p.red = static_cast<std::uint8_t>(((word & masks[0]) >> shift_of(masks[0])) * 8);
                p.green = static_cast<std::uint8_t>(((word & masks[1]) >> shift_of(masks[1])) * 8);
                p.blue = static_cast<std::uint8_t>(((word & masks[2]) >> shift_of(masks[2])) * 8);
            }
        }
        return e;
    }

    std::int64_t start = 54;
    if (is_table_depth(bits)) {
        const std::int32_t entries = 1 << bits;
        const Pixel* standard = tamrik::standard_palette(bits);
        e.palette.assign(standard, standard + entries);
        // A longer info header that ends before the pixel data moves the
        // table behind it.
        std::int64_t table_start = 54;
        const std::int64_t info_end = 14 + static_cast<std::int64_t>(info_size);
        if (info_size > 40 && info_end <= off_bits) table_start = info_end;
        std::int64_t n = (off_bits - table_start) / 4;
        if (n > entries) n = entries;
        for (std::int64_t k = 0; k < n; ++k) {
            const std::uint64_t at = static_cast<std::uint64_t>(table_start + 4 * k);
            if (have(at + 4)) e.palette[static_cast<std::size_t>(k)] = Pixel{data[at], data[at + 1], data[at + 2], data[at + 3]};
        }
        for (std::int64_t k = n > 0 ? n : 0; k < entries; ++k) e.palette[static_cast<std::size_t>(k)] = tamrik::white_pixel;
        start = table_start + 4 * (n > 0 ? n : 0);
        const std::int64_t gap = off_bits - table_start - 4 * entries;
        if (gap > 0) start += gap;
    } else if (off_bits > 54) {
        start = off_bits;
    }
    for (std::int32_t r = 0; r < height; ++r) {
        const std::uint64_t at = static_cast<std::uint64_t>(start) + static_cast<std::uint64_t>(r) * stride;
        if (!have(at + stride)) break;
        const std::uint8_t* row = data + at;
        const std::int32_t j = height - 1 - r;
        for (std::int32_t i = 0; i < width; ++i) {
            const auto u = static_cast<std::size_t>(i);
            switch (bits) {
                case 32: pixel(i, j) = Pixel{row[4 * u], row[4 * u + 1], row[4 * u + 2], row[4 * u + 3]}; break;
                case 24: pixel(i, j) = Pixel{row[3 * u], row[3 * u + 1], row[3 * u + 2], 0}; break;
                case 8: pixel(i, j) = e.palette[row[u]]; break;
                case 4: pixel(i, j) = e.palette[(row[u / 2] >> (u % 2 == 0 ? 4 : 0)) & 0x0F]; break;
                default: pixel(i, j) = e.palette[(row[u / 8] >> (7 - u % 8)) & 1]; break;
            }
        }
    }
    return e;
}

void check_outcome(const Expected& e, bool result, BmpImage& image) {
    check_invariants(image);
    switch (e.outcome) {
        case Outcome::unchanged: {
            FUZZ_CHECK(!result);
            BmpImage earlier;
            make_earlier(earlier);
            FUZZ_CHECK(same_content(image, earlier));
            FUZZ_CHECK(image.x_pels_per_meter() == 111 && image.y_pels_per_meter() == 222);
            return;
        }
        case Outcome::refused: {
            FUZZ_CHECK(!result);
            BmpImage refused;
            refused.set_bit_depth(1);
            FUZZ_CHECK(same_content(image, refused));
            break;
        }
        case Outcome::read:
            FUZZ_CHECK(result);
            FUZZ_CHECK(image.bit_depth() == e.depth);
            FUZZ_CHECK(image.width() == e.width);
            FUZZ_CHECK(image.height() == e.height);
            for (std::size_t n = 0; n < e.palette.size(); ++n) {
                FUZZ_CHECK(image.get_color(static_cast<std::int32_t>(n)) == e.palette[n]);
            }
            for (std::int32_t j = 0; j < e.height; ++j) {
                for (std::int32_t i = 0; i < e.width; ++i) {
                    FUZZ_CHECK(image.get_pixel(i, j) ==
                               e.pixels[static_cast<std::size_t>(j) * static_cast<std::size_t>(e.width) +
                                        static_cast<std::size_t>(i)]);
                }
            }
            break;
    }
    FUZZ_CHECK(image.x_pels_per_meter() == e.x_pels);
    FUZZ_CHECK(image.y_pels_per_meter() == e.y_pels);
}

// The colour-table entry nearest to p by blue, green and red, the lowest
// index on ties: the index the writer stores for p.
Pixel nearest_entry(const BmpImage& image, Pixel p) {
    std::int32_t best = 1 << 30;
    Pixel found{};
    for (std::int32_t n = 0; n < image.color_count(); ++n) {
        const Pixel c = image.get_color(n);
        const std::int32_t db = c.blue - p.blue, dg = c.green - p.green, dr = c.red - p.red;
        const std::int32_t d = db * db + dg * dg + dr * dr;
        if (d < best) {
            best = d;
            found = c;
            if (d == 0) break;
        }
    }
    return found;
}

// What the writer stores of a pixel, as the reader gives it back.
Pixel as_stored(const BmpImage& image, Pixel p) {
    switch (image.bit_depth()) {
        case 1: case 4: case 8: return nearest_entry(image, p);
        case 16: return Pixel{static_cast<std::uint8_t>(p.blue & 0xF8), static_cast<std::uint8_t>(p.green & 0xF8),
                              static_cast<std::uint8_t>(p.red & 0xF8), 0};
        case 24: return Pixel{p.blue, p.green, p.red, 0};
        default: return p;
    }
}

void check_round_trip(const BmpImage& image) {
    const std::string path = scratch_path("round-trip.bmp");
    FUZZ_CHECK(image.write_file(path.c_str()));
    tamrik::BmpLayout layout{};
    FUZZ_CHECK(tamrik::compute_layout(image.width(), image.height(), image.bit_depth(), layout));
    FUZZ_CHECK(read_file(path).size() == layout.file_bytes);
    BmpImage again;
    FUZZ_CHECK(again.read_file(path.c_str()));
    FUZZ_CHECK(again.bit_depth() == image.bit_depth());
    FUZZ_CHECK(again.width() == image.width() && again.height() == image.height());
    for (std::int32_t n = 0; image.has_color_table() && n < image.color_count(); ++n) {
        FUZZ_CHECK(again.get_color(n) == image.get_color(n));
    }
    // A read image holds few distinct colours: each is looked up once.
    std::map<std::uint32_t, Pixel> stored_as;
    for (std::int32_t j = 0; j < image.height(); ++j) {
        for (std::int32_t i = 0; i < image.width(); ++i) {
            const Pixel p = image.get_pixel(i, j);
            const std::uint32_t key = static_cast<std::uint32_t>(p.blue) | static_cast<std::uint32_t>(p.green) << 8 |
                                      static_cast<std::uint32_t>(p.red) << 16 | static_cast<std::uint32_t>(p.alpha) << 24;
            auto found = stored_as.find(key);
            if (found == stored_as.end()) found = stored_as.emplace(key, as_stored(image, p)).first;
            FUZZ_CHECK(again.get_pixel(i, j) == found->second);
        }
    }
    const auto stored = [](std::int32_t v) { return v == 0 ? 3780 : v; };
    FUZZ_CHECK(again.x_pels_per_meter() == stored(image.x_pels_per_meter()));
    FUZZ_CHECK(again.y_pels_per_meter() == stored(image.y_pels_per_meter()));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The reserved byte at offset 6 picks the pixel limit.
    const std::uint64_t cap = pixel_cap_for(size > 6 ? data[6] : 0);
    tamrik::set_read_pixel_limit(cap);
    const Expected expected = decode(data, size, cap);

    // fmemopen wants a buffer even for no bytes.
    static std::uint8_t empty = 0;
    std::FILE* stream = fmemopen(size > 0 ? const_cast<std::uint8_t*>(data) : &empty, size, "rb");
    FUZZ_CHECK(stream != nullptr);
    BmpImage from_stream;
    make_earlier(from_stream);
    const bool stream_result = from_stream.read_stream(stream);
    std::fclose(stream);
    check_outcome(expected, stream_result, from_stream);

    const std::string path = scratch_path("input.bmp");
    write_file(path, data, size);
    BmpImage from_file;
    make_earlier(from_file);
    const bool file_result = from_file.read_file(path.c_str());
    check_outcome(expected, file_result, from_file);

    if (file_result && static_cast<std::uint64_t>(from_file.width()) * static_cast<std::uint64_t>(from_file.height()) <=
                           (std::uint64_t{1} << 14)) {
        check_round_trip(from_file);
    }
    return 0;
}
