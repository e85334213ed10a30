// Whether an image carries alpha, after each way of giving it pixels, and
// what export_pixels and write_bmp with keep_alpha make of it.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "bmp_fixture.h"
#include "strict_options.h"
#include "tamrik/bmp.h"
#include "test_files.h"
#include "test_pixels.h"

using tamrik::BmpImage;
using tamrik::Formats;
using tamrik::Pixel;
using tamrik::PixelFormat;
using tamrik::Status;
using tamrik_test::BmpFixture;
using tamrik_test::Bytes;

namespace {

using tamrik_test::rgb;

// The alpha bytes of an rgba8 export, checked against bgra8's.
Bytes exported_alpha(const BmpImage& image) {
    // Rows are packed without padding, so alpha sits at bytes 3, 7, 11 and so on of the whole
    // buffer, and the loop needs no row arithmetic.
    const std::size_t stride = 4 * static_cast<std::size_t>(image.width());
    Bytes rgba(stride * static_cast<std::size_t>(image.height())), bgra(rgba.size());
    EXPECT_EQ(tamrik::export_pixels(image, PixelFormat::rgba8, rgba.data(), stride), Status::ok);
    EXPECT_EQ(tamrik::export_pixels(image, PixelFormat::bgra8, bgra.data(), stride), Status::ok);
    Bytes alpha, bgra_alpha;
    // Both formats put alpha in the fourth byte and differ only in the order of the colours, so
    // one index serves both buffers.
    for (std::size_t k = 3; k < rgba.size(); k += 4) alpha.push_back(rgba[k]), bgra_alpha.push_back(bgra[k]);
    EXPECT_EQ(alpha, bgra_alpha);
    return alpha;
}

Bytes opaque(std::size_t pixels) { return Bytes(pixels, 255); }

// A width x height RGBA picture whose alpha runs over every value.
Bytes rgba_picture(int width, int height) {
    Bytes rgba(4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Pixel p has its alpha at k = 4p + 3, which comes to 149p + 111 modulo 256. As 149 is odd,
    // 256 pixels in a row take each value once. The first two alphas are 111 and 4, so even a 2 x
    // 1 picture is not opaque.
    for (std::size_t k = 0; k < rgba.size(); ++k) rgba[k] = static_cast<std::uint8_t>(k * 37 + k / 4);
    return rgba;
}

Bytes alpha_of(const Bytes& four_byte_pixels) {
    Bytes alpha;
    for (std::size_t k = 3; k < four_byte_pixels.size(); k += 4) alpha.push_back(four_byte_pixels[k]);
    return alpha;
}

BmpImage imported(int width, int height) {
    BmpImage image;
    const Bytes rgba = rgba_picture(width, height);
    // Importing rgba8 turns the image's alpha flag on, which is why the tests start here when they
    // need an image that carries alpha.
    EXPECT_EQ(tamrik::import_pixels(image, PixelFormat::rgba8, rgba.data(), width, height, 4 * width), Status::ok);
    return image;
}

// 2 x 1 files. The fourth bytes of pixels and table entries are not 255,
// as Pillow's grey-level reserved bytes and stray 32-bit padding are not.
Bytes file_32_rgb() {
    BmpFixture f;
    f.width = 2, f.bit_count = 32;
    // Each pixel is stored blue, green, red, then a fourth byte, so the first one is red 30, green
    // 20, blue 10 with a fourth byte of 7.
    f.payload = {10, 20, 30, 7, 40, 50, 60, 0};
    return f.bytes();
}
Bytes file_24() {
    BmpFixture f;
    f.width = 2;
    f.payload = {10, 20, 30, 40, 50, 60, 0, 0};
    return f.bytes();
}
Bytes file_palette() {
    BmpFixture f;
    // Two 4-byte table entries follow 54 bytes of headers, so the pixels start at 54 + 8 = 62. The
    // payload holds the table first, then one row of indices 0 and 1 with two bytes of padding.
    f.width = 2, f.bit_count = 8, f.off_bits = 62, f.colors_used = 2;
    f.payload = {0, 0, 0, 0, 128, 128, 128, 128, 0, 1, 0, 0};
    return f.bytes();
}
// RLE8 with one entry: a run of both pixels, or the end code alone, which
// leaves every pixel unset.
Bytes file_rle(bool complete) {
    BmpFixture f;
    f.width = 2, f.bit_count = 8, f.compression = 1, f.off_bits = 58, f.colors_used = 1;
    f.payload = {9, 9, 9, 0};
    // {2, 0} is a run of two pixels of index 0, and {0, 1} ends the bitmap.
    const Bytes data = complete ? Bytes{2, 0, 0, 1} : Bytes{0, 1};
    f.payload.insert(f.payload.end(), data.begin(), data.end());
    return f.bytes();
}
// 1 x 2 at 24 bits with its bottom row only.
Bytes file_cut() {
    BmpFixture f;
    f.height = 2;
    // Rows are stored bottom first, so these three bytes and one of padding are the lower row, and
    // the top row is what the file lacks.
    f.payload = {1, 2, 3, 0};
    return f.bytes();
}
Bytes file_with_alpha_channel() {
    BmpImage image = imported(2, 1);
    tamrik::WriteOptions options;
    options.keep_alpha = true;
    image.set_bit_depth(32);
    Bytes file;
    EXPECT_EQ(tamrik::write_bmp(image, file, options), Status::ok);
    return file;
}

TEST(AlphaRule, ReadsCarryAlphaOnlyWhereTheFullDecoderFindsIt) {
    const struct {
        const char* name;
        Bytes file;
        Formats formats;
        bool allow_truncated;
        bool has_alpha;
        Bytes alpha;  // of the rgba8 export
    } cases[] = {
        {"strict, 32 bits", file_32_rgb(), Formats::strict, false, false, opaque(2)},
        {"strict, 24 bits", file_24(), Formats::strict, false, false, opaque(2)},
        {"strict, palette with reserved bytes", file_palette(), Formats::strict, false, false, opaque(2)},
        {"strict, cut short", file_cut(), Formats::strict, false, false, opaque(2)},
        {"full, 32 bits without an alpha mask", file_32_rgb(), Formats::all, false, false, opaque(2)},
        {"full, 24 bits", file_24(), Formats::all, false, false, opaque(2)},
        {"full, palette", file_palette(), Formats::all, false, false, opaque(2)},
        {"full, complete RLE8", file_rle(true), Formats::all, false, false, opaque(2)},
        {"full, RLE8 of the end code alone", file_rle(false), Formats::all, false, true, Bytes{0, 0}},
        {"full, cut short", file_cut(), Formats::all, true, true, Bytes{0, 255}},
        {"full, alpha mask", file_with_alpha_channel(), Formats::all, false, true, alpha_of(rgba_picture(2, 1))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BmpImage image = imported(3, 3);  // carries alpha before the read
        tamrik::ReadOptions options;
        options.formats = c.formats;
        options.allow_truncated = c.allow_truncated;
        tamrik::ReadInfo info;
        // Asks for an image rather than for Status::ok, so the check does not depend on which
        // status a file cut short gives.
        ASSERT_TRUE(tamrik::has_image(tamrik::read_bmp(image, c.file.data(), c.file.size(), options, &info)));
        EXPECT_EQ(image.has_alpha(), c.has_alpha);
        EXPECT_EQ(info.has_alpha, c.has_alpha);
        // With the flag off the export gives 255 whatever the fourth bytes hold. In the full read
        // of the cut file the missing top row comes first and exports as 0, and the row that was
        // read as 255.
        EXPECT_EQ(exported_alpha(image), c.alpha);
    }
    // The strict reader still stores the fourth bytes, as read_file does.
    BmpImage image;
    // get_pixel returns the pixel as stored and ignores the flag, so the bytes 128 and 7, which
    // the exports above replaced with 255, show here.
    const Bytes palette = file_palette(), rgb32 = file_32_rgb();
    ASSERT_EQ(tamrik::read_bmp(image, palette.data(), palette.size(), tamrik_test::strict_options()), Status::ok);
    EXPECT_EQ(image.get_pixel(1, 0), rgb(128, 128, 128, 128));
    ASSERT_EQ(tamrik::read_bmp(image, rgb32.data(), rgb32.size(), tamrik_test::strict_options()), Status::ok);
    EXPECT_EQ(image.get_pixel(0, 0), rgb(30, 20, 10, 7));
}

TEST(AlphaRule, OperationsThatMakeNewPixelsDropIt) {
    BmpImage image = imported(4, 4);
    EXPECT_TRUE(image.has_alpha());
    // If this export were opaque already, the checks below would prove nothing.
    EXPECT_NE(exported_alpha(image), opaque(16));

    BmpImage resized = imported(4, 4);
    ASSERT_TRUE(tamrik::rescale(resized, 'P', 50));
    EXPECT_FALSE(resized.has_alpha());
    EXPECT_EQ(exported_alpha(resized), opaque(4));

    BmpImage sized = imported(4, 4);
    ASSERT_TRUE(sized.set_size(4, 4));  // the same number of pixels keeps the storage
    EXPECT_FALSE(sized.has_alpha());
    EXPECT_EQ(exported_alpha(sized), opaque(16));

    for (const PixelFormat format : {PixelFormat::rgb8, PixelFormat::bgr8, PixelFormat::gray8}) {
        BmpImage three = imported(4, 4);
        // One buffer serves all three formats as 4 rows of 12 bytes. gray8 uses 4 bytes of each
        // row and the stride skips the other 8.
        const Bytes in(48, 9);
        ASSERT_EQ(tamrik::import_pixels(three, format, in.data(), 4, 4, 12), Status::ok);
        EXPECT_FALSE(three.has_alpha());
        EXPECT_EQ(exported_alpha(three), opaque(16));
    }

    BmpImage refused = imported(4, 4);
    BmpFixture top_down;
    // A negative height marks a top-down file, which the strict reader refuses. Unlike the not_bmp
    // refusal below, this one still clears the flag.
    top_down.height = -1;
    const Bytes bad = top_down.bytes();
    EXPECT_EQ(tamrik::read_bmp(refused, bad.data(), bad.size(), tamrik_test::strict_options()), Status::unsupported);
    EXPECT_FALSE(refused.has_alpha());

    // A refusal that leaves the image alone leaves its flag too, and so do
    // refused sizes and imports.
    BmpImage kept = imported(4, 4);
    const Bytes not_bmp = {'X', 'Y', 0, 0};
    EXPECT_EQ(tamrik::read_bmp(kept, not_bmp.data(), not_bmp.size()), Status::not_bmp);
    EXPECT_FALSE(kept.set_size(0, 1));
    EXPECT_EQ(tamrik::import_pixels(kept, PixelFormat::rgb8, nullptr, 1, 1, 3), Status::invalid_argument);
    EXPECT_TRUE(kept.has_alpha());
}

TEST(AlphaRule, PixelWritesDepthsAndCopiesKeepIt) {
    BmpImage image = imported(4, 4);
    image.at(1, 1) = rgb(1, 2, 3, 0);
    ASSERT_TRUE(image.set_bit_depth(8));
    BmpImage source;
    source.set_size(2, 2);
    // The source never carried alpha, and copying its pixels in must not clear the destination's
    // flag.
    tamrik::copy_region(source, 0, 1, 0, 1, image, 0, 0);
    EXPECT_TRUE(image.has_alpha());
    // Pixel (1, 1) of a picture 4 wide is number 1 * 4 + 1 = 5 in the export.
    EXPECT_EQ(exported_alpha(image)[5], 0);

    BmpImage drawn;
    drawn.set_size(2, 1);
    drawn.at(0, 0) = rgb(1, 2, 3, 40);
    // Storing an alpha of 40 does not turn the flag on. Setting the flag by hand then brings out
    // what is stored: 40, and 0 from the white pixel that set_size made.
    EXPECT_EQ(exported_alpha(drawn), opaque(2));
    drawn.set_has_alpha(true);
    EXPECT_EQ(exported_alpha(drawn), (Bytes{40, 0}));
}

// The fourth bytes of a 32-bit file's pixel rows (bottom row first).
Bytes stored_alpha(const Bytes& file, std::size_t off_bits) {
    // Relies on the pixel rows running to the end of the file without padding; at 4 bytes per
    // pixel each row is already a multiple of 4.
    return alpha_of(Bytes(file.begin() + static_cast<std::ptrdiff_t>(off_bits), file.end()));
}

TEST(AlphaRule, KeepAlphaWritesTheAlphaTheImageCarries) {
    const int width = 300, height = 300;  // tiles on several threads
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        tamrik::WriteOptions keep;
        keep.keep_alpha = true;
        keep.threads = threads;

        BmpImage drawn;
        ASSERT_TRUE(drawn.set_size(width, height));
        ASSERT_TRUE(drawn.set_bit_depth(32));
        drawn.at(7, 9) = rgb(1, 2, 3, 99);
        Bytes file;
        ASSERT_EQ(tamrik::write_bmp(drawn, file, keep), Status::ok);
        // The image does not carry alpha, so keep_alpha writes 255 everywhere, not the stored 99
        // or the 0 of the white pixels. The pixels start at 138 here but at 54 in the plain file,
        // whose headers are shorter.
        EXPECT_EQ(stored_alpha(file, 138), opaque(width * height));
        // Without keep_alpha the bytes are write_file's: alpha as stored.
        Bytes plain;
        tamrik::WriteOptions plain_options;
        plain_options.threads = threads;
        ASSERT_EQ(tamrik::write_bmp(drawn, plain, plain_options), Status::ok);
        tamrik_test::TempDir dir;
        ASSERT_TRUE(drawn.write_file(dir.file("drawn.bmp").c_str()));
        EXPECT_EQ(plain, tamrik_test::read_bytes(dir.file("drawn.bmp")));
        // Row 9 from the top is stored as row 290, so the pixel is number 290 * 300 + 7 = 87007.
        EXPECT_EQ(stored_alpha(plain, 54)[static_cast<std::size_t>((height - 1 - 9) * width + 7)], 99);

        BmpImage photo = imported(width, height);
        ASSERT_TRUE(photo.set_bit_depth(32));
        ASSERT_EQ(tamrik::write_bmp(photo, file, keep), Status::ok);
        // Rows bottom-up: compare row by row.
        const Bytes alpha = alpha_of(rgba_picture(width, height)), stored = stored_alpha(file, 138);
        ASSERT_EQ(stored.size(), alpha.size());
        for (int j = 0; j < height; ++j) {
            ASSERT_TRUE(std::equal(alpha.begin() + j * width, alpha.begin() + (j + 1) * width,
                                   stored.begin() + (height - 1 - j) * width))
                << "row " << j;
        }
        // The alpha mask is taken up by the full decoder, hence Formats::all. Reading also puts
        // the rows back in top-down order, so the alpha can be compared as a whole.
        tamrik::ReadOptions all;
        all.formats = Formats::all;
        BmpImage back;
        ASSERT_EQ(tamrik::read_bmp(back, file.data(), file.size(), all), Status::ok);
        EXPECT_TRUE(back.has_alpha());
        EXPECT_EQ(exported_alpha(back), alpha);
    }
}

}  // namespace
