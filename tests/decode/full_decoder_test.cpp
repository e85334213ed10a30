// The full decoder, which the default options read with: small files built
// here, hostile ones among them, each with its status and the pixels its
// rule gives, and each also held against the plain model of
// tests/reference_read.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bmp_fixture.h"
#include "reference_read.h"
#include "strict_options.h"
#include "tamrik/bmp_io.h"
#include "test_files.h"

namespace {

using tamrik::BmpImage;
using tamrik::Pixel;
using tamrik::Status;
using tamrik_test::BmpFixture;
using tamrik_test::build;
using tamrik_test::Bytes;
using tamrik_test::FileFields;
using tamrik_test::put16;
using tamrik_test::put32;
using tamrik_test::rle8;

// An OS/2 1.x file: 12-byte header, 3-byte table entries.
Bytes os2_file(std::uint16_t width, std::uint16_t height, std::uint16_t bits, const std::vector<std::uint32_t>& table,
               const Bytes& data) {
    Bytes file;
    // The offset counts the 14-byte file header, the 12-byte info header and 3 bytes per entry:
    // with two entries the pixels start at 14 + 12 + 6 = 32.
    const std::uint32_t off = 14 + 12 + 3 * static_cast<std::uint32_t>(table.size());
    put16(file, 0x4D42);
    put32(file, off + static_cast<std::uint32_t>(data.size()));
    put32(file, 0);
    put32(file, off);
    put32(file, 12);
    put16(file, width);
    put16(file, height);
    put16(file, 1);
    put16(file, bits);
    for (const std::uint32_t e : table) {
        // An entry is given as 0xRRGGBB and stored blue first: 0xFF0000 becomes the bytes 00 00
        // FF, which is red. There is no fourth byte, unlike in the tables of later headers.
        file.push_back(static_cast<std::uint8_t>(e));
        file.push_back(static_cast<std::uint8_t>(e >> 8));
        file.push_back(static_cast<std::uint8_t>(e >> 16));
    }
    // The data goes in as given, so the caller pads its rows to 4 bytes.
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

Bytes repeat(const Bytes& unit, std::size_t times) {
    Bytes out;
    for (std::size_t k = 0; k < times; ++k) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

// Two 16-bit pixels under the given masks, in the order red, green, blue. They fill a row of
// exactly four bytes, so data needs no padding.
FileFields masks16(std::vector<std::uint32_t> masks, Bytes data) {
    FileFields s;
    s.width = 2;
    s.bits = 16;
    s.compression = 3;
    s.masks = std::move(masks);
    s.data = std::move(data);
    return s;
}

constexpr Pixel unset_entry0{0x30, 0x20, 0x10, 0};  // entry 0 of rle8(), alpha 0
// A Pixel lists blue, green, red, alpha. Red and green are what indices 1 and 2 of rle8() decode
// to, so the cases below can be read straight from their run bytes.
constexpr Pixel red{0, 0, 255, 255};
constexpr Pixel green{0, 255, 0, 255};

// One file with what reading it must give. The last two fields go into the read options; the rest
// is compared with the outcome.
struct Case {
    const char* name;
    Bytes file;
    Status status;
    const char* detail;  // nullptr: not checked
    // Run only when the read gives an image; the cases that are refused pass nullptr, which makes
    // an empty function.
    std::function<void(const BmpImage&)> check;
    // 0 leaves the process-wide limit in force.
    std::uint64_t pixel_limit = 0;
    bool allow_truncated = false;
};

std::vector<Case> cases() {
    std::vector<Case> c;
    // RLE
    c.push_back({"RLE8 run past the row end is cut there", build(rle8(4, 2, {10, 1, 0, 0, 2, 2, 0, 1})), Status::ok,
                 nullptr, [](const BmpImage& im) {
                     // Rows are stored bottom up, so the first run lands on y = 1. Of its ten
                     // pixels four fit; the end-of-line code 0 0 then moves to y = 0, where 2 2
                     // writes x = 0 and 1 and leaves x = 2 unset. Pixels cut from the run must not
                     // spill into the next row.
                     for (int i = 0; i < 4; ++i) EXPECT_EQ(im.get_pixel(i, 1), red);
                     EXPECT_EQ(im.get_pixel(0, 0), green);
                     EXPECT_EQ(im.get_pixel(2, 0), unset_entry0);
                 }});
    {
        // The run byte 0x12 holds two indices used in turn: seven pixels would be 1 2 1 2 1 2 1,
        // and the five that fit end on index 1, red. The depth and compression that rle8() set are
        // replaced to make it RLE4.
        FileFields s = rle8(5, 1, {7, 0x12, 0, 1});
        s.bits = 4;
        s.compression = 2;
        c.push_back(
            {"RLE4 run past the row end alternates and is cut", build(s), Status::ok, nullptr, [](const BmpImage& im) {
                 EXPECT_EQ(im.bit_depth(), 4);
                 EXPECT_EQ(im.get_pixel(0, 0), red);
                 EXPECT_EQ(im.get_pixel(1, 0), green);
                 EXPECT_EQ(im.get_pixel(4, 0), red);
             }});
    }
    // After one red pixel the delta moves 0 right and 200 up in an image of two rows. The run 5 2
    // that follows must draw nothing, and the status is ok without an end-of-bitmap code because
    // no row is left to fill.
    c.push_back({"delta past the last row ends the image", build(rle8(4, 2, {1, 1, 0, 2, 0, 200, 5, 2})), Status::ok,
                 nullptr, [](const BmpImage& im) {
                     EXPECT_EQ(im.get_pixel(0, 1), red);
                     EXPECT_EQ(im.get_pixel(1, 1), unset_entry0);
                     EXPECT_EQ(im.get_pixel(0, 0), unset_entry0);
                 }});
    // The delta asks for 200 to the right on a row of four, so the position stops at x = 4. The
    // run of three reds has no room there, and even the last pixel, x = 3, stays unset.
    c.push_back({"delta past the row end stops at it", build(rle8(4, 1, {0, 2, 200, 0, 3, 1, 0, 1})), Status::ok,
                 nullptr, [](const BmpImage& im) { EXPECT_EQ(im.get_pixel(3, 0), unset_entry0); }});
    // Data that ends before its end-of-bitmap code and its last row is
    // refused before anything is allocated, or read as far as it goes.
    c.push_back({"absolute run past the data is refused", build(rle8(8, 1, {0, 6, 1, 2, 1})), Status::bad_header,
                 "RLE data ends before its end of bitmap", nullptr});
    // The absolute run announces six indices and three follow. Those three, 1 2 1, are kept, and x
    // = 3 is the first pixel without data.
    c.push_back({"... or truncated with allow_truncated", build(rle8(8, 1, {0, 6, 1, 2, 1})), Status::truncated,
                 nullptr,
                 [](const BmpImage& im) {
                     EXPECT_EQ(im.get_pixel(0, 0), red);
                     EXPECT_EQ(im.get_pixel(1, 0), green);
                     EXPECT_EQ(im.get_pixel(3, 0), unset_entry0);
                 },
                 0, true});
    // Five indices take an odd number of bytes, so a pad byte 0 follows them. The reader must step
    // over all six bytes, although it keeps just two pixels, to find the end code 0 1 in its
    // place.
    c.push_back({"absolute run past the row end is cut", build(rle8(2, 1, {0, 5, 1, 2, 1, 2, 1, 0, 0, 1})), Status::ok,
                 nullptr, [](const BmpImage& im) { EXPECT_EQ(im.get_pixel(1, 0), green); }});
    // Three of the 100000 codes pass all the rows. The image is then complete, so the missing
    // end-of-bitmap code is no error.
    c.push_back({"endless end-of-line codes stop at the last row", build(rle8(3, 3, repeat({0, 0}, 100000))),
                 Status::ok, nullptr, [](const BmpImage& im) { EXPECT_EQ(im.get_pixel(1, 1), unset_entry0); }});
    // A run holds at most 255 pixels, so the first row takes two: 255 + 45 = 300. The second row
    // gets 255 of its 300 pixels and then the data stops, with neither an end code nor a full last
    // row.
    c.push_back({"RLE data without an end code is refused", build(rle8(300, 2, {255, 1, 45, 1, 0, 0, 255, 2})),
                 Status::bad_header, "RLE data ends before its end of bitmap", nullptr});
    c.push_back({"... or truncated with allow_truncated", build(rle8(300, 2, {255, 1, 45, 1, 0, 0, 255, 2})),
                 Status::truncated, nullptr,
                 [](const BmpImage& im) {
                     EXPECT_EQ(im.get_pixel(299, 1), red);
                     EXPECT_EQ(im.get_pixel(0, 0), green);
                     // The bottom row was filled; on the top row the run stopped at x = 254, so
                     // the last pixel keeps the unset colour.
                     EXPECT_EQ(im.get_pixel(299, 0), unset_entry0);
                 },
                 0, true});
    // A delta needs two bytes after 0 2, and only one is there.
    c.push_back({"a delta cut short is refused", build(rle8(4, 4, {1, 1, 0, 2, 1})), Status::bad_header,
                 "RLE data ends before its end of bitmap", nullptr});
    // A whole file of any ratio of data to pixels is read.
    c.push_back({"1000 x 1000 of only the end-of-bitmap code", build(rle8(1000, 1000, {0, 1})), Status::ok, nullptr,
                 [](const BmpImage& im) {
                     EXPECT_EQ(im.get_pixel(0, 999), unset_entry0);
                     EXPECT_EQ(im.get_pixel(999, 0), unset_entry0);
                 }});
    // Each delta moves 255 right and 255 up. From x = 2, three of them reach x = 2 + 765 = 767 on
    // row 765 from the bottom, which is y = 999 - 765 = 234; the run of three then covers x = 767
    // to 769.
    c.push_back({"deltas over most of 1000 x 1000",
                 build(rle8(1000, 1000, {2, 1, 0, 2, 255, 255, 0, 2, 255, 255, 0, 2, 255, 255, 3, 2, 0, 1})),
                 Status::ok, nullptr, [](const BmpImage& im) {
                     EXPECT_EQ(im.get_pixel(0, 999), red);
                     EXPECT_EQ(im.get_pixel(1, 999), red);
                     EXPECT_EQ(im.get_pixel(2, 999), unset_entry0);
                     EXPECT_EQ(im.get_pixel(767, 999 - 765), green);
                     EXPECT_EQ(im.get_pixel(769, 999 - 765), green);
                     EXPECT_EQ(im.get_pixel(770, 999 - 765), unset_entry0);
                 }});
    // allow_truncated must not turn a whole file into a truncated one: the end code is there, so
    // the status stays ok however few pixels were written.
    c.push_back({"... also with allow_truncated", build(rle8(1000, 1000, {0, 1})), Status::ok, nullptr,
                 [](const BmpImage& im) { EXPECT_EQ(im.get_pixel(999, 999), unset_entry0); }, 0, true});
    {
        FileFields s = rle8(2, 1, {2, 1, 0, 1});
        s.bits = 4;
        c.push_back({"RLE8 at 4 bits", build(s), Status::bad_header, "RLE8 at a depth other than 8 bits", nullptr});
    }
    // Masks
    c.push_back({"zero masks give black", build(masks16({0, 0, 0}, {0xFF, 0xFF, 0x12, 0x34})), Status::ok, nullptr,
                 [](const BmpImage& im) {
                     // A channel with an empty mask reads as 0, with no division by its zero
                     // maximum. No alpha mask is given, so alpha is 255.
                     EXPECT_EQ(im.get_pixel(0, 0), (Pixel{0, 0, 0, 255}));
                 }});
    // The first pixel is 0x1234. Red takes bits 8 to 15, 0x12; green bits 4 to 11, 0x23; blue the
    // low four, 4, which scales to 4 x 255 / 15 = 68 = 0x44. Bits shared by two masks count for
    // both.
    c.push_back({"overlapping masks each see their bits", build(masks16({0xFF00, 0x0FF0, 0x000F}, {0x34, 0x12, 0, 0})),
                 Status::ok, nullptr, [](const BmpImage& im) {
                     EXPECT_EQ(im.get_pixel(0, 0), (Pixel{0x44, 0x23, 0x12, 255}));
                 }});
    // 0x0F0F has a gap of four clear bits between its two groups.
    c.push_back({"a non-contiguous mask is refused", build(masks16({0x0F0F, 0x00F0, 0xF000}, {0, 0, 0, 0})),
                 Status::bad_header, "bit-field mask not contiguous", nullptr});
    // 0x10000 is bit 16, and a 16-bit pixel ends at bit 15.
    c.push_back({"a 16-bit mask past the pixel is refused", build(masks16({0x10000, 0x00F0, 0x000F}, {0, 0, 0, 0})),
                 Status::bad_header, "bit-field mask wider than the pixel", nullptr});
    {
        FileFields s;
        s.bits = 32;
        s.compression = 3;
        // The one red channel spans the whole pixel, which reads as 0x7FFFFFFF. That value times
        // 255 does not fit in 32 bits: a wrapped product would give red 0, where the right
        // quotient is 127.
        s.masks = {0xFFFFFFFF, 0, 0};
        s.data = {0xFF, 0xFF, 0xFF, 0x7F};
        c.push_back({"a 32-bit wide mask scales down as v x 255 / max", build(s), Status::ok, nullptr,
                     [](const BmpImage& im) { EXPECT_EQ(im.get_pixel(0, 0).red, 127); }});
    }
    {
        FileFields s;
        s.bits = 32;
        // Compression 6 brings a fourth mask, for alpha. The little-endian pixel is 0x04030201, so
        // blue is 1 and alpha 4.
        s.compression = 6;
        s.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
        s.data = {1, 2, 3, 4};
        c.push_back({"alpha bit fields keep alpha", build(s), Status::ok, nullptr, [](const BmpImage& im) {
                         EXPECT_EQ(im.get_pixel(0, 0), (Pixel{1, 2, 3, 4}));
                     }});
    }
    {
        FileFields s;
        s.info_size = 124;
        s.bits = 16;
        s.compression = 3;
        s.data = {0xFF, 0xFF, 0, 0};
        // 4-4-4-4 in the header: red, green, blue, alpha.
        Bytes file = build(s);
        // In this header the masks are fields of its own, from byte 40 on, in the order red,
        // green, blue, alpha; the file header puts 14 bytes before them. The pixel 0xFFFF sets
        // every channel to 15, which scales to 255.
        const std::uint32_t masks[4] = {0x0F00, 0x00F0, 0x000F, 0xF000};
        for (int k = 0; k < 4; ++k) std::memcpy(&file[14 + 40 + 4 * k], &masks[k], 4);  // little-endian hosts
        c.push_back({"a V5 header's masks, alpha included", file, Status::ok, nullptr, [](const BmpImage& im) {
                         EXPECT_EQ(im.get_pixel(0, 0), (Pixel{255, 255, 255, 255}));
                     }});
    }
    // Colour tables
    {
        FileFields s;
        s.width = 2;
        s.bits = 8;
        // The count cannot be believed: taken literally it would mean a table of 16 GiB. The two
        // entries really present still have to be found, and index 200, which the depth allows but
        // the table lacks, must not read outside it.
        s.colors_used = 0xFFFFFFFF;
        s.table = {0x0000FF, 0xFF0000};
        s.data = {1, 200, 0, 0};
        c.push_back({"a huge biClrUsed is sized by the depth and the offset", build(s), Status::ok, nullptr,
                     [](const BmpImage& im) {
                         EXPECT_EQ(im.get_pixel(0, 0), red);
                         EXPECT_EQ(im.get_pixel(1, 0), (Pixel{0, 0, 0, 255}));  // past the table: opaque black
                     }});
    }
    // OS/2
    c.push_back({"OS/2 sides at 0xFFFF pass the pixel limit", os2_file(0xFFFF, 0xFFFF, 24, {}, {}),
                 Status::too_many_pixels, nullptr, nullptr});
    // The sides give 65535 x 65535 = 4294836225 pixels, under the limit of 2^33, so the limit no
    // longer stops the file. The three data bytes must, before room is made for rows of over 12
    // billion bytes.
    c.push_back({"... and cost no pixel memory under a larger one", os2_file(0xFFFF, 0xFFFF, 24, {}, {1, 2, 3}),
                 Status::bad_header, "pixel data shorter than the header announces", nullptr, std::uint64_t{1} << 33});
    // Two entries of 3 bytes; read as 4-byte entries, the second would come out shifted. The row
    // is three indices and one pad byte.
    c.push_back({"OS/2 1.x with 3-byte entries", os2_file(3, 1, 8, {0xFF0000, 0x00FF00}, {1, 0, 1, 0}), Status::ok,
                 nullptr, [](const BmpImage& im) {
                     EXPECT_EQ(im.get_pixel(0, 0), green);
                     EXPECT_EQ(im.get_pixel(1, 0), red);
                 }});
    {
        FileFields s;
        // 16384 x 16384 is exactly 2^28, the default limit, which still lets it through. The
        // refusal therefore has to come from the missing pixel data.
        s.width = 16384;
        s.height = 16384;
        c.push_back({"a 54-byte file announcing 16384 x 16384", build(s), Status::bad_header, nullptr, nullptr});
    }
    // Layouts
    {
        FileFields s;
        // A negative height means the first stored row is the top one, so the blue row is y = 0
        // and the green one y = 1. The fourth byte of each row is padding.
        s.height = -2;
        s.data = {255, 0, 0, 0, 0, 255, 0, 0};
        c.push_back({"top-down rows", build(s), Status::ok, nullptr, [](const BmpImage& im) {
                         EXPECT_EQ(im.get_pixel(0, 0), (Pixel{255, 0, 0, 255}));
                         EXPECT_EQ(im.get_pixel(0, 1), green);
                     }});
    }
    {
        FileFields s;
        s.width = 5;
        s.bits = 2;
        s.table = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
        // 0x1B is 00 01 10 11 in bits, read from the high end, and 0x80 starts with 10.
        s.data = {0x1B, 0x80, 0, 0};  // 0 1 2 3 2
        c.push_back({"2 bits become 4 with the file's colours", build(s), Status::ok, nullptr, [](const BmpImage& im) {
                         // The image reports 4 bits for a 2-bit file, while the table keeps the
                         // file's own colours.
                         EXPECT_EQ(im.bit_depth(), 4);
                         EXPECT_EQ(im.get_pixel(1, 0), red);
                         EXPECT_EQ(im.get_pixel(3, 0), (Pixel{255, 0, 0, 255}));
                         EXPECT_EQ(im.get_pixel(4, 0), green);
                     }});
    }
    {
        // One set of fields serves four files; build runs at each push_back, so later changes to s
        // do not touch the cases already made.
        FileFields s;
        s.data = {1, 2, 3, 0};
        s.height = 2;
        c.push_back({"a short file is refused", build(s), Status::bad_header, nullptr, nullptr});
        // Two rows of 3 pixel bytes need 4 + 3 = 7 bytes, as the padding of the last stored row
        // carries nothing. One byte less, below, is refused.
        s.data = {1, 2, 3, 0, 4, 5, 6};
        c.push_back(
            {"a last row without its padding is read whole", build(s), Status::ok, nullptr, [](const BmpImage& im) {
                 EXPECT_EQ(im.get_pixel(0, 1), (Pixel{1, 2, 3, 255}));
                 EXPECT_EQ(im.get_pixel(0, 0), (Pixel{4, 5, 6, 255}));
             }});
        s.data = {1, 2, 3, 0, 4, 5};
        c.push_back({"a last row short of a pixel byte is refused", build(s), Status::bad_header,
                     "pixel data shorter than the header announces", nullptr});
        s.data = {1, 2, 3, 0};
        c.push_back({"... or truncated, the rest unset", build(s), Status::truncated, nullptr,
                     [](const BmpImage& im) {
                         // The one stored row is the bottom one, y = 1. The row without data stays
                         // all zero, alpha included, so it differs from opaque black.
                         EXPECT_EQ(im.get_pixel(0, 1), (Pixel{1, 2, 3, 255}));
                         EXPECT_EQ(im.get_pixel(0, 0), (Pixel{0, 0, 0, 0}));
                     },
                     0, true});
    }
    // The depth takes part in the choice: compression 3 means bit fields at 16 and 32 bits in the
    // cases above, but Huffman at 1 bit. The same text serves as the case's name and as the reason
    // expected.
    for (const auto& [compression, bits, detail] :
         {std::tuple{4u, 24, "JPEG compression"}, std::tuple{5u, 0, "PNG compression"},
          std::tuple{3u, 1, "Huffman 1D compression"}}) {
        FileFields s;
        s.compression = compression;
        s.bits = static_cast<std::uint16_t>(bits);
        s.masks = {0, 0, 0};
        c.push_back({detail, build(s), Status::unsupported, detail, nullptr});
    }
    return c;
}

TEST(FullDecoder, CasesGiveTheirStatusAndPixels) {
    for (const Case& k : cases()) {
        SCOPED_TRACE(k.name);
        tamrik::ReadOptions options;
        // Both per-case settings are passed on even when they are defaults, so every case goes
        // through the same call.
        options.pixel_limit = k.pixel_limit;
        options.allow_truncated = k.allow_truncated;
        BmpImage image;
        tamrik::ReadInfo info;
        const Status status = tamrik::read_bmp(image, k.file.data(), k.file.size(), options, &info);
        EXPECT_EQ(status, k.status) << info.detail;
        if (k.detail != nullptr) {
            EXPECT_STREQ(info.detail, k.detail);
        }
        // A wrong status has been reported above by then; without an image the pixel check is
        // skipped, as its coordinates might lie outside.
        if (k.check && tamrik::has_image(status)) k.check(image);

        // The model reads the same bytes with the same options, so the two must agree on more than
        // the few pixels each case names. The BmpImage() handed over equals the state image had
        // before its read.
        const tamrik_test::ReferenceRead e = tamrik_test::reference_read(k.file.data(), k.file.size(), options);
        EXPECT_EQ(tamrik_test::read_difference(e, BmpImage(), status, image, &info), "");
    }
}

// The strict rules refuse what only the full decoder takes, and say so.
TEST(FullDecoder, StrictReaderStillRefusesWhatOnlyTheFullDecoderTakes) {
    // A whole RLE8 file, so that the strict refusal comes from the format and not from damage. The
    // reason names the option that would read it, and the last call shows that the default options
    // do.
    const Bytes file = build(rle8(2, 1, {2, 1, 0, 1}));
    BmpImage image;
    tamrik::ReadInfo info;
    EXPECT_EQ(tamrik::read_bmp(image, file.data(), file.size(), tamrik_test::strict_options(), &info),
              Status::unsupported);
    EXPECT_STREQ(info.detail, "RLE8 compression; read with Formats::all");
    EXPECT_EQ(tamrik::read_bmp(image, file.data(), file.size()), Status::ok);
}

}  // namespace

namespace {

// The writer's files at every depth read back with the full decoder: the
// stored colours, 16-bit channels scaled as v x 255 / max, every pixel
// opaque (the default 32-bit file carries no alpha mask).
TEST(FullDecoder, WriterFilesAtEveryDepthDecodeToTheirPixels) {
    tamrik_test::TempDir dir;
    for (const std::int32_t depth : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        BmpImage image;
        ASSERT_TRUE(image.set_size(7, 5));
        ASSERT_TRUE(image.set_bit_depth(depth));
        for (std::int32_t j = 0; j < 5; ++j) {
            for (std::int32_t i = 0; i < 7; ++i) {
                // The value wraps at 256, for example 37 x 6 + 91 x 4 = 586 gives 74, so
                // neighbouring pixels differ widely in each channel.
                const auto v = static_cast<std::uint8_t>(37 * i + 91 * j);
                const Pixel p{v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v ^ 0x5A), 9};
                // At the depths with a colour table a pixel must be one of its entries to survive
                // writing, so the nearest one is stored and later expected exactly. The alpha of 9
                // shows that nothing of it reaches the file.
                image.at(i, j) = image.has_color_table() ? image.get_color(image.closest_color_index(p)) : p;
            }
        }
        const std::string path = dir.file("d" + std::to_string(depth) + ".bmp");
        ASSERT_TRUE(image.write_file(path.c_str()));
        BmpImage back;
        tamrik::ReadInfo info;
        ASSERT_EQ(tamrik::read_bmp(back, path.c_str(), {}, &info), Status::ok);
        EXPECT_FALSE(info.has_alpha);
        EXPECT_EQ(back.bit_depth(), depth);
        for (std::int32_t j = 0; j < 5; ++j) {
            for (std::int32_t i = 0; i < 7; ++i) {
                Pixel p = image.get_pixel(i, j);
                if (depth == 16) {
                    // The file keeps 5, 6 and 5 bits of blue, green and red. An 8-bit 100 becomes
                    // 12 in blue and comes back as 12 x 255 / 31 = 98; in green it becomes 25 and
                    // comes back as 25 x 255 / 63 = 101.
                    p = Pixel{static_cast<std::uint8_t>((p.blue >> 3) * 255 / 31),
                              static_cast<std::uint8_t>((p.green >> 2) * 255 / 63),
                              static_cast<std::uint8_t>((p.red >> 3) * 255 / 31), 0};
                }
                // Set for every depth, and after the 16-bit branch, which leaves alpha at 0.
                p.alpha = 255;
                // An assertion, so that a wrong depth stops at its first bad pixel and does not
                // report all 35.
                ASSERT_EQ(back.get_pixel(i, j), p) << i << ", " << j;
            }
        }
    }
}

}  // namespace

namespace {

// The alpha writer's 32-bit file (124-byte header, masks with alpha) keeps
// every pixel's alpha through the full decoder.
TEST(FullDecoder, AlphaWriterFilesKeepTheirAlpha) {
    BmpImage image;
    ASSERT_TRUE(image.set_size(5, 3));
    ASSERT_TRUE(image.set_bit_depth(32));
    for (std::int32_t j = 0; j < 3; ++j) {
        for (std::int32_t i = 0; i < 5; ++i) {
            // Alpha runs from 0 to 4 x 60 + 2 = 242 and differs in all 15 pixels, so a fixed,
            // swapped or dropped alpha shows. It includes 0, which must come back as 0 and not as
            // opaque.
            image.at(i, j) = Pixel{static_cast<std::uint8_t>(i * 50), static_cast<std::uint8_t>(j * 80), 7,
                                   static_cast<std::uint8_t>(i * 60 + j)};
        }
    }
    // The image is marked as having alpha, and the write option asks for it to be kept; the
    // default file of the test above reads back opaque.
    image.set_has_alpha(true);
    tamrik::WriteOptions write;
    write.keep_alpha = true;
    Bytes file;
    ASSERT_EQ(tamrik::write_bmp(image, file, write), Status::ok);
    BmpImage back;
    tamrik::ReadInfo info;
    ASSERT_EQ(tamrik::read_bmp(back, file.data(), file.size(), {}, &info), Status::ok);
    // Checked apart from the pixels: the read has to report that the file carries alpha, not just
    // deliver the values.
    EXPECT_TRUE(info.has_alpha);
    EXPECT_EQ(info.header_size, 124u);
    for (std::int32_t j = 0; j < 3; ++j) {
        for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(back.get_pixel(i, j), image.get_pixel(i, j)) << i << ", " << j;
    }
}

}  // namespace
