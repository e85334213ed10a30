// The image as a value: copies, moves, swaps and containers of images.

#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "image_compare.h"
#include "tamrik/bmp_image.h"
#include "test_pixels.h"

using tamrik::BmpImage;
using tamrik::Pixel;

namespace {

using tamrik_test::rgb;
using tamrik_test::same_image;

static_assert(std::is_nothrow_move_constructible_v<BmpImage>);
static_assert(std::is_nothrow_move_assignable_v<BmpImage>);
static_assert(std::is_nothrow_copy_constructible_v<BmpImage>);
static_assert(std::is_nothrow_copy_assignable_v<BmpImage>);
static_assert(std::is_nothrow_constructible_v<BmpImage, BmpImage&>);
static_assert(Pixel::rgb(1, 2, 3) == Pixel{3, 2, 1, 255});  // opaque without an alpha
static_assert(Pixel::rgb(1, 2, 3, 4) == Pixel{3, 2, 1, 4});

// An image that shows where it came from: its size, depth, one colour-table
// entry, its pixels and its resolution all derive from tag. Tag 0 gives a
// 1 by 1 image, whose pixel lives inside the object.
BmpImage tagged(int tag) {
    BmpImage image;
    image.set_size(tag == 0 ? 1 : tag + 2, tag == 0 ? 1 : 3);
    image.set_bit_depth(tag % 2 == 0 ? 8 : 24);
    image.set_color(5, rgb(tag, 1, 2, 3));
    for (int i = 0; i < image.width(); ++i)
        for (int j = 0; j < image.height(); ++j) image.at(i, j) = rgb(tag, i, j, 7);
    image.set_pels_per_meter(1000 + tag, 2000 + tag);
    image.set_has_alpha(tag % 3 == 1);
    return image;
}

const BmpImage& fresh() {
    static const BmpImage image;
    return image;
}

TEST(PixelValue, RgbNamesTheChannels) {
    const Pixel p = Pixel::rgb(10, 20, 30, 40);
    EXPECT_EQ(p.red, 10);
    EXPECT_EQ(p.green, 20);
    EXPECT_EQ(p.blue, 30);
    EXPECT_EQ(p.alpha, 40);
    EXPECT_EQ(Pixel::rgb(255, 255, 255), (Pixel{255, 255, 255, 255}));
}

// Moves leave the source a new 1 by 1 image, for a large image and for a
// 1 by 1 one alike.
TEST(ImageValues, MoveConstructionAndAssignment) {
    for (const int tag : {0, 5}) {
        SCOPED_TRACE(tag);
        BmpImage source = tagged(tag);
        BmpImage moved(std::move(source));
        EXPECT_TRUE(same_image(moved, tagged(tag)));
        EXPECT_TRUE(same_image(source, fresh()));

        BmpImage target = tagged(3);
        target = std::move(moved);
        EXPECT_TRUE(same_image(target, tagged(tag)));
        EXPECT_TRUE(same_image(moved, fresh()));

        // The moved-to image reaches its own pixel, not the source's.
        target.at(0, 0) = rgb(9, 9, 9, 9);
        moved.at(0, 0) = rgb(8, 8, 8, 8);
        EXPECT_EQ(target.get_pixel(0, 0), rgb(9, 9, 9, 9));
    }
}

TEST(ImageValues, SelfMoveAssignmentKeepsTheImage) {
    for (const int tag : {0, 4}) {
        BmpImage image = tagged(tag);
        BmpImage& alias = image;
        image = std::move(alias);
        EXPECT_TRUE(same_image(image, tagged(tag)));
    }
}

// copy_from takes everything as stored: an unset resolution stays unset on
// both sides, unlike the copy constructor.
TEST(ImageValues, CopyFromIsExact) {
    const struct {
        const char* name;
        int source_tag, target_tag;
    } cases[] = {{"large onto small", 5, 0},
                 {"small onto large", 0, 5},
                 {"table onto none", 2, 1},
                 {"none onto table", 1, 2},
                 {"same number of pixels", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const BmpImage source = tagged(c.source_tag);
        BmpImage target = tagged(c.target_tag);
        ASSERT_TRUE(target.copy_from(source));
        EXPECT_TRUE(same_image(target, source));
        target.at(0, 0) = rgb(1, 1, 1, 1);
        EXPECT_TRUE(same_image(source, tagged(c.source_tag)));
    }
    BmpImage unset;
    unset.set_size(2, 2);
    BmpImage copy;
    ASSERT_TRUE(copy.copy_from(unset));
    EXPECT_EQ(copy.x_pels_per_meter(), 0);
    EXPECT_EQ(unset.x_pels_per_meter(), 0);

    BmpImage image = tagged(4);
    ASSERT_TRUE(image.copy_from(image));
    EXPECT_TRUE(same_image(image, tagged(4)));
}

// From a const image, construction and assignment copy everything as
// stored; from a modifiable one, construction is the copy constructor that
// stores the default resolution into an unset source field.
TEST(ImageValues, CopiesOfAConstImageAreExact) {
    for (const int tag : {0, 1, 2, 5}) {
        SCOPED_TRACE(tag);
        const BmpImage source = tagged(tag);
        const BmpImage constructed(source);
        EXPECT_TRUE(same_image(constructed, source));
        BmpImage assigned = tagged(3);
        assigned = source;
        EXPECT_TRUE(same_image(assigned, source));
        assigned.at(0, 0) = rgb(1, 1, 1, 1);
        EXPECT_TRUE(same_image(source, tagged(tag)));
        BmpImage& alias = assigned;
        assigned = alias;
        EXPECT_EQ(assigned.get_pixel(0, 0), rgb(1, 1, 1, 1));
    }
    const BmpImage unset_const;
    const BmpImage exact(unset_const);
    EXPECT_EQ(exact.x_pels_per_meter(), 0);
    EXPECT_EQ(unset_const.x_pels_per_meter(), 0);

    BmpImage unset;
    BmpImage defaulted(unset);
    EXPECT_EQ(unset.x_pels_per_meter(), 3780);
    EXPECT_EQ(defaulted.x_pels_per_meter(), 3780);
    BmpImage alpha = tagged(4);
    alpha.set_has_alpha(true);
    EXPECT_TRUE(BmpImage(alpha).has_alpha());
}

TEST(ImageValues, VectorOfImages) {
    std::vector<BmpImage> images;
    for (int tag = 0; tag < 9; ++tag) images.push_back(tagged(tag));  // reallocates on the way
    for (int tag = 0; tag < 9; ++tag) EXPECT_TRUE(same_image(images[tag], tagged(tag))) << tag;

    images.erase(images.begin() + 1, images.begin() + 3);
    const int left[] = {0, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(images.size(), 7u);
    for (std::size_t k = 0; k < images.size(); ++k) EXPECT_TRUE(same_image(images[k], tagged(left[k]))) << k;

    images.resize(12);
    for (std::size_t k = 7; k < 12; ++k) EXPECT_TRUE(same_image(images[k], fresh())) << k;
    images.resize(2);
    images.emplace_back();
    images.shrink_to_fit();
    EXPECT_TRUE(same_image(images[0], tagged(0)));
    EXPECT_TRUE(same_image(images[1], tagged(3)));
    EXPECT_TRUE(same_image(images[2], fresh()));

    // push_back of an lvalue copies it.
    BmpImage lvalue = tagged(6);
    images.push_back(lvalue);
    const BmpImage const_lvalue = tagged(7);
    images.push_back(const_lvalue);
    EXPECT_TRUE(same_image(images[3], tagged(6)));
    EXPECT_TRUE(same_image(images[4], tagged(7)));
    const std::vector<BmpImage> copied = images;
    ASSERT_EQ(copied.size(), images.size());
    for (std::size_t k = 0; k < images.size(); ++k) EXPECT_TRUE(same_image(copied[k], images[k])) << k;

    // Every 1 by 1 image in the vector reaches its own pixel.
    images[0].at(0, 0) = rgb(1, 2, 3, 4);
    images[2].at(0, 0) = rgb(5, 6, 7, 8);
    EXPECT_EQ(images[0].get_pixel(0, 0), rgb(1, 2, 3, 4));
    EXPECT_EQ(images[2].get_pixel(0, 0), rgb(5, 6, 7, 8));
}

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
    small.swap(single);
    small.swap(single);
    small.swap(single);
    EXPECT_EQ(small.get_pixel(0, 0), rgb(5, 5, 5, 5));
    small.at(0, 0) = rgb(6, 6, 6, 6);
    EXPECT_EQ(single.get_pixel(2, 1), rgb(9, 8, 7, 6));
    EXPECT_EQ(small.get_pixel(0, 0), rgb(6, 6, 6, 6));
}

}  // namespace
