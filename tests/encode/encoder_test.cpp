// The bytes the encoder writes (write_file): headers, colour tables, packed
// rows of every depth, masks, resolution, sizes that do not fit; the row
// packers and the header records.

#include <sys/stat.h>

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "format/bmp_layout.h"
#include "format/byte_order.h"
#include "format/header_codec.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_lowlevel.h"
#include "test_files.h"
#include "test_pixels.h"

using tamrik::BmpImage;
using tamrik::Pixel;
using namespace tamrik_test;

namespace {

class Writer : public ::testing::Test {
protected:
    // Each call writes to the same out.bmp, so a test that saves twice replaces the first file;
    // the bytes returned are a copy in memory and stay valid. The check is EXPECT_TRUE because the
    // fatal ASSERT macros cannot be used in a function that returns a value.
    Bytes saved(const BmpImage& image) {
        const std::string path = dir.file("out.bmp");
        EXPECT_TRUE(image.write_file(path.c_str()));
        return read_bytes(path);
    }
    // Pixels that a test does not set come out white with alpha 0, and the expected bytes below
    // count on that.
    static BmpImage sized(int width, int height, int depth) {
        BmpImage image;
        image.set_size(width, height);
        image.set_bit_depth(depth);
        return image;
    }
    // GoogleTest builds a new fixture for each test, so each test has its own TempDir object.
    TempDir dir;
};

TEST_F(Writer, CanvasHeadersAreByteExact) {
    BmpImage canvas = sized(240, 255, 1);
    const Bytes file = saved(canvas);
    // 240 pixels of 1 bit fill 30 bytes, padded to 32. 255 such rows are 8,160 bytes (E0 1F in the
    // header), and the 62 bytes before them make 8,222 (1E 20). The size is asserted first because
    // the indexing below relies on it.
    ASSERT_EQ(file.size(), 8222u);
    const Bytes expected =
        hex("42 4D 1E 20 00 00 00 00 00 00 3E 00 00 00"
            " 28 00 00 00 F0 00 00 00 FF 00 00 00 01 00 01 00 00 00 00 00 E0 1F 00 00 C4 0E 00 00"
            " C4 0E 00 00 00 00 00 00 00 00 00 00"
            " 00 00 00 00 FF FF FF 00");
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 62), expected);
    // White is entry 1 of the two-colour table, so white pixels are set bits: 30 bytes of FF, then
    // the 2 pad bytes, which must be 0.
    for (int row = 0; row < 255; ++row) {
        const auto* r = &file[62 + 32 * static_cast<std::size_t>(row)];
        for (int k = 0; k < 30; ++k) ASSERT_EQ(r[k], 0xFF) << row;
        ASSERT_EQ(r[30], 0);
        ASSERT_EQ(r[31], 0);
    }
}

TEST_F(Writer, OnePixelAtEveryDepth) {
    struct Case {
        int depth;
        std::uint32_t off_bits, file_size, compression;
        Bytes row;
    };
    // The pixel offset is 14 + 40 bytes of headers plus what follows them: 2, 16 or 256 table
    // entries of 4 bytes (62, 118, 1078), or three 4-byte masks at 16 bits (66, with compression
    // 3). A single white pixel fills the high bits of its first byte, so 1 bit gives 80 and 4 bits
    // give F0.
    const Case cases[] = {
        {1, 62, 66, 0, hex("80 00 00 00")},     {4, 118, 122, 0, hex("F0 00 00 00")},
        {8, 1078, 1082, 0, hex("FF 00 00 00")}, {16, 66, 70, 3, hex("FF FF 00 00")},
        {24, 54, 58, 0, hex("FF FF FF 00")},    {32, 54, 58, 0, hex("FF FF FF 00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        const Bytes file = saved(sized(1, 1, c.depth));
        ASSERT_EQ(file.size(), c.file_size);
        EXPECT_EQ(le32(file, 2), c.file_size);
        EXPECT_EQ(le32(file, 10), c.off_bits);
        EXPECT_EQ(le32(file, 14), 40u);
        EXPECT_EQ(le16(file, 28), c.depth);
        EXPECT_EQ(le32(file, 30), c.compression);
        // At each depth one pixel takes at most 4 bytes, so the padded row, and with it the image
        // size, is 4.
        EXPECT_EQ(le32(file, 34), 4u);
        EXPECT_EQ(Bytes(file.begin() + c.off_bits, file.end()), c.row);
    }
}

TEST_F(Writer, ColourTableHoldsEntriesWithTheirAlpha) {
    BmpImage image = sized(1, 1, 4);
    image.set_color(3, rgb(10, 20, 30, 40));
    const Bytes file = saved(image);
    // Entry 3 starts 3 * 4 = 12 bytes into the table. Entries are stored blue, green, red, alpha,
    // the reverse of rgb's colour arguments: 30, 20, 10, 40 become 1E 14 0A 28.
    EXPECT_EQ(Bytes(file.begin() + 54 + 12, file.begin() + 54 + 16), hex("1E 14 0A 28"));
    EXPECT_EQ(Bytes(file.begin() + 54 + 4, file.begin() + 54 + 8), hex("00 00 80 00"));  // entry 1: dark red
}

// Rows bottom-up, pixels left to right, data bytes then zero pad to 4.
TEST_F(Writer, PackedRows) {
    struct Case {
        const char* name;
        int depth, width;
        std::vector<std::pair<int, Pixel>> pixels;  // column, colour of row 0
        Bytes row;
    };
    const Pixel black = rgb(0, 0, 0), white = rgb(255, 255, 255);
    // Columns not listed stay white. In the first case pixels 0, 2 and 7 are black, so the bits
    // are 01011110, or 5E, and the ninth pixel opens the next byte with 80. At 16 bits the low
    // bits of a channel are dropped, not rounded: rgb(7, 3, 7) is stored as 0, where rounding
    // would give 1 in each channel.
    const Case cases[] = {
        {"1 bit, ninth pixel in bit 7 of byte 2",
         1,
         9,
         {{0, black}, {1, white}, {2, black}, {7, black}, {8, white}},
         hex("5E 80 00 00")},
        {"1 bit, ninth pixel black", 1, 9, {{8, black}}, hex("FF 00 00 00")},
        {"4 bits, third pixel in the high half",
         4,
         3,
         {{0, rgb(128, 0, 0)}, {1, rgb(0, 0, 255)}, {2, rgb(0, 255, 0)}},
         hex("1C A0 00 00")},
        {"8 bits", 8, 5, {{0, black}, {4, rgb(166, 202, 240)}}, hex("00 FF FF FF 09 00 00 00")},
        {"24 bits, 15 data bytes and 1 pad",
         24,
         5,
         {{0, rgb(1, 2, 3)}, {4, rgb(4, 5, 6)}},
         hex("03 02 01 FF FF FF FF FF FF FF FF FF 06 05 04 00")},
        {"32 bits keep alpha", 32, 2, {{0, rgb(1, 2, 3, 4)}}, hex("03 02 01 04 FF FF FF 00")},
        {"16 bits, odd width ends in 2 zero bytes",
         16,
         5,
         {{0, rgb(255, 0, 0)}, {1, rgb(0, 255, 0)}, {2, rgb(0, 0, 255)}, {3, rgb(128, 128, 128)}, {4, rgb(7, 3, 7)}},
         hex("00 F8 E0 07 1F 00 10 84 00 00 00 00")},
        {"16 bits, even width has no pad", 16, 2, {{0, white}, {1, black}}, hex("FF FF 00 00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BmpImage image = sized(c.width, 2, c.depth);
        // Only the top row is painted and the second stays white, so finding the painted row at
        // the end of the file also proves that rows are stored bottom-up.
        for (auto [i, p] : c.pixels) image.at(i, 0) = p;
        const Bytes file = saved(image);
        const std::uint32_t off = le32(file, 10);
        ASSERT_EQ(file.size(), off + 2 * c.row.size());
        EXPECT_EQ(Bytes(file.begin() + off + c.row.size(), file.end()), c.row);  // row 0 is stored last
    }
}

// Rows of every width up to 70, the packers' steps of sixteen pixels and
// every tail after them, in colours of all kinds: each stored index, read
// bit by bit, is the nearest entry's, and the bits after the last pixel of
// a row are 0.
TEST_F(Writer, PackedIndicesOfEveryWidthAreTheNearestEntries) {
    for (int depth : {1, 4, 8}) {
        for (int width = 1; width <= 70; ++width) {
            SCOPED_TRACE(std::to_string(depth) + " bits, " + std::to_string(width) + " wide");
            BmpImage image = sized(width, 2, depth);
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < width; ++i) {
                    // A repeatable scatter of colours; the unsigned products wrap, which is well
                    // defined. 40503 fits in 16 bits, so the second row differs from the first
                    // only in red, the channel taken from bits 8 to 15.
                    const unsigned h = (static_cast<unsigned>(i) * 2654435761u) ^ (static_cast<unsigned>(j) * 40503u);
                    image.at(i, j) = rgb(static_cast<std::uint8_t>(h >> 8), static_cast<std::uint8_t>(h >> 16),
                                         static_cast<std::uint8_t>(h >> 24));
                }
            const Bytes file = saved(image);
            const std::uint32_t off = le32(file, 10);
            // The row's bits rounded up to whole 32-bit words, in bytes: 9 pixels of 4 bits are 36
            // bits, (36 + 31) / 32 = 2 words, 8 bytes.
            const std::size_t stride = (static_cast<std::size_t>(width) * depth + 31) / 32 * 4;
            ASSERT_EQ(file.size(), off + 2 * stride);
            std::size_t mismatches = 0;
            for (int j = 0; j < 2; ++j) {
                const std::uint8_t* row = file.data() + off + (1 - j) * stride;  // rows are stored bottom-up
                for (int i = 0; i < width; ++i) {
                    const std::size_t bit = static_cast<std::size_t>(i) * depth;
                    // The leftmost pixel sits in the highest bits of a byte. At 4 bits, pixel 2
                    // starts at bit 8 and is byte 1 shifted right by 4; pixel 3 starts at bit 12
                    // and needs no shift.
                    const unsigned index = (row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
                    // Mismatches are counted and checked once after both rows, so a broken packer
                    // gives one failure for each width instead of one for each pixel.
                    mismatches += index != image.closest_color_index(image.at(i, j));
                }
                const std::size_t used = static_cast<std::size_t>(width) * depth % 8;
                // When the pixels end on a byte boundary there is no partly used byte, and the
                // index below could point past the row, or past the file for the row stored last.
                // With 9 pixels of 1 bit, used is 1 and the mask 7F covers the seven spare bits.
                if (used != 0) {
                    EXPECT_EQ(row[width * depth / 8] & (0xFF >> used), 0);
                }
            }
            EXPECT_EQ(mismatches, 0u);
        }
    }
}

TEST_F(Writer, SixteenBitMasksPrecedeTheFirstWord) {
    const Bytes file = saved(sized(3, 1, 16));
    // The masks are F800, 07E0 and 001F for red, green and blue, each a little-endian 32-bit word.
    // Their 12 bytes push the first pixel from 54 to 66.
    EXPECT_EQ(Bytes(file.begin() + 54, file.begin() + 66), hex("00 F8 00 00 E0 07 00 00 1F 00 00 00"));
    EXPECT_EQ(le32(file, 10), 66u);
    EXPECT_EQ(le16(file, 66), 0xFFFF);
}

TEST_F(Writer, ResolutionIsStoredOrDefaulted) {
    // Only 0 is replaced by the default, and each axis is treated on its own. Negative values,
    // down to INT_MIN, are stored unchanged.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{0, 0}, {2835, -1}, {0, INT_MIN}};
    for (auto [x, y] : cases) {
        BmpImage image;
        image.set_pels_per_meter(x, y);
        const Bytes file = saved(image);
        EXPECT_EQ(static_cast<std::int32_t>(le32(file, 38)), x == 0 ? 3780 : x);
        EXPECT_EQ(static_cast<std::int32_t>(le32(file, 42)), y == 0 ? 3780 : y);
        EXPECT_EQ(image.x_pels_per_meter(), x);  // writing leaves the image alone
    }
}

TEST_F(Writer, LayoutOfLargeRowsAndWideImages) {
    // 65,535 pixels wide: row data of 8,192 / 32,768 / 65,535 / 131,070 /
    // 196,605 / 262,140 bytes, padded to 4.
    const std::pair<int, std::uint32_t> rows[] = {{1, 8192},    {4, 32768},   {8, 65536},
                                                  {16, 131072}, {24, 196608}, {32, 262140}};
    // From 8 bits up the padded row is longer than 65,535 bytes, so a row size kept in 16 bits
    // would show up here as a wrong size.
    for (auto [depth, row_bytes] : rows) {
        SCOPED_TRACE(depth);
        const Bytes file = saved(sized(65535, 1, depth));
        EXPECT_EQ(le32(file, 34), row_bytes);
        EXPECT_EQ(file.size(), le32(file, 10) + row_bytes);
        EXPECT_EQ(le32(file, 2), file.size());
    }
}

TEST_F(Writer, UnopenableTargetsReportFalse) {
    const BmpImage image = sized(2, 2, 24);
    EXPECT_FALSE(image.write_file(dir.file("missing/out.bmp").c_str()));
    // A failed write must not create the missing parent folder either.
    EXPECT_FALSE(file_exists(dir.file("missing")));
    EXPECT_FALSE(image.write_file(dir.path().c_str()));  // a folder
    EXPECT_FALSE(image.write_file(nullptr));
}

// A medium with no room: the rows fail or the final flush fails.
TEST_F(Writer, FullDeviceReportsFalseAtEveryDepth) {
    const std::string device = full_device(dir);
    if (device.empty()) GTEST_SKIP() << "no full device can be made here";
    for (int depth : {1, 4, 8, 16, 24, 32}) {
        // The small image, at most 1,090 bytes, can wait in a buffer until the final flush, so the
        // error may show only there. The large one has 112,800 bytes of rows even at 1 bit, which
        // makes a failure during the rows likelier.
        EXPECT_FALSE(sized(3, 3, depth).write_file(device.c_str())) << depth;
        EXPECT_FALSE(sized(3000, 300, depth).write_file(device.c_str())) << depth;
    }
}

// An open stream gets write_file's bytes after what it already holds, and
// stays open.
TEST_F(Writer, StreamGetsTheBytesOfTheFile) {
    for (int depth : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(depth);
        BmpImage image = sized(37, 5, depth);
        image.at(3, 2) = rgb(200, 10, 90);
        const Bytes file = saved(image);
        const std::string path = dir.file("stream.bmp");
        std::FILE* stream = std::fopen(path.c_str(), "wb");
        ASSERT_NE(stream, nullptr);
        // Two bytes already in the stream must not shift the offsets in the header: they count
        // from the start of the bitmap, so the bytes stay equal to write_file's.
        ASSERT_GE(std::fputs("ab", stream), 0);
        EXPECT_TRUE(image.write_stream(stream));
        EXPECT_EQ(std::fputc('z', stream), 'z');
        // Closing flushes the stream, so it has to come before the file is read back.
        EXPECT_EQ(std::fclose(stream), 0);
        Bytes expected{'a', 'b'};
        expected.insert(expected.end(), file.begin(), file.end());
        expected.push_back('z');
        EXPECT_EQ(read_bytes(path), expected);
    }
    EXPECT_FALSE(sized(1, 1, 24).write_stream(nullptr));
    const std::string device = full_device(dir);
    if (std::FILE* full = device.empty() ? nullptr : std::fopen(device.c_str(), "wb")) {
        // The whole file is 90 bytes and can sit in the stream's buffer, so the error is seen in
        // time only if write_stream flushes before it returns.
        EXPECT_FALSE(sized(3, 3, 24).write_stream(full)) << "the flush fails";
        std::fclose(full);
    }
}

// The header's size fields are 32 bits wide: a layout whose file would not
// fit them is refused (write_file then returns false before it opens).
TEST(Layout, SizesThatDoNotFitThirtyTwoBitsAreRefused) {
    struct Case {
        std::int32_t width, height, depth;
        bool fits;
        std::uint32_t file_bytes;
        // Cases that leave this out use the 40-byte header.
        std::uint32_t info_bytes = 40;
    };
    const Case cases[] = {
        {70000, 70000, 24, false, 0},
        {4, 357913936, 24, true, 4294967286u},  // the largest height of 12-byte rows
        {4, 357913937, 24, false, 0},
        {INT_MAX, 1, 32, false, 0},
        {INT_MAX, 1, 1, true, 54 + 8 + 268435456},
        {INT_MAX, INT_MAX, 1, false, 0},
        {1, 1, 2, false, 0},
        {0, 1, 24, false, 0},
        // The 124-byte header of a 32-bit file with alpha takes 84 bytes more.
        {1, 1073741803, 32, true, 4294967266u},
        {1, 1073741803, 32, false, 0, 124},
        {1, 1073741782, 32, true, 4294967266u, 124},
    };
    for (const Case& c : cases) {
        tamrik::detail::BmpLayout layout{};
        EXPECT_EQ(tamrik::detail::compute_layout(c.width, c.height, c.depth, layout, c.info_bytes), c.fits)
            << c.width << " x " << c.height << " x " << c.depth << ", " << c.info_bytes;
        // The file size is compared only for layouts that fit; the 0 in the refused cases is a
        // filler.
        if (c.fits) {
            EXPECT_EQ(layout.file_bytes, c.file_bytes);
            EXPECT_EQ(layout.off_bits, 14 + c.info_bytes + layout.table_bytes);
        }
    }
}

TEST(RowPackers, RefuseShortBuffersAndWriteNothing) {
    struct Case {
        int depth;
        std::int32_t short_size;
    };
    // Each size is one byte less than nine pixels need: 2, 5, 9, 18, 27 and 36 bytes. Padding is
    // not part of the requirement, so at 1 bit 2 bytes are enough although the stored row takes 4.
    const Case cases[] = {{1, 1}, {4, 4}, {8, 8}, {16, 17}, {24, 26}, {32, 35}};
    using Packer = bool (*)(const BmpImage&, std::uint8_t*, std::int32_t, std::int32_t);
    // The order must match the cases above, because both arrays are indexed by the same k.
    const Packer packers[] = {tamrik::pack_row_1,  tamrik::pack_row_4,  tamrik::pack_row_8,
                              tamrik::pack_row_16, tamrik::pack_row_24, tamrik::pack_row_32};
    for (int k = 0; k < 6; ++k) {
        BmpImage image;
        image.set_size(9, 1);
        image.set_bit_depth(cases[k].depth);
        // The buffer is larger than the size passed to the packer, so a write beyond that size
        // still lands in memory the test owns and disturbs the AB pattern.
        Bytes buffer(64, 0xAB);
        EXPECT_FALSE(packers[k](image, buffer.data(), cases[k].short_size, 0)) << cases[k].depth;
        EXPECT_EQ(buffer, Bytes(64, 0xAB));
        EXPECT_TRUE(packers[k](image, buffer.data(), cases[k].short_size + 1, 0)) << cases[k].depth;
    }
}

TEST(HeaderRecords, ConstructorsAndByteOrder) {
    const tamrik::BmpFileHeader file;
    // 19778 is 4D42 in hexadecimal, stored low byte first as 42 4D, the letters BM.
    EXPECT_EQ(file.bfType, 19778);
    EXPECT_EQ(file.bfSize, 0u);
    EXPECT_EQ(file.bfOffBits, 0u);
    const tamrik::BmpInfoHeader info;
    EXPECT_EQ(info.biPlanes, 1);
    EXPECT_EQ(info.biXPelsPerMeter, 3780);
    EXPECT_EQ(info.biBitCount, 0);

    EXPECT_EQ(tamrik::flip_u16(0x1234), 0x3412);
    EXPECT_EQ(tamrik::flip_u32(0x12345678u), 0x78563412u);

    tamrik::BmpInfoHeader swapped;
    swapped.biWidth = -2;
    swapped.biBitCount = 24;
    swapped.biSizeImage = 0x01020304;
    swapped.swap_byte_order();
    // -2 is FFFFFFFE, and reversing its bytes gives FEFFFFFF. The resolution default 3780 is
    // 00000EC4 and becomes C40E0000 in the same way.
    EXPECT_EQ(swapped.biWidth, static_cast<std::int32_t>(0xFEFFFFFF));
    EXPECT_EQ(swapped.biBitCount, 0x1800);
    EXPECT_EQ(swapped.biSizeImage, 0x04030201u);
    EXPECT_EQ(swapped.biXPelsPerMeter, static_cast<std::int32_t>(0xC40E0000));
    // Swapping twice must restore the record, so the one method serves both directions.
    swapped.swap_byte_order();
    EXPECT_EQ(swapped.biWidth, -2);

    tamrik::BmpFileHeader f;
    f.bfSize = 0x11223344;
    f.swap_byte_order();
    EXPECT_EQ(f.bfType, 0x424D);
    EXPECT_EQ(f.bfSize, 0x44332211u);
}

}  // namespace
