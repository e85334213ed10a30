// The image object: sizes, depths and colour tables, pixel access, the
// standard tables, the nearest colour, resolution, copies and int_pow.

#include "tamrik/bmp_image.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "image/int_pow.h"
#include "test_pixels.h"

using tamrik::BmpImage;
using tamrik::Pixel;

namespace {

using tamrik_test::rgb;

TEST(ImageObject, DefaultIsOneWhitePixelAt24Bits) {
    BmpImage image;
    EXPECT_EQ(image.width(), 1);
    EXPECT_EQ(image.height(), 1);
    EXPECT_EQ(image.bit_depth(), 24);
    // The count is 2 to the power of 24. There is no table at this depth, so get_color answers
    // white and set_color refuses.
    EXPECT_EQ(image.color_count(), 16777216);
    EXPECT_FALSE(image.has_color_table());
    EXPECT_EQ(image.get_color(0), tamrik::white_pixel);
    EXPECT_FALSE(image.set_color(0, rgb(1, 2, 3)));
    EXPECT_EQ(image.get_pixel(0, 0), tamrik::white_pixel);
    // Zero means unset. This getter reports it as it stands, while the dpi getters store 3780 in
    // its place.
    EXPECT_EQ(image.x_pels_per_meter(), 0);
    EXPECT_EQ(image.y_pels_per_meter(), 0);
}

TEST(ImageObject, SetSizeRefusesSidesBelowOneAndKeepsPixels) {
    BmpImage image;
    ASSERT_TRUE(image.set_size(3, 2));
    image.at(2, 1) = rgb(9, 8, 7, 6);
    for (auto [w, h] : {std::pair{0, 5}, {5, -1}, {INT_MIN, 1}, {1, 0}}) {
        EXPECT_FALSE(image.set_size(w, h)) << w << " x " << h;
        EXPECT_EQ(image.width(), 3);
        EXPECT_EQ(image.height(), 2);
        EXPECT_EQ(image.get_pixel(2, 1), rgb(9, 8, 7, 6));
    }
}

TEST(ImageObject, SetSizeMakesWhitePixelsAndKeepsDepthTableResolution) {
    BmpImage image;
    // The depth comes before the colour, because set_bit_depth rebuilds the table and would wipe
    // entry 3.
    image.set_bit_depth(4);
    image.set_color(3, rgb(1, 2, 3, 4));
    image.set_dpi(300, 150);
    ASSERT_TRUE(image.set_size(3, 2));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_EQ(image.get_pixel(i, j), tamrik::white_pixel);
    EXPECT_EQ(image.bit_depth(), 4);
    EXPECT_EQ(image.get_color(3), rgb(1, 2, 3, 4));
    // 300 / 0.0254 is 11811.02, cut to 11811.
    EXPECT_EQ(image.x_pels_per_meter(), 11811);
}

// A size that no memory holds is refused before the old pixels are let go.
TEST(ImageObject, SetSizeBeyondMemoryLeavesImageAsItWas) {
    BmpImage image;
    ASSERT_TRUE(image.set_size(4, 4));
    image.at(1, 1) = rgb(5, 6, 7, 8);
    // At 4 bytes per pixel this is just under 2^64 bytes: the count still fits 64 bits, yet no
    // allocation can meet it. The old block must survive the failure.
    EXPECT_FALSE(image.set_size(INT_MAX, INT_MAX));
    EXPECT_EQ(image.width(), 4);
    EXPECT_EQ(image.height(), 4);
    EXPECT_EQ(image.get_pixel(1, 1), rgb(5, 6, 7, 8));
}

// Blocks of either kind of storage (small ones, and large ones that may
// take huge pages) keep their pixels through copies, moves and resizes, and
// are released with the allocator that made them.
TEST(ImageObject, SmallAndLargeBlocksKeepTheirPixels) {
    // The blocks take 24 bytes, exactly 4 MiB and about 4.33 MiB, so large storage is tried both
    // at a whole number of 2 MiB pages and in between.
    for (auto [w, h] : {std::pair{3, 2}, std::pair{1024, 1024}, std::pair{1031, 1100}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        BmpImage image;
        ASSERT_TRUE(image.set_size(w, h));
        for (int i = 0; i < w; ++i)
            for (int j = 0; j < h; ++j) image.at(i, j) = rgb(i % 256, j % 256, (i + j) % 256, 9);
#if defined(__linux__)
        // On Linux a large block lies on 2 MiB boundaries for huge pages.
        if (w >= 1024) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image.row(0)) % (std::uintptr_t{2} << 20), 0u);
        }
#endif
        BmpImage copy(image);
        BmpImage moved(std::move(copy));
        for (int i = 0; i < w; i += 7)
            for (int j = 0; j < h; j += 5) ASSERT_EQ(moved.get_pixel(i, j), image.get_pixel(i, j)) << i << ", " << j;
        // Swapping the sides keeps the number of pixels, so the storage may stay the same; the old
        // pixels must still give way to white ones with alpha 0.
        ASSERT_TRUE(moved.set_size(h, w));
        EXPECT_EQ(moved.get_pixel(h - 1, w - 1), rgb(255, 255, 255, 0));
    }
}

#if defined(__linux__)
// A released large block serves the next image of about its size, which
// then holds its own pixels (white after set_size); a much smaller image
// takes a block of its own. Images are made and released on several
// threads at once, too.
TEST(ImageObject, ReleasedLargeBlocksServeTheNextImages) {
    // Kept only to compare addresses: the image it comes from is gone by then, so it must not be
    // read through.
    const Pixel* first = nullptr;
    {
        BmpImage image;
        ASSERT_TRUE(image.set_size(1100, 1100));
        image.at(5, 5) = rgb(1, 2, 3, 4);
        first = image.row(0);
    }
    {
        // This image needs 4,796,000 bytes and the released block had 4,840,000, close enough to
        // be reused. The first image has to be destroyed before this point, hence the separate
        // scopes.
        BmpImage same;
        ASSERT_TRUE(same.set_size(1100, 1090));
        EXPECT_EQ(same.row(0), first);
        for (int j = 0; j < 1090; j += 3)
            for (int i = 0; i < 1100; i += 7) ASSERT_EQ(same.get_pixel(i, j), rgb(255, 255, 255, 0)) << i << ", " << j;
    }
    BmpImage smaller;
    ASSERT_TRUE(smaller.set_size(1024, 1024));
    // 1024 x 1024 needs 4,194,304 bytes, about 13% less than the first block, which is free again
    // by now but must not be handed out for this size.
    EXPECT_NE(smaller.row(0), first);

    std::vector<std::thread> threads;
    // The threads count their failures here, and the total is checked once all of them have been
    // joined. That join also keeps the captured reference valid while they run.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int round = 0; round < 6; ++round) {
                BmpImage image;
                // The width alternates between 1024 and 1088, or 4 and 4.25 MiB, so the threads
                // ask for blocks of two nearby sizes.
                if (!image.set_size(1024 + 64 * (round % 2), 1024)) {
                    ++wrong;
                    continue;
                }
                const Pixel mark = rgb(t, round, 7, 9);
                // All marks are written before the first is read back, which leaves time for
                // another thread's image to disturb them if the two shared a block.
                for (int j = 0; j < image.height(); j += 64) image.at(t, j) = mark;
                for (int j = 0; j < image.height(); j += 64) wrong += image.get_pixel(t, j) != mark;
                // Marks go to rows 0, 64, 128 and so on, so row 1 must still be white from
                // set_size, whatever an earlier image left in the block.
                wrong += image.get_pixel(t + 1, 1) != rgb(255, 255, 255, 0);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
#endif

TEST(ImageObject, BitDepthDecidesColourTableAndCount) {
    struct Case {
        int depth;
        bool accepted;
        int count;
        bool table;
    };
    // The count is 2 to the power of the depth up to 24 bits; 32 bits gives the same 2^24, as the
    // fourth byte adds no colours. In the refused rows only the depth is used.
    const Case cases[] = {{1, true, 2, true},       {4, true, 16, true},         {8, true, 256, true},
                          {16, true, 65536, false}, {24, true, 16777216, false}, {32, true, 16777216, false},
                          {2, false, 0, false},     {0, false, 0, false},        {-1, false, 0, false},
                          {64, false, 0, false}};
    for (const Case& c : cases) {
        BmpImage image;
        // Starting from 8 instead of the default 24 shows that a refusal keeps the depth that was
        // set.
        image.set_bit_depth(8);
        EXPECT_EQ(image.set_bit_depth(c.depth), c.accepted) << c.depth;
        if (!c.accepted) {
            EXPECT_EQ(image.bit_depth(), 8);
            continue;
        }
        EXPECT_EQ(image.color_count(), c.count) << c.depth;
        EXPECT_EQ(image.has_color_table(), c.table) << c.depth;
    }
}

TEST(ImageObject, SettingTheSameDepthRebuildsTheStandardTable) {
    BmpImage image;
    image.set_bit_depth(8);
    image.set_color(9, rgb(1, 1, 1));
    image.at(0, 0) = rgb(1, 2, 3, 4);
    image.set_bit_depth(8);
    EXPECT_EQ(image.get_color(9), rgb(166, 202, 240));
    EXPECT_EQ(image.get_pixel(0, 0), rgb(1, 2, 3, 4));  // depth changes never convert pixels
}

TEST(StandardPalettes, FourBitTableIsTheVgaSet) {
    // The low three bits of the index switch on red, green and blue: at 128 for entries 1 to 7 and
    // at 255 for 9 to 15. Entry 3, for example, is red plus green. Entry 8 is the exception, a
    // lighter grey of 192.
    const Pixel expected[16] = {rgb(0, 0, 0),       rgb(128, 0, 0),   rgb(0, 128, 0),   rgb(128, 128, 0),
                                rgb(0, 0, 128),     rgb(128, 0, 128), rgb(0, 128, 128), rgb(128, 128, 128),
                                rgb(192, 192, 192), rgb(255, 0, 0),   rgb(0, 255, 0),   rgb(255, 255, 0),
                                rgb(0, 0, 255),     rgb(255, 0, 255), rgb(0, 255, 255), rgb(255, 255, 255)};
    BmpImage image;
    image.set_bit_depth(4);
    for (int n = 0; n < 16; ++n) EXPECT_EQ(image.get_color(n), expected[n]) << n;
}

TEST(StandardPalettes, OneAndEightBitTables) {
    BmpImage image;
    image.set_bit_depth(1);
    EXPECT_EQ(image.get_color(0), rgb(0, 0, 0));
    EXPECT_EQ(image.get_color(1), rgb(255, 255, 255));

    image.set_bit_depth(8);
    const std::pair<int, Pixel> entries[] = {{0, rgb(0, 0, 0)},         {1, rgb(128, 0, 0)},
                                             {7, rgb(192, 192, 192)},   {8, rgb(192, 220, 192)},
                                             {9, rgb(166, 202, 240)},   {10, rgb(64, 32, 0)},
                                             {100, rgb(128, 128, 64)},  {164, rgb(128, 128, 128)},
                                             {245, rgb(160, 192, 192)}, {246, rgb(255, 251, 240)},
                                             {247, rgb(160, 160, 164)}, {248, rgb(128, 128, 128)},
                                             {253, rgb(255, 0, 255)},   {255, rgb(255, 255, 255)}};
    for (auto [n, colour] : entries) EXPECT_EQ(image.get_color(n), colour) << n;
}

TEST(ImageObject, AccessorsClampOntoTheNearestEdge) {
    BmpImage image;
    image.set_size(10, 10);
    image.at(0, 9) = rgb(1, 0, 0);
    image.at(9, 0) = rgb(2, 0, 0);
    // Comparing addresses shows that at gives access to the pixel itself. Column -5 becomes 0 and
    // row 1000 becomes 9.
    EXPECT_EQ(&image.at(-5, 1000), &image.at(0, 9));
    EXPECT_EQ(image.get_pixel(12, -1), rgb(2, 0, 0));
    EXPECT_EQ(image.get_pixel(INT_MIN, INT_MAX), rgb(1, 0, 0));
}

// Rows lie one after another from the top, each width() pixels from the
// left edge; row(j) clamps j as at does.
TEST(ImageObject, RowsAndThePixelViewShowThePixelsInPlace) {
    BmpImage image;
    image.set_size(7, 3);
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 3; ++j) image.at(i, j) = rgb(i, j, 5);
    // 7 x 3 pixels of 4 bytes with no gap between rows, so pixel (i, j) is number 7 * j + i.
    const tamrik::PixelSpan all = image.pixels();
    ASSERT_EQ(all.size(), 21u);
    EXPECT_EQ(all.size_bytes(), 84u);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(image.row(j), all.data() + 7 * j);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(&image.row(j)[i], &image.at(i, j));
    }
    EXPECT_EQ(image.row(-4), image.row(0));
    EXPECT_EQ(image.row(3), image.row(2));
    // Number 20 is the last pixel, (6, 2); a write through the view must reach the image.
    all[7 * 2 + 6] = rgb(9, 9, 9);
    EXPECT_EQ(image.get_pixel(6, 2), rgb(9, 9, 9));
    const BmpImage& view = image;
    const tamrik::ConstPixelSpan read_only = view.pixels();
    EXPECT_EQ(read_only.begin() + 21, read_only.end());
    EXPECT_EQ(read_only[8], rgb(1, 1, 5));
}

TEST(ImageObject, SetPixelOutsideIsRefusedAndWritesNothing) {
    BmpImage image;
    image.set_size(2, 2);
    EXPECT_TRUE(image.set_pixel(1, 1, rgb(3, 3, 3)));
    EXPECT_EQ(image.get_pixel(1, 1), rgb(3, 3, 3));
    // Unlike at, set_pixel does not clamp. If it did, (2, 0) would overwrite (1, 0) and the loop
    // below would find it.
    for (auto [i, j] : {std::pair{2, 0}, {0, 2}, {-1, 0}, {0, -1}}) {
        EXPECT_FALSE(image.set_pixel(i, j, rgb(7, 7, 7)));
    }
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) EXPECT_NE(image.get_pixel(i, j), rgb(7, 7, 7));
}

TEST(ImageObject, ColourTableIndexOutOfRange) {
    BmpImage image;
    image.set_bit_depth(8);
    // -1 and 256 lie just outside the table: reading gives white and writing is refused.
    EXPECT_EQ(image.get_color(-1), tamrik::white_pixel);
    EXPECT_EQ(image.get_color(256), tamrik::white_pixel);
    EXPECT_FALSE(image.set_color(-1, rgb(1, 1, 1)));
    EXPECT_FALSE(image.set_color(256, rgb(1, 1, 1)));
    EXPECT_TRUE(image.set_color(255, rgb(1, 2, 3, 4)));
    EXPECT_EQ(image.get_color(255), rgb(1, 2, 3, 4));
}

TEST(ImageObject, FillStandardPaletteOnlyAtTableDepths) {
    BmpImage image;
    EXPECT_FALSE(image.fill_standard_palette());
    image.set_bit_depth(4);
    image.set_color(8, rgb(0, 0, 0));
    EXPECT_TRUE(image.fill_standard_palette());
    EXPECT_EQ(image.get_color(8), rgb(192, 192, 192));
}

TEST(ClosestColour, StandardTables) {
    struct Case {
        int depth;
        Pixel pixel;
        int index;
    };
    // At 4 bits, grey 200 is 8 away from entry 8 and 55 from white, and blue 200 is 55 from entry
    // 12 but 72 from entry 4. At 1 bit the border lies between 127 and 128, since 128 is 127 away
    // from white and 128 from black.
    const Case cases[] = {
        {8, rgb(128, 128, 128), 164},  // first exact match, ahead of 248
        {8, rgb(255, 255, 255), 255}, {8, rgb(0, 0, 0), 0},    {8, rgb(166, 202, 240, 99), 9},  // alpha plays no part
        {4, rgb(200, 200, 200), 8},   {4, rgb(0, 0, 200), 12}, {1, rgb(128, 128, 128), 1},
        {1, rgb(127, 127, 127), 0},   {24, rgb(1, 2, 3), 0},  // no table: entry 0
    };
    for (const Case& c : cases) {
        BmpImage image;
        image.set_bit_depth(c.depth);
        EXPECT_EQ(image.closest_color_index(c.pixel), c.index) << c.depth << " bits";
    }
}

TEST(ClosestColour, LowestIndexWinsTies) {
    BmpImage image;
    image.set_bit_depth(4);
    // White in the other 14 entries keeps them far from the test colours, so only 5 and 9 compete.
    for (int n = 0; n < 16; ++n) image.set_color(n, rgb(255, 255, 255));
    image.set_color(5, rgb(10, 0, 0));
    image.set_color(9, rgb(0, 10, 0));
    // (5, 5, 0) is off by 5 in red and in green from both entries. (10, 10, 0) is off by 10 in
    // green from entry 5 and by 10 in red from entry 9, a tie only while both channels weigh the
    // same.
    EXPECT_EQ(image.closest_color_index(rgb(5, 5, 0)), 5);
    EXPECT_EQ(image.closest_color_index(rgb(10, 10, 0)), 5);
}

TEST(Resolution, DotsPerInchRoundTrips) {
    BmpImage image;
    // Asking for the dpi stores the default in that direction alone, so y is still 0 until
    // vertical_dpi is called. The order of these lines is part of the test.
    EXPECT_EQ(image.horizontal_dpi(), 96);
    EXPECT_EQ(image.x_pels_per_meter(), 3780);
    EXPECT_EQ(image.y_pels_per_meter(), 0);
    EXPECT_EQ(image.vertical_dpi(), 96);
    EXPECT_EQ(image.y_pels_per_meter(), 3780);

    image.set_dpi(96, 72);
    // Both conversions drop the fraction: 96 / 0.0254 is 3779.5 and becomes 3779, then 3779 *
    // 0.0254 is 95.99 and becomes 95.
    EXPECT_EQ(image.x_pels_per_meter(), 3779);
    EXPECT_EQ(image.y_pels_per_meter(), 2834);
    EXPECT_EQ(image.horizontal_dpi(), 95);
    EXPECT_EQ(image.vertical_dpi(), 71);

    image.set_dpi(-96, 0);
    // The cut is towards zero, so -3779.5 gives -3779 and not -3780.
    EXPECT_EQ(image.x_pels_per_meter(), -3779);
    EXPECT_EQ(image.vertical_dpi(), 96);  // 0 is unset and takes the default
}

// Dots per inch past the 32-bit range of pixels per metre saturate.
TEST(Resolution, HugeDotsPerInchSaturate) {
    BmpImage image;
    image.set_dpi(INT_MAX, INT_MIN);
    EXPECT_EQ(image.x_pels_per_meter(), INT_MAX);
    EXPECT_EQ(image.y_pels_per_meter(), INT_MIN);
    // 54545454 / 0.0254 is about 2147458818.9, just below INT_MAX at 2147483647, so this value is
    // converted and not saturated.
    image.set_dpi(54545454, -54545454);
    EXPECT_EQ(image.x_pels_per_meter(), 2147458818);
    EXPECT_EQ(image.y_pels_per_meter(), -2147458818);
}

TEST(ImageCopy, CopiesEverythingAndKeepsExactResolution) {
    BmpImage source;
    source.set_bit_depth(8);
    source.set_size(3, 4);
    source.set_color(17, rgb(1, 2, 3, 4));
    source.at(2, 3) = rgb(10, 20, 30, 40);
    source.at(0, 1) = rgb(50, 60, 70, 80);
    // 2835 is 72.009 dpi, so a copy made through whole dpi would come out as 2834. The 0 leaves
    // the vertical field unset for the copy to fill.
    source.set_pels_per_meter(2835, 0);

    // The source is not const, so this picks the copy constructor that writes the default
    // resolution into the source's unset fields as well.
    BmpImage copy(source);
    EXPECT_EQ(source.y_pels_per_meter(), 3780);  // reading stored the default
    EXPECT_EQ(copy.x_pels_per_meter(), 2835);    // not the 2834 of whole dpi
    EXPECT_EQ(copy.y_pels_per_meter(), 3780);
    EXPECT_EQ(copy.bit_depth(), 8);
    EXPECT_EQ(copy.width(), 3);
    EXPECT_EQ(copy.height(), 4);
    for (int n = 0; n < 256; ++n) EXPECT_EQ(copy.get_color(n), source.get_color(n));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(copy.get_pixel(i, j), source.get_pixel(i, j));

    copy.at(2, 3) = rgb(0, 0, 0);
    EXPECT_EQ(source.get_pixel(2, 3), rgb(10, 20, 30, 40));  // deep copy
}

TEST(ImageCopy, FreshImageCopyTakesDefaultResolution) {
    BmpImage source;
    BmpImage copy(source);
    EXPECT_EQ(source.x_pels_per_meter(), 3780);
    EXPECT_EQ(source.y_pels_per_meter(), 3780);
    EXPECT_EQ(copy.x_pels_per_meter(), 3780);
    EXPECT_EQ(copy.y_pels_per_meter(), 3780);
    EXPECT_EQ(copy.get_pixel(0, 0), tamrik::white_pixel);
}

TEST(IntPow, WrapsIn32Bits) {
    struct Case {
        int base, exponent, result;
    };
    // 3^21 is 10460353203, and taking off 2^32 twice leaves 1870418611. In the same way 2^31 lands
    // on INT_MIN and 2^32 on 0. Exponents of 0 and below give 1, for base 0 too.
    const Case cases[] = {{2, 0, 1},         {5, -3, 1},       {3, 4, 81},     {-3, 3, -27},
                          {2, 24, 16777216}, {2, 31, INT_MIN}, {2, 32, 0},     {3, 21, 1870418611},
                          {-1, INT_MAX, -1}, {0, 0, 1},        {7, INT_MIN, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(tamrik::detail::int_pow(c.base, c.exponent), c.result) << c.base << "^" << c.exponent;
}

}  // namespace
