// The strict reader (BmpImage::read_file, Formats::strict): round trips,
// refused and short headers, colour tables, gaps, files ending early, the
// row layouts of every depth and 16-bit masks; the row unpackers.

#include <climits>
#include <random>

#include <gtest/gtest.h>

#include "bmp_fixture.h"
#include "format/bmp_layout.h"
#include "image/bit_depths.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"
#include "tamrik/bmp_lowlevel.h"
#include "test_files.h"
#include "test_pixels.h"

using tamrik::BmpImage;
using tamrik::Pixel;
using namespace tamrik_test;

namespace {

// Expected wherever the file supplies nothing: pixels in rows that were not read, and colour table
// entries beyond the count.
constexpr Pixel white = tamrik::white_pixel;

// GoogleTest builds a new fixture for each test, so tests do not share dir. Within a test every
// read goes through the same path, so write_bytes has to replace the earlier contents for the
// shorter files to be short.
class Reader : public ::testing::Test {
protected:
    // The caller passes the image in, so whatever it held before is still there when read_file
    // starts. That lets a test tell an image that was reset from one left alone.
    bool read(BmpImage& image, const Bytes& file) {
        write_bytes(path(), file);
        return image.read_file(path().c_str());
    }
    std::string path() const { return dir.file("in.bmp"); }

    // The state every refusal of a header leaves behind.
    static void expect_refused_state(const BmpImage& image, std::int32_t x_pels, std::int32_t y_pels) {
        // The resolution is a parameter because it depends on how far the reader got: 111 and 222
        // from earlier_image() if the header was never complete, the file's own values if the
        // header was read and then refused.
        EXPECT_EQ(image.width(), 1);
        EXPECT_EQ(image.height(), 1);
        EXPECT_EQ(image.bit_depth(), 1);
        EXPECT_EQ(image.get_color(0), rgb(0, 0, 0));
        EXPECT_EQ(image.get_color(1), rgb(255, 255, 255));
        EXPECT_EQ(image.get_pixel(0, 0), white);
        EXPECT_EQ(image.x_pels_per_meter(), x_pels);
        EXPECT_EQ(image.y_pels_per_meter(), y_pels);
    }

    // Differs from the refused state in size, depth, pixels and resolution, so a reset of each of
    // them shows. It must stay different from a 1 by 1, 1-bit image for the checks to mean
    // anything.
    static BmpImage earlier_image() {
        BmpImage image;
        image.set_size(3, 2);
        image.set_bit_depth(32);
        image.at(2, 1) = rgb(1, 2, 3, 4);
        image.set_pels_per_meter(111, 222);
        return image;
    }

    TempDir dir;
};

// What the writer stores, read back: pixels as the file holds them.
Pixel as_stored(const BmpImage& image, Pixel p) {
    // Takes the original image, not the loaded one, since at 1, 4 and 8 bits the original's table
    // decides which colour a pixel becomes. At 16 bits five bits a channel survive: 0xFF comes
    // back as 0xF8, 248. At 24 bits the alpha is lost, and at 32 bits nothing is.
    switch (image.bit_depth()) {
        case 1:
        case 4:
        case 8: return image.get_color(image.closest_color_index(p));
        case 16: return rgb(p.red & 0xF8, p.green & 0xF8, p.blue & 0xF8);
        case 24: return rgb(p.red, p.green, p.blue);
        default: return p;
    }
}

TEST_F(Reader, RoundTripsEveryDepthAndOddWidths) {
    // The fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int depth : {1, 4, 8, 16, 24, 32}) {
        // The widths fall on both sides of byte and 4-byte row boundaries. At 1 bit, 7, 8 and 9
        // pixels surround the first full byte and 33 needs a second 4-byte group; at 24 bits,
        // width 1 has 3 bytes and one of padding, width 5 has 15 and one.
        for (int width : {1, 2, 3, 5, 7, 8, 9, 17, 33}) {
            SCOPED_TRACE(testing::Message() << depth << " bits, width " << width);
            BmpImage original;
            original.set_size(width, 3);
            original.set_bit_depth(depth);
            // Tied to width and depth so that a value left from another case would not match; the
            // negative one shows that the sign survives.
            original.set_pels_per_meter(2835 + width, -depth);
            // Makes the table differ from the standard one, so a reader that ignored the stored
            // table would fail at the depths that have one.
            original.set_color(1, rgb(10, 20, 30, 40));
            for (int i = 0; i < width; ++i)
                for (int j = 0; j < 3; ++j) {
                    // One 32-bit draw fills all four channels, a byte each, alpha included.
                    const auto v = random();
                    original.at(i, j) = Pixel{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                              static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
                }
            ASSERT_TRUE(original.write_file(path().c_str()));
            BmpImage loaded;
            ASSERT_TRUE(loaded.read_file(path().c_str()));
            ASSERT_EQ(loaded.bit_depth(), depth);
            ASSERT_EQ(loaded.width(), width);
            ASSERT_EQ(loaded.height(), 3);
            EXPECT_EQ(loaded.x_pels_per_meter(), 2835 + width);
            EXPECT_EQ(loaded.y_pels_per_meter(), -depth);
            for (int n = 0; n < tamrik::detail::color_table_entries(depth); ++n) {
                ASSERT_EQ(loaded.get_color(n), original.get_color(n)) << n;
            }
            for (int i = 0; i < width; ++i)
                for (int j = 0; j < 3; ++j) {
                    ASSERT_EQ(loaded.get_pixel(i, j), as_stored(original, original.get_pixel(i, j))) << i << "," << j;
                }
        }
    }
}

TEST_F(Reader, OpenFailureMakesOneBitImageAndKeepsResolution) {
    BmpImage image = earlier_image();
    EXPECT_FALSE(image.read_file(dir.file("missing.bmp").c_str()));
    expect_refused_state(image, 111, 222);
    BmpImage other = earlier_image();
    EXPECT_FALSE(other.read_file(nullptr));
    expect_refused_state(other, 111, 222);
}

TEST_F(Reader, MissingSignatureLeavesTheImageAlone) {
    // Covers a wrong second byte, the two letters swapped, and neither letter present.
    for (const Bytes& start : {hex("42 41 00 00"), hex("4D 42"), hex("00 00")}) {
        BmpFixture f;
        Bytes file = f.bytes();
        file[0] = start[0];
        file[1] = start[1];
        BmpImage image = earlier_image();
        EXPECT_FALSE(read(image, file));
        // Unlike a failed open, this refusal resets nothing: false from read_file does not by
        // itself mean that the image was replaced.
        EXPECT_EQ(image.width(), 3);
        EXPECT_EQ(image.bit_depth(), 32);
        EXPECT_EQ(image.get_pixel(2, 1), rgb(1, 2, 3, 4));
        EXPECT_EQ(image.x_pels_per_meter(), 111);
    }
}

// A header that ends early is refused before the resolution is taken; the
// empty file passes the signature test on the record's own "BM".
TEST_F(Reader, ShortHeadersAreRefusedWithTheResolutionUnchanged) {
    const Bytes full = BmpFixture{}.bytes();
    // The complete header is 54 bytes. 14 is the file header alone; 45 holds all of the horizontal
    // resolution (bytes 38 to 41) but only three bytes of the vertical one; 53 holds both and is
    // still refused without taking them.
    for (std::size_t length : {0, 1, 2, 14, 45, 53}) {
        SCOPED_TRACE(length);
        BmpImage image = earlier_image();
        EXPECT_FALSE(read(image, Bytes(full.begin(), full.begin() + length)));
        expect_refused_state(image, 111, 222);
    }
}

TEST_F(Reader, UnreadableHeadersAreRefusedWithTheFilesResolution) {
    struct Case {
        const char* name;
        void (*change)(BmpFixture&);
    };
    // Compressions 1 and 2 come with the depths they belong to, 8 and 4 bits, so the refusal
    // cannot be put down to a mismatched depth. 65535 squared is 4,294,836,225, which fits 32
    // unsigned bits but not 31, while INT_MAX squared needs 62 bits.
    const Case cases[] = {
        {"compression 1", [](BmpFixture& f) { f.bit_count = 8, f.compression = 1; }},
        {"compression 2", [](BmpFixture& f) { f.bit_count = 4, f.compression = 2; }},
        {"compression 4", [](BmpFixture& f) { f.compression = 4; }},
        {"compression 0xFFFFFFFF", [](BmpFixture& f) { f.compression = 0xFFFFFFFF; }},
        {"bit fields at 24 bits", [](BmpFixture& f) { f.compression = 3; }},
        {"bit fields at 32 bits", [](BmpFixture& f) { f.bit_count = 32, f.compression = 3; }},
        {"2 bits", [](BmpFixture& f) { f.bit_count = 2; }},
        {"0 bits", [](BmpFixture& f) { f.bit_count = 0; }},
        {"30000 bits", [](BmpFixture& f) { f.bit_count = 30000; }},
        {"width 0", [](BmpFixture& f) { f.width = 0; }},
        {"width -1", [](BmpFixture& f) { f.width = -1; }},
        {"width INT32_MIN", [](BmpFixture& f) { f.width = INT_MIN; }},
        {"height 0", [](BmpFixture& f) { f.height = 0; }},
        {"top-down", [](BmpFixture& f) { f.height = -3; }},
        {"65535 x 65535 beyond the pixel limit", [](BmpFixture& f) { f.width = 65535, f.height = 65535; }},
        {"2^31 - 1 square", [](BmpFixture& f) { f.width = INT_MAX, f.height = INT_MAX; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFixture f;
        // Gives the file some bytes after the header, so that the header alone is the reason for
        // refusal.
        f.payload = Bytes(16, 0);
        c.change(f);
        BmpImage image = earlier_image();
        EXPECT_FALSE(read(image, f.bytes()));
        expect_refused_state(image, 2835, 1234);
    }
}

// bfOffBits alone sizes the colour table; entries it leaves out are white.
TEST_F(Reader, ColourTableCountComesFromOffBits) {
    const Bytes entry_a = hex("01 02 03 04"), entry_b = hex("05 06 07 08");
    struct Case {
        const char* name;
        std::uint16_t bits;
        std::uint32_t off_bits;
        std::uint32_t info_size;
        Bytes before_rows;  // bytes 54 .. bfOffBits
        Pixel entry0, entry1, entry2;
    };
    Bytes gap8 = entry_a;
    gap8.insert(gap8.end(), entry_b.begin(), entry_b.end());
    Bytes with_gap = gap8;
    // Filler that would show up as a colour if the gap were taken for table entries.
    with_gap.insert(with_gap.end(), 8, 0xEE);
    Bytes long_header(84, 0xEE);  // bytes 54 .. 137 of a 124-byte info header
    Bytes long_header_table = long_header;
    long_header_table.insert(long_header_table.end(), gap8.begin(), gap8.end());
    // Pixel's members run blue, green, red, alpha, the order of a table entry in the file, so 01
    // 02 03 04 is red 3, green 2, blue 1, alpha 4.
    const Pixel e_a = Pixel{1, 2, 3, 4}, e_b = Pixel{5, 6, 7, 8};
    // The count is the space between the info header and bfOffBits divided by 4: (62 - 54) / 4 =
    // 2. At 1 bit, 70 gives 4, cut to 2, and the other 8 bytes are skipped. A 124-byte header ends
    // at 14 + 124 = 138, so 146 leaves 2. A 108-byte header would end at 122, beyond 62, and the
    // table is then taken from byte 54.
    const Case cases[] = {
        {"8 bits, no table", 8, 54, 40, {}, white, white, white},
        {"8 bits, two entries", 8, 62, 40, gap8, e_a, e_b, white},
        {"1 bit, 4 entries cut to 2, gap of 8", 1, 70, 40, with_gap, e_a, e_b, white},
        {"1 bit, bfOffBits below 54", 1, 50, 40, {}, white, white, white},
        {"8 bits, 124-byte header, table after it", 8, 146, 124, long_header_table, e_a, e_b, white},
        {"8 bits, 108-byte header ending past bfOffBits", 8, 62, 108, gap8, e_a, e_b, white},
        {"8 bits, bfOffBits 0xFFFFFFFF", 8, 0xFFFFFFFF, 40, {}, white, white, white},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFixture f;
        f.bit_count = c.bits;
        f.width = 2;
        f.off_bits = c.off_bits;
        f.info_size = c.info_size;
        f.payload = c.before_rows;
        // One row: index 0 then index 1 (at 1 bit both in the first byte).
        const Bytes row = c.bits == 1 ? hex("40 00 00 00") : hex("00 01 00 00");
        f.payload.insert(f.payload.end(), row.begin(), row.end());
        BmpImage image;
        ASSERT_TRUE(read(image, f.bytes()));
        EXPECT_EQ(image.get_color(0), c.entry0);
        EXPECT_EQ(image.get_color(1), c.entry1);
        // In the 1-bit cases index 2 lies outside the table altogether, and get_color is expected
        // to answer white there too.
        EXPECT_EQ(image.get_color(2), c.entry2);
        EXPECT_EQ(image.get_pixel(0, 0), c.entry0);
        EXPECT_EQ(image.get_pixel(1, 0), c.entry1);
    }
}

// A longer info header at 24 bits counts as 40 bytes: the rest is gap.
TEST_F(Reader, LongInfoHeaderAtTwentyFourBitsIsSkippedAsGap) {
    BmpFixture f;
    f.info_size = 124;
    // 14 + 124 = 138, so the rows start right after the long header and the 84 payload bytes from
    // 54 on are its remainder. If they were read as pixels, the colour would be 0x11 in each
    // channel.
    f.off_bits = 138;
    f.payload = Bytes(84, 0x11);
    const Bytes row = hex("01 02 03 00");
    f.payload.insert(f.payload.end(), row.begin(), row.end());
    BmpImage image;
    ASSERT_TRUE(read(image, f.bytes()));
    EXPECT_EQ(image.get_pixel(0, 0), rgb(3, 2, 1));
}

// A gap that reaches near 2^31 is passed over without being held in memory.
TEST_F(Reader, HugeGapReadsAsEndOfFile) {
    BmpFixture f;
    f.off_bits = 0x7FFFFFF0;
    // These bytes sit at offset 54, far before bfOffBits, so they must not turn up as a pixel; the
    // read still succeeds, with the row left white.
    f.payload = hex("01 02 03 00");
    BmpImage image;
    EXPECT_TRUE(read(image, f.bytes()));
    EXPECT_EQ(image.get_pixel(0, 0), white);
}

TEST_F(Reader, FileEndingEarly) {
    // 8 bits, 2 x 2, a table of 3 entries, then rows.
    BmpFixture f;
    f.bit_count = 8;
    f.width = 2;
    f.height = 2;
    f.off_bits = 54 + 12;
    f.payload = hex("01 02 03 04 05 06 07 08 09 0A 0B 0C 01 02 00 00 02 01 00 00");
    const Bytes full = f.bytes();
    auto cut = [&](std::size_t length) { return Bytes(full.begin(), full.begin() + length); };
    const Pixel e0{1, 2, 3, 4}, e1{5, 6, 7, 8}, e2{9, 10, 11, 12};
    // Supplies the colours that set_bit_depth(8) installs, to compare with entries the file fails
    // to deliver.
    BmpImage standard;
    standard.set_bit_depth(8);

    BmpImage image;
    // The 6 bytes hold entry 0 and half of entry 1. Entries 1 and 2 are counted by bfOffBits but
    // not delivered, so they keep the standard colours; entry 3 is beyond the count of 3 and is
    // white.
    ASSERT_TRUE(read(image, cut(54 + 6)));  // inside entry 1
    EXPECT_EQ(image.get_color(0), e0);
    EXPECT_EQ(image.get_color(1), standard.get_color(1));  // cut short: keeps the standard colour
    EXPECT_EQ(image.get_color(2), standard.get_color(2));
    EXPECT_EQ(image.get_color(3), white);
    EXPECT_EQ(image.get_pixel(0, 1), white);

    // Both index bytes of the second row, 02 01, are present and only its padding is missing, yet
    // the row stays white: a row counts only when its full padded length was read.
    ASSERT_TRUE(read(image, cut(54 + 12 + 6)));  // inside the second stored row
    EXPECT_EQ(image.get_pixel(0, 1), e1);        // the bottom row, stored first
    EXPECT_EQ(image.get_pixel(1, 1), e2);
    EXPECT_EQ(image.get_pixel(0, 0), white);
    EXPECT_EQ(image.get_pixel(1, 0), white);

    ASSERT_TRUE(read(image, full));
    EXPECT_EQ(image.get_pixel(0, 0), e2);
    EXPECT_EQ(image.get_pixel(1, 0), e1);

    BmpFixture gap;  // 24 bits, ends inside the gap before the rows
    gap.off_bits = 54 + 100;
    gap.payload = Bytes(20, 0);
    ASSERT_TRUE(read(image, gap.bytes()));
    EXPECT_EQ(image.bit_depth(), 24);
    EXPECT_EQ(image.get_pixel(0, 0), white);
}

TEST_F(Reader, RowLayoutsOfEachDepth) {
    struct Case {
        const char* name;
        std::uint16_t bits;
        std::int32_t width;
        Bytes row;
        std::vector<Pixel> pixels;
    };
    // The leftmost pixel is in the highest bits. C9 F0 holds indices 12, 9 and 15, which are blue,
    // red and white in the standard table. AA 80 is 10101010 1, so the ninth pixel comes from the
    // top bit of the second byte. FF in the 24-bit row is padding.
    const Case cases[] = {
        {"24 bits, width 1, 4-byte row", 24, 1, hex("0A 0B 0C FF"), {rgb(12, 11, 10)}},
        {"32 bits carry alpha", 32, 1, hex("0A 0B 0C 0D"), {rgb(12, 11, 10, 13)}},
        {"4 bits, width 3", 4, 3, hex("C9 F0 00 00"), {rgb(0, 0, 255), rgb(255, 0, 0), rgb(255, 255, 255)}},
        {"1 bit, width 9",
         1,
         9,
         hex("AA 80 00 00"),
         {white, rgb(0, 0, 0), white, rgb(0, 0, 0), white, rgb(0, 0, 0), white, rgb(0, 0, 0), white}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFixture f;
        f.bit_count = c.bits;
        f.width = c.width;
        // Places the rows after the table: 54 + 64 = 118 at 4 bits, 62 at 1 bit, and 54 at the
        // depths without one.
        const int entries = c.bits == 4 ? 16 : c.bits == 1 ? 2 : 0;
        f.off_bits = 54 + 4 * entries;
        BmpImage standard;
        standard.set_bit_depth(c.bits);
        for (int n = 0; n < entries; ++n) {
            const Pixel p = standard.get_color(n);
            f.payload.insert(f.payload.end(), {p.blue, p.green, p.red, p.alpha});
        }
        f.payload.insert(f.payload.end(), c.row.begin(), c.row.end());
        BmpImage image;
        ASSERT_TRUE(read(image, f.bytes()));
        for (std::size_t i = 0; i < c.pixels.size(); ++i)
            EXPECT_EQ(image.get_pixel(static_cast<int>(i), 0), c.pixels[i]) << i;
    }
}

TEST_F(Reader, SixteenBitMasksAndShifts) {
    // Three little-endian 32-bit masks in the order red, green, blue: 0xF800, 0x07E0, 0x001F.
    const Bytes masks_565 = hex("00 F8 00 00 E0 07 00 00 1F 00 00 00");
    const Bytes masks_555 = hex("00 7C 00 00 E0 03 00 00 1F 00 00 00");
    const Bytes odd_masks = hex("00 00 00 00 FF FF 00 00 55 55 00 00");  // none, all, every other bit
    struct Case {
        const char* name;
        std::uint32_t compression;
        Bytes masks;
        std::uint16_t word;
        Pixel pixel;
    };
    // A channel is the five bits from its mask's highest set bit down, moved to the top of a byte.
    // Green 0x07E0 loses its sixth bit and gives 31 * 8 = 248. Mask 0x5555 starts at bit 14: word
    // 0xFFFF leaves 10101 there, 168, and word 0x0555 leaves 00001, 8. A mask of 0 gives 0.
    const Case cases[] = {
        {"five-bit default, 0x7FFF", 0, {}, 0x7FFF, rgb(248, 248, 248)},
        {"five-bit default, 0x001F", 0, {}, 0x001F, rgb(0, 0, 248)},
        {"five-bit default ignores bit 15", 0, {}, 0x8000, rgb(0, 0, 0)},
        {"5-6-5, 0x07E0", 3, masks_565, 0x07E0, rgb(0, 248, 0)},
        {"5-6-5, lowest green bit is dropped", 3, masks_565, 0x0020, rgb(0, 0, 0)},
        {"5-6-5, 0xFFFF", 3, masks_565, 0xFFFF, rgb(248, 248, 248)},
        {"5-5-5 bit fields", 3, masks_555, 0x7C00, rgb(248, 0, 0)},
        {"masks 0, 0xFFFF, 0x5555", 3, odd_masks, 0xFFFF, rgb(0, 248, 168)},
        {"masks 0, 0xFFFF, 0x5555 on 0x0555", 3, odd_masks, 0x0555, rgb(0, 0, 8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFixture f;
        f.bit_count = 16;
        f.compression = c.compression;
        // With bit fields the 12 mask bytes come between header and rows, so the rows start at 66
        // instead of 54.
        f.off_bits = static_cast<std::uint32_t>(54 + c.masks.size());
        f.payload = c.masks;
        put16(f.payload, c.word);
        put16(f.payload, 0);
        BmpImage image;
        ASSERT_TRUE(read(image, f.bytes()));
        EXPECT_EQ(image.bit_depth(), 16);
        EXPECT_EQ(image.get_pixel(0, 0), c.pixel);
    }
}

TEST_F(Reader, SixteenBitRowsSkipPadAndRepeatTheLastWordPastTheEnd) {
    BmpFixture f;
    f.bit_count = 16;
    f.width = 3;
    f.height = 3;
    // Bottom row: 3 words and 2 pad bytes; then one word of the middle row
    // and a lone byte that does not make a word.
    f.payload = hex("1F 00 E0 03 00 7C 99 99 FF 7F 12");
    BmpImage image;
    ASSERT_TRUE(read(image, f.bytes()));
    EXPECT_EQ(image.get_pixel(0, 2), rgb(0, 0, 248));
    EXPECT_EQ(image.get_pixel(1, 2), rgb(0, 248, 0));
    EXPECT_EQ(image.get_pixel(2, 2), rgb(248, 0, 0));
    // The middle row's one word, 0x7FFF, fills the rest of that row and the whole top row; the
    // lone byte 12 changes nothing. Had the padding 99 99 not been skipped, pixel (0, 1) would be
    // rgb(48, 96, 200).
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(image.get_pixel(i, 1), rgb(248, 248, 248)) << i;
        EXPECT_EQ(image.get_pixel(i, 0), rgb(248, 248, 248)) << i;
    }

    f.payload.clear();  // no word at all: the holder starts at 0, black
    // Reads into the same image, which shows that the last word of the previous read is not
    // carried over. Missing rows at 16 bits are thus black here, not white as at the other depths.
    ASSERT_TRUE(read(image, f.bytes()));
    EXPECT_EQ(image.get_pixel(1, 1), rgb(0, 0, 0));
}

TEST(RowUnpackers, RefuseShortRowsAndWriteNothing) {
    using Unpacker = bool (*)(BmpImage&, const std::uint8_t*, std::int32_t, std::int32_t);
    // The 16-bit depth has no entry in this table. The arguments are the image, the row bytes,
    // their count and the row to fill.
    const std::pair<int, Unpacker> unpackers[] = {{1, tamrik::unpack_row_1},
                                                  {4, tamrik::unpack_row_4},
                                                  {8, tamrik::unpack_row_8},
                                                  {24, tamrik::unpack_row_24},
                                                  {32, tamrik::unpack_row_32}};
    const Bytes zeros(64, 0);
    for (auto [depth, unpack] : unpackers) {
        BmpImage image;
        image.set_bit_depth(depth);
        image.set_size(9, 1);
        // Bytes for 9 pixels rounded up, without padding to 4: 2, 5, 9, 27 and 36 for the five
        // depths, all within the 64 zeros. One byte fewer must fail before the first pixel is
        // written.
        const std::int32_t needed = (9 * depth + 7) / 8;
        EXPECT_FALSE(unpack(image, zeros.data(), needed - 1, 0)) << depth;
        EXPECT_EQ(image.get_pixel(0, 0), white);
        EXPECT_TRUE(unpack(image, zeros.data(), needed, 0)) << depth;
        EXPECT_NE(image.get_pixel(0, 0), white);
    }
}

TEST(RowUnpackers, TwentyFourBitRowLeavesAlphaAlone) {
    BmpImage image;
    image.set_size(3, 2);
    for (int i = 0; i < 3; ++i) {
        // A different alpha for each pixel shows that each keeps its own, rather than all getting
        // one shared value. Row 1 is there to catch writes outside the requested row.
        image.at(i, 0) = Pixel{1, 2, 3, static_cast<std::uint8_t>(10 + i)};
        image.at(i, 1) = Pixel{4, 5, 6, 200};
    }
    const Bytes row = hex("10 20 30 40 50 60 70 80 90");
    // Nine bytes are exactly three pixels, so the unpacker must accept a row without its padding.
    ASSERT_TRUE(tamrik::unpack_row_24(image, row.data(), static_cast<std::int32_t>(row.size()), 0));
    EXPECT_EQ(image.get_pixel(0, 0), (Pixel{0x10, 0x20, 0x30, 10}));
    EXPECT_EQ(image.get_pixel(1, 0), (Pixel{0x40, 0x50, 0x60, 11}));
    EXPECT_EQ(image.get_pixel(2, 0), (Pixel{0x70, 0x80, 0x90, 12}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(image.get_pixel(i, 1), (Pixel{4, 5, 6, 200})) << "row 1 untouched";
}

TEST(ReadStream, NullStreamCountsAsOpenFailure) {
    BmpImage image;
    image.set_size(4, 4);
    // A null stream must both return false and replace the 4 by 4 image with the 1 by 1, 1-bit
    // one, as a file that cannot be opened does.
    EXPECT_FALSE(image.read_stream(nullptr));
    EXPECT_EQ(image.width(), 1);
    EXPECT_EQ(image.bit_depth(), 1);
}

}  // namespace
