// Pixel buffers in and out of images, and the row copies beneath them.

#include "tamrik/pixel_buffers.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "image/pixel_rows.h"
#include "image_compare.h"
#include "test_pixels.h"

using tamrik::BmpImage;
using tamrik::Pixel;
using tamrik::PixelFormat;
using tamrik::Status;

namespace {

using tamrik_test::rgb;

// Fills output buffers beforehand, so that a byte written where none belongs shows up as a change.
constexpr std::uint8_t untouched = 0xA5;

// The round-trip tests loop over this list, so a new format is covered by them once it is added
// here.
const PixelFormat all_formats[] = {PixelFormat::rgba8, PixelFormat::bgra8, PixelFormat::rgb8, PixelFormat::bgr8,
                                   PixelFormat::gray8};

const char* name_of(PixelFormat format) {
    switch (format) {
        case PixelFormat::rgba8: return "rgba8";
        case PixelFormat::bgra8: return "bgra8";
        case PixelFormat::rgb8: return "rgb8";
        case PixelFormat::bgr8: return "bgr8";
        case PixelFormat::gray8: return "gray8";
    }
    // Reached for a value that is none of the enumerators.
    return "?";
}

// Multiplying by a large odd number, modulo 2^32, and keeping the top byte makes neighbouring
// inputs look unrelated: 1 gives 0x9E and 2 gives 0x3C. Bytes moved to a wrong place are then
// likely to differ, and each run sees the same data.
std::uint8_t hash_byte(std::uint32_t h) {
    h *= 0x9E3779B1u;
    return static_cast<std::uint8_t>(h >> 24);
}

// Distinct-looking pixels; grey ones for gray8, alpha 0 where the format
// has none, so that every format can carry the picture unchanged.
Pixel test_pixel(PixelFormat format, int i, int j) {
    // The channels use seed to seed + 3. Rows are 31 apart and columns 4099, so for the image
    // heights used here, up to 37, no two pixels share a seed.
    const std::uint32_t seed = static_cast<std::uint32_t>(i) * 4099u + static_cast<std::uint32_t>(j) * 31u;
    const std::uint8_t r = hash_byte(seed), g = hash_byte(seed + 1), b = hash_byte(seed + 2), a = hash_byte(seed + 3);
    switch (format) {
        // Equal channels survive the conversion to grey exactly, because the weights 299, 587 and
        // 114 add up to 1000.
        case PixelFormat::gray8: return rgb(r, r, r);
        case PixelFormat::rgb8:
        case PixelFormat::bgr8: return rgb(r, g, b);
        default: return rgb(r, g, b, a);
    }
}

BmpImage test_image(PixelFormat format, int width, int height) {
    BmpImage image;
    image.set_size(width, height);
    for (int i = 0; i < width; ++i)
        for (int j = 0; j < height; ++j) image.at(i, j) = test_pixel(format, i, j);
    // Without the flag an export would write alpha 255 in place of the pixels' own alpha, and the
    // 4-byte round trips would fail.
    image.set_has_alpha(tamrik::bytes_per_pixel(format) == 4);
    return image;
}

// Plain copies and red-blue swaps of 4-byte pixels, on both paths, for
// row lengths around the 16 pixels of a vector step, at odd addresses;
// nothing past the row is written.
TEST(PixelRows, FourByteCopiesMatchTheDefinition) {
    using Copy = void (*)(const std::uint8_t*, std::int32_t, std::uint8_t*, tamrik::detail::FourByteCopy);
    // Both entries are held to one definition, worked out byte by byte below, and not merely
    // compared with each other, so a mistake common to both is found too.
    const struct {
        const char* name;
        Copy copy;
    } paths[] = {{"dispatched", tamrik::detail::copy_four_bytes},
                 {"portable", tamrik::detail::copy_four_bytes_portable}};
    for (const auto& path : paths) {
        // One pixel, one short of a step, a full step, one over, two steps and one over, and four
        // full steps. The odd lengths exercise the pixels left after the last whole step.
        for (const int n : {1, 15, 16, 17, 33, 64}) {
            // The three low bits of form run through the eight combinations of the switches: form
            // 5, for instance, sets the first and the third.
            for (int form = 0; form < 8; ++form) {
                const tamrik::detail::FourByteCopy how{(form & 1) != 0, (form & 2) != 0, (form & 4) != 0};
                SCOPED_TRACE(testing::Message()
                             << path.name << " " << n << (how.swap_red_blue ? " swapped" : "")
                             << (how.opaque ? " opaque" : "") << (how.streaming ? " streaming" : ""));
                // At an odd address, and at each offset on 4 bytes from a
                // 16-byte boundary, where streaming stores begin after a head.
                for (const std::size_t offset : {1, 4, 8, 12, 16}) {
                    SCOPED_TRACE(offset);
                    // The source starts at the same offset as the target, and the vector ends with
                    // the row's last byte.
                    std::vector<std::uint8_t> in(offset + 4 * static_cast<std::size_t>(n));
                    for (std::size_t k = 0; k < in.size(); ++k) in[k] = hash_byte(static_cast<std::uint32_t>(k));
                    // The alignment gives each offset a known distance to the next 16-byte
                    // boundary: from offset 4 it is 12 bytes, or three pixels, and offset 16 is on
                    // a boundary. The size holds the largest offset, the longest row of 64 pixels
                    // and one byte to watch beyond it.
                    alignas(16) std::uint8_t out[16 + 4 * 64 + 1];
                    std::uint8_t expected[sizeof out];
                    std::memset(out, untouched, sizeof out);
                    std::memset(expected, untouched, sizeof out);
                    path.copy(in.data() + offset, n, out + offset, how);
                    for (int i = 0; i < n; ++i)
                        for (int b = 0; b < 4; ++b) {
                            // A swap exchanges bytes 0 and 2 of a pixel through 2 - b, and leaves
                            // green at 1 and alpha at 3.
                            const int from = how.swap_red_blue && b != 1 && b != 3 ? 2 - b : b;
                            const std::uint8_t byte = in[offset + 4 * static_cast<std::size_t>(i) + from];
                            // Opaque replaces the alpha byte alone, whatever the source held
                            // there.
                            expected[offset + 4 * static_cast<std::size_t>(i) + b] = b == 3 && how.opaque ? 255 : byte;
                        }
                    // The whole array is compared, so writes before the offset count as errors
                    // just like writes after the row.
                    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);
                }
            }
        }
    }
}

// Both ways between 4-byte and 3-byte pixels, on both paths (the same one
// where the processor lacks the byte shuffle), for row lengths around the
// 16 pixels of a vector step; nothing past the row is written.
TEST(PixelRows, BothPathsMatchTheDefinition) {
    using Convert = void (*)(const std::uint8_t*, std::int32_t, std::uint8_t*, bool);
    using Unpack = void (*)(const std::uint8_t*, std::int32_t, std::uint8_t*, bool, std::uint8_t);
    const struct {
        const char* name;
        Convert pack;
        Unpack unpack;
    } paths[] = {{"dispatched", tamrik::detail::pack_three_bytes, tamrik::detail::unpack_three_bytes},
                 {"portable", tamrik::detail::pack_three_bytes_portable, tamrik::detail::unpack_three_bytes_portable}};
    // A note, not a failure: the checks still run, but the vector code is not exercised on such a
    // processor.
    if (!tamrik::detail::has_byte_shuffle()) std::printf("no SSSE3 here: both paths are the portable one\n");
    for (const auto& path : paths) {
        for (const int n : {1, 15, 16, 17, 33, 64}) {
            for (const bool swap : {false, true}) {
                SCOPED_TRACE(testing::Message() << path.name << " " << n << (swap ? " swapped" : ""));
                // The position of the byte that comes first in the result; 2 - first is that of
                // the third. Swapped, pixel 1 of the packed row takes bytes 6, 5 and 4 of the
                // 4-byte row.
                const int first = swap ? 2 : 0;
                // Both inputs are exactly one row long, with no spare bytes for a vector load to
                // run into.
                std::vector<std::uint8_t> four(4 * static_cast<std::size_t>(n)), three(3 * static_cast<std::size_t>(n));
                for (std::size_t k = 0; k < four.size(); ++k) four[k] = hash_byte(static_cast<std::uint32_t>(k));
                for (std::size_t k = 0; k < three.size(); ++k) three[k] = hash_byte(static_cast<std::uint32_t>(k + 7));

                // One byte longer than the row; that last byte must stay untouched.
                std::vector<std::uint8_t> packed(three.size() + 1, untouched),
                    expected_packed(packed.size(), untouched);
                path.pack(four.data(), n, packed.data(), swap);
                for (int i = 0; i < n; ++i) {
                    // The fourth byte of the source pixel is dropped, and the results stand three
                    // bytes apart.
                    expected_packed[3 * i] = four[4 * i + first];
                    expected_packed[3 * i + 1] = four[4 * i + 1];
                    expected_packed[3 * i + 2] = four[4 * i + 2 - first];
                }
                EXPECT_EQ(packed, expected_packed);

                // Alpha is a parameter because 3-byte pixels have none. The values are both
                // extremes and one between, so a fixed 0 or 255 in the code would fail.
                for (const std::uint8_t alpha : {0, 255, 7}) {
                    std::vector<std::uint8_t> unpacked(four.size() + 1, untouched),
                        expected_unpacked(unpacked.size(), untouched);
                    path.unpack(three.data(), n, unpacked.data(), swap, alpha);
                    for (int i = 0; i < n; ++i) {
                        expected_unpacked[4 * i] = three[3 * i + first];
                        expected_unpacked[4 * i + 1] = three[3 * i + 1];
                        expected_unpacked[4 * i + 2] = three[3 * i + 2 - first];
                        // The given alpha goes in as it is, with or without the swap.
                        expected_unpacked[4 * i + 3] = alpha;
                    }
                    EXPECT_EQ(unpacked, expected_unpacked) << "alpha " << int{alpha};
                }
            }
        }
    }
}

// One 2 x 2 picture in every format, bytes written out by hand.
TEST(PixelBuffers, ExportedBytesOfEachFormat) {
    BmpImage image;
    image.set_size(2, 2);
    // The colours differ in all four corners, so exchanged rows, columns or channels give other
    // bytes than those written below.
    image.at(0, 0) = rgb(255, 0, 0, 10);  // top left
    image.at(1, 0) = rgb(0, 255, 0, 20);  // top right
    image.at(0, 1) = rgb(0, 0, 255, 30);  // bottom left
    image.at(1, 1) = rgb(2, 1, 200, 40);  // bottom right
    image.set_has_alpha(true);
    const struct {
        PixelFormat format;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {PixelFormat::rgba8, {255, 0, 0, 10, 0, 255, 0, 20, 0, 0, 255, 30, 2, 1, 200, 40}},
        {PixelFormat::bgra8, {0, 0, 255, 10, 0, 255, 0, 20, 255, 0, 0, 30, 200, 1, 2, 40}},
        {PixelFormat::rgb8, {255, 0, 0, 0, 255, 0, 0, 0, 255, 2, 1, 200}},
        {PixelFormat::bgr8, {0, 0, 255, 0, 255, 0, 255, 0, 0, 200, 1, 2}},
        // 299 x 255 = 76.245; 587 x 255 = 149.685; 114 x 255 = 29.07;
        // 299 x 2 + 587 + 114 x 200 = 23.985: rounded to the nearest.
        {PixelFormat::gray8, {76, 150, 29, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(name_of(c.format));
        // The picture has two rows, so half the bytes are one row without padding: 8, 6 or 2
        // depending on the format. The top row comes first in the buffer.
        const std::size_t row = c.bytes.size() / 2;
        std::vector<std::uint8_t> out(c.bytes.size());
        ASSERT_EQ(tamrik::export_pixels(image, c.format, out.data(), row), Status::ok);
        EXPECT_EQ(out, c.bytes);
    }
    // Without alpha of its own the image is exported opaque.
    image.set_has_alpha(false);
    std::vector<std::uint8_t> out(16);
    // The pixels still hold alpha 10 to 40; the cleared flag makes the export write 255 instead.
    ASSERT_EQ(tamrik::export_pixels(image, PixelFormat::rgba8, out.data(), 8), Status::ok);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 2, 1, 200, 255}));
}

TEST(PixelBuffers, LumaRoundsToTheNearestLevel) {
    BmpImage image;
    image.set_size(4, 1);
    image.at(0, 0) = rgb(1, 0, 0);     // 0.299
    image.at(1, 0) = rgb(2, 0, 0);     // 0.598
    image.at(2, 0) = rgb(0, 0, 5);     // 0.570
    image.at(3, 0) = rgb(77, 77, 77);  // grey stays grey
    std::uint8_t out[4];
    // The red and blue steps lie on both sides of one half: 0.299 goes down to 0, while 0.598 and
    // 0.570 go up to 1. Cutting off the fraction would give 0 for all three.
    ASSERT_EQ(tamrik::export_pixels(image, PixelFormat::gray8, out, 4), Status::ok);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 1);
    EXPECT_EQ(out[3], 77);
}

// Export, then import into an image of another size: the same pixels.
// Strides are longer than a row, and the bytes past each row stay as they
// were. Sizes include single rows and columns and sides that are not
// multiples of the 16-pixel tiles.
TEST(PixelBuffers, ExportThenImportGivesTheSamePixels) {
    const struct { int width, height; } sizes[] = {{1, 1}, {1, 37}, {37, 1}, {16, 16}, {17, 33}, {65, 20}, {130, 3}};
    for (const PixelFormat format : all_formats) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(testing::Message() << name_of(format) << " " << size.width << " x " << size.height);
            const BmpImage original = test_image(format, size.width, size.height);
            const std::size_t row = tamrik::bytes_per_pixel(format) * static_cast<std::size_t>(size.width);
            // Seven extra bytes per row put many rows at odd addresses, and an export that ignored
            // the stride would write into the padding.
            const std::size_t stride = row + 7;
            std::vector<std::uint8_t> buffer(stride * static_cast<std::size_t>(size.height), untouched);
            ASSERT_EQ(tamrik::export_pixels(original, format, buffer.data(), stride), Status::ok);
            std::size_t padding_changed = 0;
            // The remainder is a byte's place within its row, and places from row onward are
            // padding: for gray8 at width 17 the stride is 24 and bytes 17 to 23 of each row are
            // counted if changed. One total keeps a failure to a single message.
            for (std::size_t at = 0; at < buffer.size(); ++at)
                padding_changed += at % stride >= row && buffer[at] != untouched;
            EXPECT_EQ(padding_changed, 0u);

            BmpImage copy;
            // A size that none of the cases has, so the import has to resize the image.
            copy.set_size(3, 5);
            ASSERT_EQ(tamrik::import_pixels(copy, format, buffer.data(), size.width, size.height, stride), Status::ok);
            EXPECT_TRUE(tamrik_test::same_image(copy, original));
        }
    }
}

// Import, then export: the same bytes, and the formats without alpha give
// alpha 0, gray8 the grey in all three channels.
TEST(PixelBuffers, ImportThenExportGivesTheSameBytes) {
    const int width = 19, height = 18;
    for (const PixelFormat format : all_formats) {
        SCOPED_TRACE(name_of(format));
        const std::size_t row = tamrik::bytes_per_pixel(format) * width;
        // Arbitrary bytes are valid in each format. For the 4-byte ones the result can match only
        // if the import also marks the image as having alpha, since otherwise the export would
        // write 255.
        std::vector<std::uint8_t> in(row * height);
        for (std::size_t k = 0; k < in.size(); ++k) in[k] = hash_byte(static_cast<std::uint32_t>(k));
        BmpImage image;
        ASSERT_EQ(tamrik::import_pixels(image, format, in.data(), width, height, row), Status::ok);
        std::vector<std::uint8_t> out(in.size());
        ASSERT_EQ(tamrik::export_pixels(image, format, out.data(), row), Status::ok);
        EXPECT_EQ(out, in);
        // The bytes of the pixel in column 3, row 2. For rgb8 a row is 57 bytes, so this is byte 2
        // x 57 + 3 x 3 = 123.
        const std::uint8_t* at = in.data() + 2 * row + 3 * tamrik::bytes_per_pixel(format);
        // One reading of the same bytes per format. Entries for other formats are computed as
        // well, and at[3] may then belong to a later pixel, which is still inside the buffer.
        const Pixel expected[] = {rgb(at[0], at[1], at[2], at[3]), rgb(at[2], at[1], at[0], at[3]),
                                  rgb(at[0], at[1], at[2]), rgb(at[2], at[1], at[0]), rgb(at[0], at[0], at[0])};
        // Uses the format's number as the index, so the order above must follow the enumerators:
        // rgba8, bgra8, rgb8, bgr8, gray8.
        EXPECT_EQ(image.get_pixel(3, 2), expected[static_cast<int>(format)]);
    }
}

TEST(PixelBuffers, ImportKeepsDepthColourTableAndResolution) {
    BmpImage image;
    // A depth with a colour table, to show that importing 3-byte pixels does not turn the image
    // into a 24-bit one or drop the table.
    image.set_bit_depth(4);
    image.set_color(3, rgb(1, 2, 3, 4));
    image.set_pels_per_meter(100, 200);
    const std::uint8_t in[] = {10, 20, 30, 40, 50, 60};
    // One column and two rows, three bytes each, so the second triple becomes pixel 0, 1.
    ASSERT_EQ(tamrik::import_pixels(image, PixelFormat::rgb8, in, 1, 2, 3), Status::ok);
    EXPECT_EQ(image.bit_depth(), 4);
    EXPECT_EQ(image.get_color(3), rgb(1, 2, 3, 4));
    EXPECT_EQ(image.x_pels_per_meter(), 100);
    EXPECT_EQ(image.y_pels_per_meter(), 200);
    EXPECT_EQ(image.get_pixel(0, 1), rgb(40, 50, 60));
}

TEST(PixelBuffers, RefusalsLeaveEverythingAsItWas) {
    // A row of 5 pixels takes 20 bytes as rgba8, 15 as rgb8 and 5 as gray8. The short strides
    // below are each one less.
    const BmpImage original = test_image(PixelFormat::rgba8, 5, 3);
    std::vector<std::uint8_t> buffer(64, untouched);
    const auto unknown = static_cast<PixelFormat>(99);
    // Long enough for a row, but two strides plus one more row exceed size_t: for three gray8 rows
    // of width 2 the sum is the largest value plus one, which wraps to 0. A size check done
    // without regard to overflow would accept it.
    const std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
    const struct {
        const char* name;
        PixelFormat format;
        std::uint8_t* data;
        std::size_t stride;
    } exports[] = {
        {"null buffer", PixelFormat::rgba8, nullptr, 20},
        {"stride one byte short", PixelFormat::rgba8, buffer.data(), 19},
        {"stride one byte short, 3 bytes", PixelFormat::rgb8, buffer.data(), 14},
        {"stride one byte short, grey", PixelFormat::gray8, buffer.data(), 4},
        {"unknown format", unknown, buffer.data(), 20},
        {"rows beyond the address space", PixelFormat::rgba8, buffer.data(), huge},
    };
    for (const auto& c : exports) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tamrik::export_pixels(original, c.format, c.data, c.stride), Status::invalid_argument);
        // Arguments must be checked before the first byte is written, so a refused export leaves
        // no partial picture.
        EXPECT_EQ(buffer, std::vector<std::uint8_t>(64, untouched));
    }

    // The valid arguments are kept small, so each invalid case has one reason to be refused. The
    // last case is well formed and its rows still fit a 64-bit size_t, which is why it must give
    // out_of_memory and not invalid_argument.
    const struct {
        const char* name;
        PixelFormat format;
        const std::uint8_t* data;
        int width, height;
        std::size_t stride;
        Status status;
    } imports[] = {
        {"null buffer", PixelFormat::rgba8, nullptr, 2, 2, 8, Status::invalid_argument},
        {"width 0", PixelFormat::rgba8, buffer.data(), 0, 2, 8, Status::invalid_argument},
        {"height 0", PixelFormat::rgba8, buffer.data(), 2, 0, 8, Status::invalid_argument},
        {"negative width", PixelFormat::rgba8, buffer.data(), -2, 2, 8, Status::invalid_argument},
        {"negative height", PixelFormat::bgr8, buffer.data(), 2, -1, 8, Status::invalid_argument},
        {"stride one byte short", PixelFormat::bgra8, buffer.data(), 2, 2, 7, Status::invalid_argument},
        {"stride one byte short, 3 bytes", PixelFormat::bgr8, buffer.data(), 2, 2, 5, Status::invalid_argument},
        {"unknown format", unknown, buffer.data(), 2, 2, 8, Status::invalid_argument},
        {"rows beyond the address space", PixelFormat::gray8, buffer.data(), 2, 3, huge, Status::invalid_argument},
        // Refused before any byte of the buffer is read.
        {"more pixels than memory holds", PixelFormat::gray8, buffer.data(), std::numeric_limits<std::int32_t>::max(),
         std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::uint32_t>::max(), Status::out_of_memory},
    };
    for (const auto& c : imports) {
        SCOPED_TRACE(c.name);
        // With a 32-bit size_t the rows of that case exceed the address space, so the expected
        // status would not apply.
        if (c.status == Status::out_of_memory && sizeof(std::size_t) < 8) continue;
        BmpImage image = test_image(PixelFormat::rgba8, 5, 3);
        // Gives the image a depth of its own, so that a refused import has more than pixels and
        // size to preserve.
        image.set_bit_depth(8);
        BmpImage before;
        // The snapshot is taken before the call, as the image itself is what the import might
        // alter.
        ASSERT_TRUE(before.copy_from(image));
        EXPECT_EQ(tamrik::import_pixels(image, c.format, c.data, c.width, c.height, c.stride), c.status);
        // Catches an import that resizes or clears the image first and finds the error afterwards.
        EXPECT_TRUE(tamrik_test::same_image(image, before));
    }
}

}  // namespace
