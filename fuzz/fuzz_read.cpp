// The reader on fuzzed bytes, through its entries: the bytes in memory, a
// file holding them, and the bool operation on that file. Each outcome is
// held against the model of the reader's rules, pixel for pixel; an image
// that reads is written back to memory and read again.

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "format/bmp_layout.h"
#include "fuzz_support.h"
#include "reference_read.h"
#include "strict_options.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"

using tamrik::BmpImage;
using tamrik::Pixel;
using tamrik::Status;
using namespace tamrik_fuzz;

namespace {

// The rules of BmpImage::read_file, which the model describes.
const tamrik::ReadOptions strict = tamrik_test::strict_options();

// The earlier state of the image a read replaces.
void make_earlier(BmpImage& image) {
    image.set_size(3, 2);
    image.set_bit_depth(32);
    image.at(2, 1) = Pixel{1, 2, 3, 4};
    image.set_pels_per_meter(111, 222);
}

void check_outcome(const tamrik_test::ReferenceRead& expected, Status status, const BmpImage& image) {
    check_invariants(image);
    BmpImage earlier;
    make_earlier(earlier);
    const std::string difference = tamrik_test::read_difference(expected, earlier, status, image);
    if (!difference.empty()) std::fprintf(stderr, "%s\n", difference.c_str());
    FUZZ_CHECK(difference.empty());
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
        case 1:
        case 4:
        case 8: return nearest_entry(image, p);
        case 16:
            return Pixel{static_cast<std::uint8_t>(p.blue & 0xF8), static_cast<std::uint8_t>(p.green & 0xF8),
                         static_cast<std::uint8_t>(p.red & 0xF8), 0};
        case 24: return Pixel{p.blue, p.green, p.red, 0};
        default: return p;
    }
}

void check_round_trip(const BmpImage& image) {
    std::vector<std::uint8_t> bytes;
    FUZZ_CHECK(tamrik::write_bmp(image, bytes) == Status::ok);
    tamrik::detail::BmpLayout layout{};
    FUZZ_CHECK(tamrik::detail::compute_layout(image.width(), image.height(), image.bit_depth(), layout));
    FUZZ_CHECK(bytes.size() == layout.file_bytes);
    BmpImage again;
    FUZZ_CHECK(tamrik::read_bmp(again, bytes.data(), bytes.size(), strict) == Status::ok);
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
                                      static_cast<std::uint32_t>(p.red) << 16 |
                                      static_cast<std::uint32_t>(p.alpha) << 24;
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
    // The reserved byte at offset 6, which the reader passes over, picks the
    // pixel limit: cheap for most inputs, the full one for a few.
    const std::uint64_t cap = pixel_cap_for(size > 6 ? data[6] : 0);
    tamrik::set_read_pixel_limit(cap);
    tamrik::ReadOptions strict_cap = strict;
    strict_cap.pixel_limit = cap;
    const tamrik_test::ReferenceRead expected = tamrik_test::reference_read(data, size, strict_cap);

    BmpImage from_memory;
    make_earlier(from_memory);
    check_outcome(expected, tamrik::read_bmp(from_memory, data, size, strict), from_memory);

    // The file form reads through the stream library, which the memory
    // form must match; the bool operation is true exactly for an image.
    const std::string path = scratch_path("input.bmp");
    write_file(path, data, size);
    BmpImage from_file;
    make_earlier(from_file);
    check_outcome(expected, tamrik::read_bmp(from_file, path.c_str(), strict), from_file);
    BmpImage from_bool;
    make_earlier(from_bool);
    FUZZ_CHECK(from_bool.read_file(path.c_str()) == tamrik::has_image(expected.status));

    if (tamrik::has_image(expected.status) &&
        static_cast<std::uint64_t>(from_memory.width()) * static_cast<std::uint64_t>(from_memory.height()) <=
            (std::uint64_t{1} << 14)) {
        check_round_trip(from_memory);
    }
    return 0;
}
