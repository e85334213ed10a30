/*
 * Checks that swap exchanges depth, size, colour table, pixels and resolution, and that neither
 * image depends on the other afterwards. A 1 by 1 image is swapped with a larger one in an inner
 * scope, so the larger object is destroyed before its former contents are read from the survivor.
 */
#include <gtest/gtest.h>

#include "tamrik/bmp_image.h"
#include "test_pixels.h"

using tamrik::BmpImage;
using tamrik::Pixel;

namespace {

using tamrik_test::rgb;

// A 1 by 1 image keeps its pixel inside itself: after the exchange each
// image must reach its own pixels, also once the other one is gone.
TEST(ImageSwap, ExchangesEverythingAndOutlivesTheOther) {
    BmpImage small;
    small.set_bit_depth(8);
    small.set_color(9, rgb(1, 2, 3, 4));
    small.at(0, 0) = rgb(7, 7, 7, 7);
    small.set_pels_per_meter(100, 200);
    {
        BmpImage large;
        large.set_size(3, 2);
        large.at(2, 1) = rgb(9, 8, 7, 6);
        small.swap(large);
        EXPECT_EQ(large.width(), 1);
        EXPECT_EQ(large.height(), 1);
        EXPECT_EQ(large.bit_depth(), 8);
        EXPECT_EQ(large.get_color(9), rgb(1, 2, 3, 4));
        EXPECT_EQ(large.get_pixel(0, 0), rgb(7, 7, 7, 7));
        EXPECT_EQ(large.x_pels_per_meter(), 100);
        EXPECT_EQ(large.y_pels_per_meter(), 200);
    }
    EXPECT_EQ(small.width(), 3);
    EXPECT_EQ(small.height(), 2);
    EXPECT_EQ(small.bit_depth(), 24);
    EXPECT_FALSE(small.has_color_table());
    EXPECT_EQ(small.get_pixel(2, 1), rgb(9, 8, 7, 6));
    EXPECT_EQ(small.x_pels_per_meter(), 0);

    BmpImage single;
    single.at(0, 0) = rgb(5, 5, 5, 5);
    // Three swaps are an odd number, so small ends with the single pixel and single with the 3 by
    // 2 picture.
    small.swap(single);
    small.swap(single);
    small.swap(single);
    EXPECT_EQ(small.get_pixel(0, 0), rgb(5, 5, 5, 5));
    small.at(0, 0) = rgb(6, 6, 6, 6);
    EXPECT_EQ(single.get_pixel(2, 1), rgb(9, 8, 7, 6));
    EXPECT_EQ(small.get_pixel(0, 0), rgb(6, 6, 6, 6));
}

}  // namespace
