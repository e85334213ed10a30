/*
 * Checks what the header readers return for missing, empty, truncated, odd and freshly written
 * files. The tests put bytes into a file in a temporary folder, read the headers back and compare
 * the fields. Where the file cannot supply a whole field, the value of a constructed record is
 * expected instead, and those values are shared by several tests.
 */
#include <gtest/gtest.h>

#include "bmp_fixture.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_lowlevel.h"
#include "test_files.h"
#include "tamrik/header_inspection.h"

using namespace tamrik_test;

namespace {

class HeaderInspection : public ::testing::Test {
protected:
    // Each call overwrites the same f.bmp, so a path from an earlier call then leads to the new
    // bytes; finish with one file before making the next.
    std::string file(const Bytes& bytes) {
        const std::string path = dir.file("f.bmp");
        write_bytes(path, bytes);
        return path;
    }
    static void expect_constructed(const tamrik::BmpInfoHeader& info) {
        EXPECT_EQ(info.biSize, 0u);
        EXPECT_EQ(info.biWidth, 0);
        EXPECT_EQ(info.biPlanes, 1);
        EXPECT_EQ(info.biBitCount, 0);
        EXPECT_EQ(info.biCompression, 0u);
        EXPECT_EQ(info.biXPelsPerMeter, 3780);
        EXPECT_EQ(info.biYPelsPerMeter, 3780);
        EXPECT_EQ(info.biClrUsed, 0u);
        EXPECT_EQ(info.biClrImportant, 0u);
    }
    TempDir dir;
};

TEST_F(HeaderInspection, MissingFile) {
    const std::string missing = dir.file("missing.bmp");
    const tamrik::BmpFileHeader file = tamrik::read_file_header(missing.c_str());
    // A missing file gives type 0, while an empty one keeps the constructed 19778, so the file
    // header tells the two apart. The info header is the same for both.
    EXPECT_EQ(file.bfType, 0);
    EXPECT_EQ(file.bfReserved1, 0);
    EXPECT_EQ(file.bfReserved2, 0);
    expect_constructed(tamrik::read_info_header(missing.c_str()));
    EXPECT_EQ(tamrik::file_bit_depth(missing.c_str()), 0);
    EXPECT_EQ(tamrik::read_file_header(nullptr).bfType, 0);
    // Nothing is compared here; the call only has to return for a file that does not exist.
    tamrik::show_bitmap_info(missing.c_str());
}

TEST_F(HeaderInspection, EmptyFileGivesTheConstructedRecords) {
    const std::string path = file({});
    const tamrik::BmpFileHeader header = tamrik::read_file_header(path.c_str());
    // 19778 is 0x4D42, the letters "BM" read as a little-endian number.
    EXPECT_EQ(header.bfType, 19778);
    EXPECT_EQ(header.bfSize, 0u);
    expect_constructed(tamrik::read_info_header(path.c_str()));
}

// Fields the file supplies in full take its bytes, whatever they say.
TEST_F(HeaderInspection, FieldsComeFromTheFileAsTheyStand) {
    // The text is 14 bytes, exactly one file header, read as little-endian: 'H' (48) and 'e' (65)
    // become 0x6548. Nothing is left for the info header.
    const std::string text = file(Bytes({'H', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '!', '\n'}));
    const tamrik::BmpFileHeader header = tamrik::read_file_header(text.c_str());
    EXPECT_EQ(header.bfType, 0x6548);
    EXPECT_EQ(header.bfSize, 0x2C6F6C6Cu);
    EXPECT_EQ(header.bfReserved1, 0x7720);
    EXPECT_EQ(header.bfReserved2, 0x726F);
    EXPECT_EQ(header.bfOffBits, 0x0A21646Cu);
    expect_constructed(tamrik::read_info_header(text.c_str()));  // exactly 14 bytes

    BmpFixture f;
    f.bit_count = 2;
    f.width = 7;
    f.compression = 9;
    const std::string odd = file(f.bytes());
    EXPECT_EQ(tamrik::file_bit_depth(odd.c_str()), 2);
    const tamrik::BmpInfoHeader info = tamrik::read_info_header(odd.c_str());
    EXPECT_EQ(info.biWidth, 7);
    EXPECT_EQ(info.biCompression, 9u);
    EXPECT_EQ(info.biYPelsPerMeter, 1234);
    tamrik::show_bitmap_info(odd.c_str());
}

// A field cut short by the end of the file keeps the constructed value,
// like every field after it.
TEST_F(HeaderInspection, ShortFileKeepsConstructedValuesFromTheCut) {
    BmpFixture f;
    // Stored as 08 01 at offsets 28 and 29. The cut at 29 bytes keeps only the 08, so a reader
    // that accepted half a field would report 8 instead of 0.
    f.bit_count = 0x0108;
    const Bytes full = f.bytes();
    const std::string path = file(Bytes(full.begin(), full.begin() + 29));
    const tamrik::BmpInfoHeader info = tamrik::read_info_header(path.c_str());
    EXPECT_EQ(info.biWidth, 1);
    EXPECT_EQ(info.biPlanes, 1);
    EXPECT_EQ(info.biBitCount, 0);
    EXPECT_EQ(info.biXPelsPerMeter, 3780);
}

TEST_F(HeaderInspection, BitDepthOfWrittenFiles) {
    for (int depth : {1, 4, 8, 16, 24, 32}) {
        tamrik::BmpImage image;
        image.set_bit_depth(depth);
        const std::string path = dir.file("w.bmp");
        ASSERT_TRUE(image.write_file(path.c_str()));
        EXPECT_EQ(tamrik::file_bit_depth(path.c_str()), depth);
        EXPECT_EQ(tamrik::read_file_header(path.c_str()).bfType, 19778);
    }
}

}  // namespace
