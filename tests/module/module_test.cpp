// VEC2BMP as a host sees it: the built module loaded with dlopen, the
// export looked up by name, files compared byte for byte.

#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "module_host.h"
#include "tamrik/vec2bmp.h"
#include "test_files.h"

using namespace tamrik_test;

namespace {

// Drives the module's conversion of point files to 1-bit bitmaps and checks the files it leaves on
// disk. run() stores the given bytes, converts them and hands back the output, which
// black_pixels() turns into coordinates to compare with those from square(). Calls within one test
// share a temporary folder, so each run overwrites the files of the one before. The conversion is
// expected to return 999 on success and failure alike, so the output file is what tells them
// apart.
class Module : public ModuleSuite {
protected:
    // Converts point-file bytes and returns the written file.
    Bytes run(const Bytes& points) {
        write_bytes(dir.file("in.pts"), points);
        EXPECT_EQ(convert(u16(dir.file("in.pts")).c_str(), u16(dir.file("out.bmp")).c_str()), 999);
        return read_bytes(dir.file("out.bmp"));
    }

    using Point = std::pair<int, int>;
    // The black pixels of a written canvas; row 0 is the last stored row.
    static std::set<Point> black_pixels(const Bytes& file) {
        std::set<Point> black;
        // 8222 is 62 bytes before the pixels plus 255 rows of 32. Any other size yields a point
        // outside the canvas, so a broken file cannot pass for an all-white one, whose set is
        // empty.
        if (file.size() != 8222) return {{-1, -1}};
        for (int y = 0; y < 255; ++y)
            for (int x = 0; x < 240; ++x) {
                // Rows are stored bottom up: y = 254 starts at byte 62 and y = 0 at 62 + 254 * 32
                // = 8190.
                const std::uint8_t byte = file[62 + static_cast<std::size_t>(254 - y) * 32 + x / 8];
                // The leftmost pixel is the highest bit, and a clear bit is black: x = 10 tests
                // mask 0x20 of the row's second byte.
                if (!(byte & (0x80 >> (x % 8)))) black.insert({x, y});
            }
        return black;
    }
    // Both ends are inclusive, so square(18, 21, 38, 41) holds 16 points.
    static std::set<Point> square(int x0, int x1, int y0, int y1) {
        std::set<Point> s;
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y) s.insert({x, y});
        return s;
    }

    TempDir dir;
};

TEST_F(Module, PointRecordsBecomeClampedSquares) {
    struct Case {
        const char* name;
        Bytes points;
        std::set<Point> black;
    };
    // A record x, y covers 2x - 2 to 2x + 1 across and 2y - 2 to 2y + 1 down, so 10, 20 gives 18
    // to 21 and 38 to 41. Coordinates past an edge move onto it instead of vanishing: 200 gives
    // 398 to 401, all landing on column 239. Records start after four bytes, except that a
    // four-byte file draws its last two.
    const Case cases[] = {
        {"empty file", {}, {}},
        {"1 byte", {7}, {}},
        {"3 bytes", {7, 8, 9}, {}},
        {"4 bytes draw the second header unit", {1, 2, 10, 20}, square(18, 21, 38, 41)},
        {"one record", {1, 2, 3, 4, 10, 20}, square(18, 21, 38, 41)},
        {"odd tail byte keeps the last record", {1, 2, 3, 4, 10, 20, 50}, square(18, 21, 38, 41)},
        {"origin", {0, 0, 0, 0, 0, 0}, square(0, 1, 0, 1)},
        {"far corner", {0, 0, 0, 0, 255, 255}, {{239, 254}}},
        {"right edge", {0, 0, 0, 0, 200, 5}, square(239, 239, 8, 11)},
        {"x 120, y 127", {0, 0, 0, 0, 120, 127}, square(238, 239, 252, 254)},
        {"x 1, y 126 is whole", {0, 0, 0, 0, 1, 126}, square(0, 3, 250, 253)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(black_pixels(run(c.points)), c.black);
    }
}

TEST_F(Module, WhiteCanvasIsByteExact) {
    const Bytes file = run({1, 2});
    ASSERT_EQ(file.size(), 8222u);
    Bytes expected =
        hex("42 4D 1E 20 00 00 00 00 00 00 3E 00 00 00 28 00 00 00 F0 00 00 00 FF 00 00 00 01 00 01 00"
            " 00 00 00 00 E0 1F 00 00 C4 0E 00 00 C4 0E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 FF FF FF 00");
    for (int row = 0; row < 255; ++row) {
        // 240 pixels fill 30 bytes; two zero bytes pad the row to a multiple of four, as BMP
        // requires.
        expected.insert(expected.end(), 30, 0xFF);
        expected.insert(expected.end(), 2, 0x00);
    }
    EXPECT_EQ(file, expected);
}

TEST_F(Module, ManyRecordsAndTheBundledExample) {
    const Bytes points = read_bytes(TAMRIK_SOURCE_DIR "/examples/signature.pts");
    // Requires more than the four leading bytes, so the comparison below rests on actual records.
    ASSERT_GT(points.size(), 4u);
    EXPECT_EQ(run(points), read_bytes(TAMRIK_SOURCE_DIR "/examples/signature.bmp"));
}

// An unreadable point file draws nothing, but the white canvas replaces
// whatever the output file held before.
TEST_F(Module, UnreadablePointFilesWriteTheWhiteCanvas) {
    const Bytes white = run({});
    const std::u16string out = u16(dir.file("out.bmp"));
    const std::u16string sources[] = {u16(dir.file("missing.pts")), u16(dir.path()), u16("")};
    for (const std::u16string& source : sources) {
        // Refilled for each source; otherwise the canvas from the previous pass would hide a call
        // that wrote nothing.
        write_bytes(dir.file("out.bmp"), {1, 2, 3});
        EXPECT_EQ(convert(source.c_str(), out.c_str()), 999);
        EXPECT_EQ(read_bytes(dir.file("out.bmp")), white);
    }
    write_bytes(dir.file("out.bmp"), {1, 2, 3});
    // Kept out of the list above because a std::u16string cannot be built from a null pointer.
    EXPECT_EQ(convert(nullptr, out.c_str()), 999);
    EXPECT_EQ(read_bytes(dir.file("out.bmp")), white);
}

TEST_F(Module, UnwritableOutputStillReturns999) {
    write_bytes(dir.file("in.pts"), {0, 0, 0, 0, 5, 5});
    const std::u16string in = u16(dir.file("in.pts"));
    EXPECT_EQ(convert(in.c_str(), nullptr), 999);
    EXPECT_EQ(convert(in.c_str(), u16(dir.file("no/such/folder/out.bmp")).c_str()), 999);
    EXPECT_EQ(convert(in.c_str(), u16(dir.path()).c_str()), 999);
    const std::string device = full_device(dir);
    // An empty name means there is no such device to try, and the check is left out.
    if (!device.empty()) {
        EXPECT_EQ(convert(in.c_str(), u16(device).c_str()), 999);
    }
    EXPECT_EQ(convert(nullptr, nullptr), 999);
    // The failed call must not have created the missing parent folder.
    EXPECT_FALSE(file_exists(dir.file("no")));
}

// Wide paths become UTF-8 file names; an unpaired surrogate becomes '?'.
TEST_F(Module, PathsAreConvertedToUtf8) {
    write_bytes(dir.file("\xD1\x82\xD0\xBE\xD1\x87\xD0\xBA\xD0\xB8.pts"), {0, 0, 0, 0, 10, 20});  // "точки"
    const std::u16string in = u16(dir.path() + "/") + u"\u0442\u043E\u0447\u043A\u0438.pts";
    // The emoji is a surrogate pair in UTF-16 and must become one four-byte UTF-8 sequence, not
    // two separate characters.
    const std::u16string out = u16(dir.path() + "/") + u"\u753B\U0001F58B.bmp";  // CJK and a pen emoji
    EXPECT_EQ(convert(in.c_str(), out.c_str()), 999);
    const Bytes written = read_bytes(dir.file("\xE7\x94\xBB\xF0\x9F\x96\x8B.bmp"));
    EXPECT_EQ(black_pixels(written), square(18, 21, 38, 41));

    const char16_t lone[] = {u'a', 0xD800, u'b', u'.', u'b', u'm', u'p', 0};
    const std::u16string odd = u16(dir.path() + "/") + lone;
    EXPECT_EQ(convert(in.c_str(), odd.c_str()), 999);
    EXPECT_TRUE(file_exists(dir.file("a?b.bmp")));
}

TEST_F(Module, CallsAreIndependent) {
    const Bytes first = run({0, 0, 0, 0, 30, 30});
    const Bytes second = run({0, 0, 0, 0, 60, 60});
    // Pixels left over from the first call would add its square at 58 to 61 and break this exact
    // match.
    EXPECT_EQ(black_pixels(second), square(118, 121, 118, 121));
    EXPECT_EQ(black_pixels(run({0, 0, 0, 0, 30, 30})), black_pixels(first));
}

}  // namespace
