// Headers that broke trusted readers before: sides at the edges of the
// 32-bit range, products that wrap 32 or 64 bits, offsets outside the file,
// counts and masks that make no sense. Each is read in a child process,
// which must find the documented outcome; its peak memory, taken from
// getrusage, must stay within 16 MiB of an idle child's for every refusal,
// and within the image's own pixels and row for every header that is read.
// Times are printed, not judged.

#include <climits>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "bmp_fixture.h"
#include "child_process.h"
#include "corpus.h"
#include "format/bmp_layout.h"
#include "tamrik/bmp_image.h"
#include "test_files.h"

using tamrik::BmpImage;
using tamrik::Pixel;
using namespace tamrik_test;

namespace {

// Each case edits a fresh BmpFixture, whose bytes the parent writes to a temporary file before
// forking. The child reads that file into a BmpImage and judges the result as text, which comes
// back through ChildRun beside the peak memory. The parent then makes the test assertions, because
// a failure recorded inside the child would be lost with it. A second test takes the same path
// with a corpus file.
constexpr long bound_kib = 16 * 1024;

// Arguments come in red, green, blue order, while Pixel is initialised blue first, as the bytes
// lie in the file.
constexpr Pixel rgb(int r, int g, int b, int a = 0) {
    return Pixel{static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r),
                 static_cast<std::uint8_t>(a)};
}
// Expected of a refused image's one pixel, and of pixels whose row the file does not deliver.
constexpr Pixel white = tamrik::white_pixel;

// Column i and row j, with j = 0 the top row.
struct Seen {
    std::int32_t i, j;
    Pixel pixel;
};

// One header and its documented outcome. For a refusal the sizes and pixels stay at their
// defaults, since judge holds every refused image to the same fixed state.
struct Case {
    const char* name;
    std::function<void(BmpFixture&)> change;
    bool read;  // false: refused
    std::int32_t width = 0, height = 0, depth = 0;
    std::vector<Seen> pixels = {};
};

// Two rows of a 2 x 2 image at 24 bits, bottom row first.
const Bytes rows_2x2 = hex("01 02 03 04 05 06 00 00 07 08 09 0A 0B 0C 00 00");
// The first file row is the bottom one, j = 1: bytes 01 02 03 are blue, green, red, hence rgb(3,
// 2, 1). Two pixels take 6 bytes, and 2 pad bytes bring the row to 8.
const std::vector<Seen> pixels_2x2 = {{0, 1, rgb(3, 2, 1)},
                                      {1, 1, rgb(6, 5, 4)},
                                      {0, 0, rgb(9, 8, 7)},
                                      {1, 0, rgb(12, 11, 10)}};

// Only bfOffBits differs between the cases built on this, so the same rows show where the reader
// starts to look for pixels.
void two_by_two(BmpFixture& f, std::uint32_t off_bits) {
    f.width = 2;
    f.height = 2;
    f.off_bits = off_bits;
    f.payload = rows_2x2;
}

// 8 bits, entries 0 and 1 given (bfOffBits 62), one row of index 1.
void small_table(BmpFixture& f) {
    f.bit_count = 8;
    // 54 header bytes plus two entries of 4 bytes.
    f.off_bits = 62;
    // Entry 1 is 50 60 70 80, so a row of index 1 reads as rgb(0x70, 0x60, 0x50, 0x80). The last
    // four bytes are the row: the index and three pad bytes.
    f.payload = hex("10 20 30 40 50 60 70 80 01 00 00 00");
}

// 1 x 1 at 16 bits with bit fields: three mask fields, then one word.
std::function<void(BmpFixture&)> masks(std::uint32_t red, std::uint32_t green, std::uint32_t blue, std::uint16_t word) {
    // The values are captured by copy because the function runs long after masks has returned.
    return [=](BmpFixture& f) {
        f.bit_count = 16;
        f.compression = 3;
        // 54 header bytes plus three masks of 4 bytes, so the row follows them directly.
        f.off_bits = 66;
        f.payload.clear();
        put32(f.payload, red);
        put32(f.payload, green);
        put32(f.payload, blue);
        // The expected colours fit this rule: the masked word is shifted until the mask's top bit
        // is bit 7, and the upper five bits are kept. Word 0x1234 under 0xFF00 gives 0x12 = 18,
        // hence red 16. Word 0x9C3A under 0x5555 gives 0x1410, shifted right by 7 is 40, hence red
        // 40.
        put16(f.payload, word);
        // Pads the 2-byte row to the 4 bytes that BMP rows are aligned to.
        put16(f.payload, 0);
    };
}

// Leaves width, height and depth at 0, which nothing reads for a refused case.
Case refused(const char* name, std::function<void(BmpFixture&)> change) { return {name, std::move(change), false}; }

// What the child finds wrong with the outcome; empty when it is as documented.
std::string judge(const Case& c, bool ok, const BmpImage& image) {
    std::ostringstream wrong;
    // Collects every mismatch instead of stopping at the first, so one run shows all that differs.
    const auto expect = [&](bool holds, const char* what) {
        if (!holds) wrong << what << "; ";
    };
    // Checked for both outcomes: a refused read takes the file's resolution too.
    expect(image.x_pels_per_meter() == 2835 && image.y_pels_per_meter() == 1234, "resolution is not the file's");
    if (!c.read) {
        expect(!ok, "read, not refused");
        expect(image.width() == 1 && image.height() == 1 && image.bit_depth() == 1, "not 1 x 1 at 1 bit");
        expect(image.get_pixel(0, 0) == white, "pixel not white");
        expect(image.get_color(0) == rgb(0, 0, 0) && image.get_color(1) == rgb(255, 255, 255), "not the 1-bit table");
        return wrong.str();
    }
    expect(ok, "refused, not read");
    expect(image.width() == c.width && image.height() == c.height, "wrong size");
    expect(image.bit_depth() == c.depth, "wrong depth");
    for (const Seen& s : c.pixels) {
        if (image.get_pixel(s.i, s.j) != s.pixel) wrong << "pixel (" << s.i << ", " << s.j << ") differs; ";
    }
    return wrong.str();
}

// What a successful read may hold beyond the fixed bound: 4 bytes for each pixel and one row as
// stored in the file. For 134,217,731 x 1 at 32 bits that is twice 536,870,924 bytes, or 1,048,576
// KiB. A refusal gets no allowance.
long pixel_memory_kib(const Case& c) {
    if (!c.read) return 0;
    // The casts come before the multiplication so that it is done in 64 bits.
    const std::uint64_t bytes = 4 * static_cast<std::uint64_t>(c.width) * static_cast<std::uint64_t>(c.height) +
                                tamrik::detail::row_stride(c.width, c.depth);
    return static_cast<long>(bytes / 1024);
}

TEST(HostileHeaders, AreRefusedOrReadWithinMemoryBounds) {
    // Cut to 32 bits, the row length would be 96 bits, or 12 bytes, and the 96 zero bytes of
    // payload would fill such a row with black. The case expects white at both ends, because the
    // true row does not arrive whole.
    const std::int32_t wrap_width = 134217731;  // x 32 bits = 2^32 + 96 bits per row
    // Missing pixels do not make a refusal: with bfOffBits past the end of the file the image has
    // its announced size and stays white. At 24 bits, offsets 0, 20 and 0xFFFFFFFF all find the
    // rows at byte 54. With 305,402,420 colours announced, the table still ends at bfOffBits 62,
    // after two entries.
    const Case cases[] = {
        refused("width 0", [](BmpFixture& f) { f.width = 0; }),
        refused("width -1", [](BmpFixture& f) { f.width = -1; }),
        refused("width INT32_MIN", [](BmpFixture& f) { f.width = INT32_MIN; }),
        refused("width 2^31 - 1", [](BmpFixture& f) { f.width = INT32_MAX; }),
        refused("height 0", [](BmpFixture& f) { f.height = 0; }),
        refused("height -1", [](BmpFixture& f) { f.height = -1; }),
        refused("height INT32_MIN", [](BmpFixture& f) { f.height = INT32_MIN; }),
        refused("height 2^31 - 1", [](BmpFixture& f) { f.height = INT32_MAX; }),
        {"134,217,731 x 1 at 32 bits, a row length that wraps 32 bits",
         [=](BmpFixture& f) { f.width = wrap_width, f.bit_count = 32, f.payload = Bytes(96, 0); },
         true,
         wrap_width,
         1,
         32,
         {{0, 0, white}, {wrap_width - 1, 0, white}}},
        refused("65,536 x 65,537: the pixel count wraps 32 bits to 65,536",
                [](BmpFixture& f) { f.width = 65536, f.height = 65537; }),
        refused("65,536 x 65,536: the pixel count wraps 32 bits to 0",
                [](BmpFixture& f) { f.width = 65536, f.height = 65536; }),
        refused("(2^31 - 1)^2 at 32 bits: the bit count overflows 64 bits",
                [](BmpFixture& f) { f.width = INT32_MAX, f.height = INT32_MAX, f.bit_count = 32; }),
        refused("(2^30 + 1)^2 at 32 bits: the byte count overflows 62 bits",
                [](BmpFixture& f) { f.width = (1 << 30) + 1, f.height = (1 << 30) + 1, f.bit_count = 32; }),
        refused("54-byte file announcing 65,535 x 65,535", [](BmpFixture& f) { f.width = 65535, f.height = 65535; }),
        {"bfOffBits 0: rows from byte 54", [](BmpFixture& f) { two_by_two(f, 0); }, true, 2, 2, 24, pixels_2x2},
        {"bfOffBits 20, inside the headers", [](BmpFixture& f) { two_by_two(f, 20); }, true, 2, 2, 24, pixels_2x2},
        {"bfOffBits 0xFFFFFFFF, -1 as a signed offset", [](BmpFixture& f) { two_by_two(f, 0xFFFFFFFF); }, true, 2, 2,
         24, pixels_2x2},
        {"bfOffBits beyond the file",
         [](BmpFixture& f) { two_by_two(f, 1000000); },
         true,
         2,
         2,
         24,
         {{0, 0, white}, {1, 1, white}}},
        {"bfOffBits 2^31 - 1", [](BmpFixture& f) { two_by_two(f, 0x7FFFFFFF); }, true, 2, 2, 24, {{0, 1, white}}},
        {"bfOffBits 0xFFFFFFFF at 8 bits: no colour table",
         [](BmpFixture& f) { small_table(f), f.off_bits = 0xFFFFFFFF; },
         true,
         1,
         1,
         8,
         {{0, 0, white}}},
        {"bfOffBits 2^31 - 1 at 8 bits: the table runs past the end",
         [](BmpFixture& f) { small_table(f), f.off_bits = 0x7FFFFFFF; },
         true,
         1,
         1,
         8,
         {{0, 0, white}}},
        {"biClrUsed 305,402,420",
         [](BmpFixture& f) { small_table(f), f.colors_used = 305402420; },
         true,
         1,
         1,
         8,
         {{0, 0, rgb(0x70, 0x60, 0x50, 0x80)}}},
        {"biSize 0xFFFFFFFF at 8 bits",
         [](BmpFixture& f) { small_table(f), f.info_size = 0xFFFFFFFF; },
         true,
         1,
         1,
         8,
         {{0, 0, rgb(0x70, 0x60, 0x50, 0x80)}}},
        refused("bit count 30,000", [](BmpFixture& f) { f.bit_count = 30000; }),
        refused("bit count 65,535", [](BmpFixture& f) { f.bit_count = 65535; }),
        {"16 bits, masks 0", masks(0, 0, 0, 0xFFFF), true, 1, 1, 16, {{0, 0, rgb(0, 0, 0)}}},
        {"16 bits, masks 0xFFFF", masks(0xFFFF, 0xFFFF, 0xFFFF, 0xABCD), true, 1, 1, 16, {{0, 0, rgb(168, 168, 168)}}},
        {"16 bits, overlapping masks",
         masks(0xFF00, 0x0FF0, 0x00FF, 0x1234),
         true,
         1,
         1,
         16,
         {{0, 0, rgb(16, 32, 48)}}},
        {"16 bits, non-contiguous masks",
         masks(0x5555, 0xAAAA, 0x0F0F, 0x9C3A),
         true,
         1,
         1,
         16,
         {{0, 0, rgb(40, 136, 192)}}},
        {"16 bits, masks only above bit 15",
         masks(0xFFFF0000, 0x00FF0000, 0x80000000, 0xFFFF),
         true,
         1,
         1,
         16,
         {{0, 0, rgb(0, 0, 0)}}},
        refused("bit fields at 1 bit", [](BmpFixture& f) { f.bit_count = 1, f.compression = 3; }),
        refused("bit fields at 4 bits", [](BmpFixture& f) { f.bit_count = 4, f.compression = 3; }),
        refused("bit fields at 8 bits", [](BmpFixture& f) { f.bit_count = 8, f.compression = 3; }),
        refused("bit fields at 24 bits", [](BmpFixture& f) { f.compression = 3; }),
        refused("bit fields at 32 bits", [](BmpFixture& f) { f.bit_count = 32, f.compression = 3; }),
        refused("compression 1 (RLE8)", [](BmpFixture& f) { f.bit_count = 8, f.compression = 1; }),
        refused("compression 2 (RLE4)", [](BmpFixture& f) { f.bit_count = 4, f.compression = 2; }),
        refused("compression 4 (JPEG)", [](BmpFixture& f) { f.compression = 4; }),
        refused("compression 5 (PNG)", [](BmpFixture& f) { f.compression = 5; }),
        refused("compression 0xFFFFFFFF", [](BmpFixture& f) { f.compression = 0xFFFFFFFF; }),
    };
    TempDir dir;
    const std::string path = dir.file("hostile.bmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case, so that no change carries over to the next.
        BmpFixture f;
        c.change(f);
        write_bytes(path, f.bytes());
        // Capturing by reference is enough, as run_in_child returns only after the child has
        // ended. The image is built inside the body, so its memory counts towards the child's
        // peak.
        const ChildRun run = run_in_child([&] {
            BmpImage image;
            const bool ok = image.read_file(path.c_str());
            return judge(c, ok, image);
        });
        // After a crash the failure text names the signal, so it is printed here as well.
        EXPECT_TRUE(run.exited_normally) << run.failure;
        EXPECT_EQ(run.failure, "");
        // 16,384 KiB for a refusal; the widest image read is allowed 16,384 + 1,048,576 =
        // 1,064,960 KiB.
        const long limit = bound_kib + pixel_memory_kib(c);
        EXPECT_LT(run.peak_kib, limit) << "peak memory beyond an idle child's, KiB";
        std::printf("  %-62s %s  %8ld KiB  %9.3f ms\n", c.name, c.read ? "read   " : "refused", run.peak_kib,
                    run.milliseconds);
    }
}

// The corpus's file that announces 3,000,000 x 2,000,000 pixels in a few
// hundred bytes: refused before anything of its size is allocated.
TEST(HostileHeaders, CorpusGiantIsRefusedWithinTenMiB) {
    const std::string path = tamrik_test::corpus_dir + "/b/reallybig.bmp";
    if (!std::filesystem::is_regular_file(path)) TAMRIK_WITHOUT_CORPUS("BMP corpus file not found at " << path);
    const ChildRun run = run_in_child([&]() -> std::string {
        BmpImage image;
        if (image.read_file(path.c_str())) return "read, not refused";
        if (image.width() != 1 || image.height() != 1 || image.bit_depth() != 1) return "not 1 x 1 at 1 bit";
        return "";
    });
    EXPECT_TRUE(run.exited_normally) << run.failure;
    EXPECT_EQ(run.failure, "");
    // At 4 bytes a pixel the announced image would take 24 terabytes, so a peak this small shows
    // that its pixels were not filled in before the refusal.
    EXPECT_LT(run.peak_kib, 10 * 1024) << "peak memory beyond an idle child's, KiB";
    std::printf("  b/reallybig.bmp refused  %ld KiB  %.3f ms\n", run.peak_kib, run.milliseconds);
}

}  // namespace
