// Header inspection by path and in memory, and the info header kinds.

#include "tamrik/header_inspection.h"

#include <gtest/gtest.h>

#include "bmp_fixture.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_lowlevel.h"
#include "test_files.h"

using namespace tamrik_test;

namespace {

// The tests write bytes to a file in dir, read them back through the path functions, and compare
// with the values a header has when nothing was read into it.
class HeaderInspection : public ::testing::Test {
protected:
    // The name is the same on each call, so a second call replaces the file behind a path returned
    // earlier. Finish reading one file before making the next.
    std::string file(const Bytes& bytes) {
        const std::string path = dir.file("f.bmp");
        write_bytes(path, bytes);
        return path;
    }
    // The values left standing when the input supplies no info header. Planes 1 and 3780 pixels
    // per metre, about 96 per inch, are not zero, so a record that was merely zeroed fails here.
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
    // Type 0 tells a file that could not be opened from an empty one, which keeps 19778. The info
    // header has no such sign: it holds the constructed values in both cases.
    EXPECT_EQ(file.bfType, 0);
    EXPECT_EQ(file.bfReserved1, 0);
    EXPECT_EQ(file.bfReserved2, 0);
    expect_constructed(tamrik::read_info_header(missing.c_str()));
    EXPECT_EQ(tamrik::file_bit_depth(missing.c_str()), 0);
    EXPECT_EQ(tamrik::read_file_header(nullptr).bfType, 0);
    // It returns nothing to check. The call only has to come back when there is no file.
    tamrik::show_bitmap_info(missing.c_str());
}

TEST_F(HeaderInspection, EmptyFileGivesTheConstructedRecords) {
    const std::string path = file({});
    const tamrik::BmpFileHeader header = tamrik::read_file_header(path.c_str());
    // 19778 is 0x4D42, the letters B and M read as a little-endian 16-bit number.
    EXPECT_EQ(header.bfType, 19778);
    EXPECT_EQ(header.bfSize, 0u);
    expect_constructed(tamrik::read_info_header(path.c_str()));
}

// Fields the file supplies in full take its bytes, whatever they say.
TEST_F(HeaderInspection, FieldsComeFromTheFileAsTheyStand) {
    // Exactly the 14 bytes of a file header, so each of its fields is supplied in full and nothing
    // is left for the info header.
    const std::string text = file(Bytes({'H', 'e', 'l', 'l', 'o', ',', ' ', 'w', 'o', 'r', 'l', 'd', '!', '\n'}));
    const tamrik::BmpFileHeader header = tamrik::read_file_header(text.c_str());
    // Fields are little-endian: 'H' is 0x48 and 'e' is 0x65, giving 0x6548. The next four bytes,
    // "llo,", give 0x2C6F6C6C in the same way.
    EXPECT_EQ(header.bfType, 0x6548);
    EXPECT_EQ(header.bfSize, 0x2C6F6C6Cu);
    EXPECT_EQ(header.bfReserved1, 0x7720);
    EXPECT_EQ(header.bfReserved2, 0x726F);
    EXPECT_EQ(header.bfOffBits, 0x0A21646Cu);
    expect_constructed(tamrik::read_info_header(text.c_str()));  // exactly 14 bytes

    BmpFixture f;
    // Bit count 2 and compression 9 must come back as they stand, since inspection reports a
    // header without judging it.
    f.bit_count = 2;
    f.width = 7;
    f.compression = 9;
    const std::string odd = file(f.bytes());
    EXPECT_EQ(tamrik::file_bit_depth(odd.c_str()), 2);
    const tamrik::BmpInfoHeader info = tamrik::read_info_header(odd.c_str());
    EXPECT_EQ(info.biWidth, 7);
    EXPECT_EQ(info.biCompression, 9u);
    // Differs from the constructed 3780, which shows that the resolution was read from the file.
    EXPECT_EQ(info.biYPelsPerMeter, 1234);
    tamrik::show_bitmap_info(odd.c_str());
}

// A field cut short by the end of the file keeps the constructed value,
// like every field after it.
TEST_F(HeaderInspection, ShortFileKeepsConstructedValuesFromTheCut) {
    BmpFixture f;
    // The bit count occupies bytes 28 and 29 of the file, and 29 bytes are kept, so just its low
    // byte 0x08 survives. A reader that accepted half a field would report 8 here instead of 0.
    f.bit_count = 0x0108;
    const Bytes full = f.bytes();
    const std::string path = file(Bytes(full.begin(), full.begin() + 29));
    const tamrik::BmpInfoHeader info = tamrik::read_info_header(path.c_str());
    // The constructed width is 0, so 1 shows that fields before the cut do come from the file.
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

// The memory forms give what the path forms give for Windows headers, and
// take OS/2 headers by their kind.
TEST_F(HeaderInspection, HeadersOfBytesInMemory) {
    BmpFixture f;
    f.width = 7, f.height = -3, f.bit_count = 8, f.colors_used = 5;
    const Bytes windows = f.bytes();
    const std::string path = file(windows);
    // The whole file, a cut inside the bit count, the file header alone, a cut inside the file
    // header's last field, and nothing at all.
    for (std::size_t cut : {windows.size(), std::size_t{29}, std::size_t{14}, std::size_t{13}, std::size_t{0}}) {
        SCOPED_TRACE(cut);
        const Bytes bytes(windows.begin(), windows.begin() + static_cast<std::ptrdiff_t>(cut));
        write_bytes(path, bytes);
        const tamrik::BmpFileHeader from_file = tamrik::read_file_header(path.c_str());
        // Zero bytes in memory must count as an empty file, with type 19778, and not as a missing
        // one.
        const tamrik::BmpFileHeader from_memory = tamrik::file_header_of(bytes.data(), bytes.size());
        EXPECT_EQ(from_memory.bfType, from_file.bfType);
        EXPECT_EQ(from_memory.bfOffBits, from_file.bfOffBits);
        const tamrik::BmpInfoHeader a = tamrik::read_info_header(path.c_str());
        const tamrik::BmpInfoHeader b = tamrik::info_header_of(bytes.data(), bytes.size());
        EXPECT_EQ(b.biSize, a.biSize);
        EXPECT_EQ(b.biWidth, a.biWidth);
        EXPECT_EQ(b.biHeight, a.biHeight);
        EXPECT_EQ(b.biBitCount, a.biBitCount);
        EXPECT_EQ(b.biClrUsed, a.biClrUsed);
    }
    // A null pointer must be noticed before the length beside it is believed.
    expect_constructed(tamrik::info_header_of(nullptr, 100));

    // OS/2 1.x: 16-bit sides, then planes and bit count.
    Bytes os2 = Bytes(windows.begin(), windows.begin() + 14);
    // After the size, 12, come width 0x34, 0x12, which is 0x1234, then height 16, planes 1 and bit
    // count 4, each in two bytes. Read with the 32-bit sides of a Windows header, width and height
    // would merge into one number.
    for (const std::uint8_t b : {12, 0, 0, 0, 0x34, 0x12, 0x10, 0, 1, 0, 4, 0}) os2.push_back(b);
    const tamrik::BmpInfoHeader v1 = tamrik::info_header_of(os2.data(), os2.size());
    EXPECT_EQ(v1.biSize, 12u);
    EXPECT_EQ(v1.biWidth, 0x1234);
    EXPECT_EQ(v1.biHeight, 16);
    EXPECT_EQ(v1.biPlanes, 1);
    EXPECT_EQ(v1.biBitCount, 4);
    // A 12-byte header has no resolution, so the constructed one stays.
    EXPECT_EQ(v1.biXPelsPerMeter, 3780);

    // A 16-byte OS/2 2.x header ends after the bit count: the colour table
    // that follows is not read as compression and sizes.
    Bytes v2 = windows;
    // Changes the low byte of the header size and leaves the rest of the Windows bytes in place,
    // including the 5 colours used that now lie past the header's end.
    v2[14] = 16;
    const tamrik::BmpInfoHeader short_v2 = tamrik::info_header_of(v2.data(), v2.size());
    EXPECT_EQ(short_v2.biSize, 16u);
    EXPECT_EQ(short_v2.biWidth, 7);
    EXPECT_EQ(short_v2.biBitCount, 8);
    EXPECT_EQ(short_v2.biClrUsed, 0u);
    EXPECT_EQ(short_v2.biYPelsPerMeter, 3780);
}

TEST(InfoHeaderKind, EverySize) {
    using tamrik::InfoHeaderKind;
    // The sizes sit on and beside the borders between kinds: 40, 52 and 56 are Windows headers
    // although 39, 41 and 64 around them are OS/2 2.x, and 123 is unknown although 124 is known.
    const struct {
        std::uint32_t size;
        InfoHeaderKind kind;
    } cases[] = {{0, InfoHeaderKind::unknown},   {11, InfoHeaderKind::unknown},  {12, InfoHeaderKind::os2_v1},
                 {13, InfoHeaderKind::unknown},  {16, InfoHeaderKind::os2_v2},   {39, InfoHeaderKind::os2_v2},
                 {40, InfoHeaderKind::windows},  {41, InfoHeaderKind::os2_v2},   {52, InfoHeaderKind::windows},
                 {56, InfoHeaderKind::windows},  {64, InfoHeaderKind::os2_v2},   {65, InfoHeaderKind::unknown},
                 {108, InfoHeaderKind::windows}, {123, InfoHeaderKind::unknown}, {124, InfoHeaderKind::windows},
                 {4000, InfoHeaderKind::windows}};
    for (const auto& c : cases) EXPECT_EQ(tamrik::info_header_kind(c.size), c.kind) << c.size;
}

}  // namespace
