// Pixel and region copies between images, and the grey colour table.

#include "tamrik/copies.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "tamrik/bmp_image.h"
#include "tamrik/grayscale_palette.h"
#include "test_pixels.h"

using tamrik::BmpImage;
using tamrik::Pixel;

namespace {

using tamrik_test::rgb;

// Every source pixel tells where it came from: red = column + 1,
// green = row + 1; alpha 9 shows that alpha travels with it.
Pixel source_pixel(int i, int j) { return rgb(i + 1, j + 1, 50, 9); }

// A grey that source_pixel cannot give, since its blue is 50. A target pixel that still equals the
// marker was therefore not written by the copy.
constexpr Pixel marker = rgb(200, 200, 200);

// One target pixel the copy must change, and the source pixel whose colour and alpha must be found
// there afterwards.
struct Landing {
    // Target first, then source, each as column and row: {4, 0, 3, 2} means target column 4, row 0
    // shows source column 3, row 2.
    int target_column, target_row, source_column, source_row;
};

// One call and its whole effect on the target. An empty list of landings is a claim too: the call
// must leave the target untouched.
struct CopyCase {
    const char* name;
    // The const source makes these calls choose the read-only overloads. The lambdas capture
    // nothing, so a case depends on nothing but the two images it is handed.
    std::function<void(const BmpImage& source, BmpImage& target)> copy;
    // Where several source pixels press onto one target pixel, just the one written last is
    // listed.
    std::vector<Landing> landings;  // every other target pixel keeps the marker
};

// Source 6 x 4, target 5 x 4.
TEST(Copies, ClippingAndTransparency) {
    // Arguments run source column and row, then target column and row; regions give left, right
    // and two row bounds. Source bounds are clamped before the target position is applied: columns
    // -3 .. 1 become 0 .. 1, so with target column 2 source column 0 lands on 2, not on 5.
    // Negative target positions are pressed onto the edge instead of being cut: columns 0 .. 4
    // sent to -2 put 0, 1 and 2 all on column 0, where 2 stays, then 3 on column 1 and 4 on column
    // 2.
    const CopyCase cases[] = {
        {"pixel from outside the source takes its corner",
         [](const BmpImage& s, BmpImage& t) { tamrik::copy_pixel(s, -1, -1, t, 1, 1); },
         {{1, 1, 0, 0}}},
        {"pixel beyond the target lands on its last column",
         [](const BmpImage& s, BmpImage& t) { tamrik::copy_pixel(s, 3, 2, t, 5 + 5, 0); },
         {{4, 0, 3, 2}}},
        {"transparent colour ignores alpha",
         [](const BmpImage& s, BmpImage& t) { tamrik::copy_pixel_unless(s, 1, 1, t, 0, 0, rgb(2, 2, 50, 200)); },
         {}},
        {"pixel differing only in blue is copied with its alpha",
         [](const BmpImage& s, BmpImage& t) { tamrik::copy_pixel_unless(s, 1, 1, t, 0, 0, rgb(2, 2, 51, 9)); },
         {{0, 0, 1, 1}}},
        {"row bounds in either order",
         [](const BmpImage& s, BmpImage& t) { tamrik::copy_region(s, 1, 2, 2, 1, t, 0, 0); },
         {{0, 0, 1, 1}, {1, 0, 2, 1}, {0, 1, 1, 2}, {1, 1, 2, 2}}},
        {"left beyond right copies nothing",
         [](const BmpImage& s, BmpImage& t) { tamrik::copy_region(s, 2, 1, 0, 3, t, 0, 0); },
         {}},
        {"clamped source start lands at the target position",
         [](const BmpImage& s, BmpImage& t) { tamrik::copy_region(s, -3, 1, -2, 0, t, 2, 1); },
         {{2, 1, 0, 0}, {3, 1, 1, 0}}},
        {"source end beyond the source",
         [](const BmpImage& s, BmpImage& t) { tamrik::copy_region(s, 4, 100, 3, 100, t, 0, 0); },
         {{0, 0, 4, 3}, {1, 0, 5, 3}}},
        {"cut at the target's last column",
         [](const BmpImage& s, BmpImage& t) { tamrik::copy_region(s, 0, 5, 0, 0, t, 3, 2); },
         {{3, 2, 0, 0}, {4, 2, 1, 0}}},
        {"cut at the target's last row",
         [](const BmpImage& s, BmpImage& t) { tamrik::copy_region(s, 2, 2, 0, 3, t, 0, 2); },
         {{0, 2, 2, 0}, {0, 3, 2, 1}}},
        {"target position beyond the target copies nothing",
         [](const BmpImage& s, BmpImage& t) { tamrik::copy_region(s, 0, 5, 0, 3, t, 5, 0); },
         {}},
        {"target row beyond the target copies nothing",
         [](const BmpImage& s, BmpImage& t) { tamrik::copy_region(s, 0, 5, 0, 3, t, 0, 4); },
         {}},
        {"negative target column presses onto column 0, last one wins",
         [](const BmpImage& s, BmpImage& t) { tamrik::copy_region(s, 0, 4, 1, 1, t, -2, 0); },
         {{0, 0, 2, 1}, {1, 0, 3, 1}, {2, 0, 4, 1}}},
        {"region wholly left of the target",
         [](const BmpImage& s, BmpImage& t) { tamrik::copy_region(s, 0, 2, 1, 1, t, -10, 3); },
         {{0, 3, 2, 1}}},
        {"negative target row",
         [](const BmpImage& s, BmpImage& t) { tamrik::copy_region(s, 0, 0, 0, 2, t, 1, -1); },
         {{1, 0, 0, 1}, {1, 1, 0, 2}}},
        {"extreme bounds and target at the lowest position",
         [](const BmpImage& s, BmpImage& t) {
             // The columns clamp to 0 .. 5, and the rows, given in reverse, to 0 .. 3. With the
             // target at INT_MIN the whole region falls on pixel 0, 0, and the last pixel in copy
             // order, 5, 3, remains. A width taken from the bounds before clamping, INT_MAX -
             // INT_MIN, would overflow an int.
             tamrik::copy_region(s, INT_MIN, INT_MAX, INT_MAX, INT_MIN, t, INT_MIN, INT_MIN);
         },
         {{0, 0, 5, 3}}},
        {"extreme bounds and target at the highest position",
         [](const BmpImage& s, BmpImage& t) {
             // The start already lies beyond the target, so nothing may be written. Adding a
             // column or row offset to INT_MAX first would overflow, and a wrapped sum could pass
             // for a negative position that is pressed onto the edge.
             tamrik::copy_region(s, INT_MIN, INT_MAX, INT_MIN, INT_MAX, t, INT_MAX, INT_MAX);
         },
         {}},
        {"region skipping the transparent colour",
         [](const BmpImage& s, BmpImage& t) { tamrik::copy_region_unless(s, 0, 1, 0, 1, t, 2, 2, rgb(2, 2, 50)); },
         {{2, 2, 0, 0}, {3, 2, 1, 0}, {2, 3, 0, 1}}},
        {"region of only the transparent colour",
         [](const BmpImage& s, BmpImage& t) { tamrik::copy_region_unless(s, 3, 3, 2, 2, t, 0, 0, rgb(4, 3, 50)); },
         {}},
    };
    // Both images are built anew for each case, so a wrong write in one case cannot show up in the
    // next.
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        BmpImage source;
        // The source is one column wider than the target, so clipping to the source's width and
        // clipping to the target's give different results.
        source.set_size(6, 4);
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 4; ++j) source.at(i, j) = source_pixel(i, j);
        BmpImage target;
        target.set_size(5, 4);
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 4; ++j) target.at(i, j) = marker;

        c.copy(source, target);

        // Indexed by column, then row, like at(). Starting from markers everywhere means the
        // comparison catches stray writes as well as missing ones.
        std::vector<std::vector<Pixel>> expected(5, std::vector<Pixel>(4, marker));
        for (const Landing& l : c.landings)
            expected[l.target_column][l.target_row] = source_pixel(l.source_column, l.source_row);
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 4; ++j) EXPECT_EQ(target.get_pixel(i, j), expected[i][j]) << i << ", " << j;
        // The source must come through unchanged. This stops at the first difference, while the
        // target check above reports each wrong pixel.
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 4; ++j) ASSERT_EQ(source.get_pixel(i, j), source_pixel(i, j));
    }
}

// Each read meets the pixel written just before it, so the first column
// of the region repeats along every row.
TEST(Copies, RegionOntoItselfOneColumnRight) {
    BmpImage image;
    image.set_size(4, 2);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 2; ++j) image.at(i, j) = source_pixel(i, j);
    // Columns 0 .. 2 go to 1 .. 3. Column 1 is overwritten with column 0 before it is read for
    // column 2, so the value is carried along the row. A copy that saved the row first, as memmove
    // behaves, would put the old column 1 into column 2 and fail here.
    tamrik::copy_region(image, 0, 2, 0, 1, image, 1, 0);
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 4; ++i) EXPECT_EQ(image.get_pixel(i, j), source_pixel(0, j)) << i << ", " << j;
}

// Regions copied onto the same image at every small shift, also pressed
// against the edges, give what the pixel copies in the defined order give:
// rows top to bottom, each from its left column on, every pixel read just
// before it is written.
TEST(Copies, RegionOntoItselfMatchesPixelByPixelOrder) {
    // The reference for both region copies. It expects ordered bounds inside the image, already
    // cut at the right and bottom. Negative target positions go to at() as they are, which has to
    // press them onto the edge. A null skip copies without a transparent colour.
    const auto model = [](BmpImage& image, int left, int right, int top, int bottom, int tc, int tr,
                          const Pixel* skip) {
        for (int j = top; j <= bottom; ++j)
            for (int i = left; i <= right; ++i) {
                // Taken by value at this moment: with overlapping regions an earlier step of the
                // same loops may already have replaced this pixel, and that newer value is the one
                // to copy.
                const Pixel p = image.at(i, j);
                // Alpha is left out of the comparison, as in the copies under test.
                if (skip && p.red == skip->red && p.green == skip->green && p.blue == skip->blue) continue;
                image.at(tc + (i - left), tr + (j - top)) = p;
            }
    };
    // This pixel, red 4 and green 3, lies inside the copied region, so the skip can take effect.
    // Whether it does depends on the shift: one column to the right, column 2 is written over it
    // before it is read, and nothing is skipped.
    const Pixel transparent = source_pixel(3, 2);
    for (const bool unless : {false, true}) {
        // Target columns run from -6 to 8 and target rows from -1 to 3, which covers overlap in
        // both directions, pressing onto the left and top edges, and cutting at the right and
        // bottom ones.
        for (int dx = -7; dx <= 7; ++dx) {
            for (int dy = -2; dy <= 2; ++dy) {
                SCOPED_TRACE(testing::Message() << dx << ", " << dy << (unless ? " unless" : ""));
                BmpImage image, expected;
                image.set_size(12, 5);
                expected.set_size(12, 5);
                for (int i = 0; i < 12; ++i)
                    for (int j = 0; j < 5; ++j) image.at(i, j) = expected.at(i, j) = source_pixel(i, j);
                // Columns 1 .. 9 and rows 1 .. 3, clipped as the copy clips them.
                const int tc = 1 + dx, tr = 1 + dy;
                // The last source column whose target still fits: i lands on tc + i - 1, which may
                // be at most 11, so i is at most 12 - tc. For dx = 7, tc is 8 and columns 1 .. 4
                // land on 8 .. 11. Rows follow the same rule with height 5.
                const int right = std::min(9, 1 + 12 - tc - 1), bottom = std::min(3, 1 + 5 - tr - 1);
                model(expected, 1, right, 1, bottom, tc, tr, unless ? &transparent : nullptr);
                // The copy receives the full bounds 1 .. 9 and 1 .. 3, not the clipped ones given
                // to the model, so its own clipping is tested as well.
                if (unless)
                    tamrik::copy_region_unless(image, 1, 9, 1, 3, image, tc, tr, transparent);
                else
                    tamrik::copy_region(image, 1, 9, 1, 3, image, tc, tr);
                for (int i = 0; i < 12; ++i)
                    for (int j = 0; j < 5; ++j)
                        EXPECT_EQ(image.get_pixel(i, j), expected.get_pixel(i, j)) << i << ", " << j;
            }
        }
    }
}

// The forms with a modifiable source still resolve, also as function
// pointers of their old types, and copy what the read-only forms copy.
TEST(Copies, ModifiableSourceFormsMatchReadOnlyOnes) {
    using PixelCopy = void (*)(BmpImage&, std::int32_t, std::int32_t, BmpImage&, std::int32_t, std::int32_t);
    using PixelCopyUnless =
        void (*)(BmpImage&, std::int32_t, std::int32_t, BmpImage&, std::int32_t, std::int32_t, Pixel);
    using RegionCopy = void (*)(BmpImage&, std::int32_t, std::int32_t, std::int32_t, std::int32_t, BmpImage&,
                                std::int32_t, std::int32_t);
    using RegionCopyUnless = void (*)(BmpImage&, std::int32_t, std::int32_t, std::int32_t, std::int32_t, BmpImage&,
                                      std::int32_t, std::int32_t, Pixel);
    // The pointer type selects the overload. A function taking a const source does not convert to
    // these types, so the assignments stop compiling if the modifiable forms disappear.
    const PixelCopy pixel = tamrik::copy_pixel;
    const PixelCopyUnless pixel_unless = tamrik::copy_pixel_unless;
    const RegionCopy region = tamrik::copy_region;
    const RegionCopyUnless region_unless = tamrik::copy_region_unless;
    const Pixel skipped = source_pixel(1, 1);
    // Entry k here and entry k of read_only must make the same call, since the loop below pairs
    // them by index.
    const std::function<void(BmpImage&, BmpImage&)> modifiable[] = {
        [&](BmpImage& s, BmpImage& t) { pixel(s, 3, 2, t, 0, 1); },
        [&](BmpImage& s, BmpImage& t) { pixel_unless(s, 2, 1, t, 0, 0, skipped); },
        [&](BmpImage& s, BmpImage& t) { region(s, -1, 4, 3, 0, t, 1, 1); },
        [&](BmpImage& s, BmpImage& t) { region_unless(s, 0, 5, 0, 3, t, 0, 0, skipped); },
    };
    const std::function<void(const BmpImage&, BmpImage&)> read_only[] = {
        [&](const BmpImage& s, BmpImage& t) { tamrik::copy_pixel(s, 3, 2, t, 0, 1); },
        [&](const BmpImage& s, BmpImage& t) { tamrik::copy_pixel_unless(s, 2, 1, t, 0, 0, skipped); },
        [&](const BmpImage& s, BmpImage& t) { tamrik::copy_region(s, -1, 4, 3, 0, t, 1, 1); },
        [&](const BmpImage& s, BmpImage& t) { tamrik::copy_region_unless(s, 0, 5, 0, 3, t, 0, 0, skipped); },
    };
    // The bound is the length of both arrays and has to grow with them.
    for (std::size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        BmpImage source, by_modifiable, by_read_only;
        source.set_size(6, 4);
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 4; ++j) source.at(i, j) = source_pixel(i, j);
        // The targets are not filled: the count below takes their untouched pixels to be white, a
        // colour source_pixel cannot give.
        by_modifiable.set_size(5, 4);
        by_read_only.set_size(5, 4);
        modifiable[k](source, by_modifiable);
        read_only[k](source, by_read_only);
        int copied = 0;
        for (int i = 0; i < 5; ++i) {
            for (int j = 0; j < 4; ++j) {
                EXPECT_EQ(by_modifiable.get_pixel(i, j), by_read_only.get_pixel(i, j));
                copied += by_modifiable.get_pixel(i, j) != tamrik::white_pixel;
            }
        }
        // Without this, two forms that both copied nothing would agree and pass.
        EXPECT_GT(copied, 0);
    }
}

// The step is 255 / (count - 1), so the ramp runs from black to full white without rounding: with
// 16 entries the step is 17, entry 5 is 85 and entry 15 is 255.
TEST(GrayscalePalette, EvenRampAtTableDepths) {
    struct Case {
        int depth, count, step;
    };
    for (const Case& c : {Case{1, 2, 255}, Case{4, 16, 17}, Case{8, 256, 1}}) {
        SCOPED_TRACE(c.depth);
        BmpImage image;
        image.set_bit_depth(c.depth);
        // The starting entries are neither grey nor of alpha 0, so an entry left unwritten, or one
        // whose alpha was kept, is noticed.
        for (int k = 0; k < c.count; ++k) image.set_color(k, rgb(1, 2, 3, 4));
        // A coloured pixel, to show that the new table does not recolour the picture. It uses the
        // pixel a new image has before any set_size.
        image.at(0, 0) = rgb(10, 20, 30, 40);
        EXPECT_TRUE(tamrik::make_grayscale_palette(image));
        for (int k = 0; k < c.count; ++k) {
            const int grey = k * c.step;
            EXPECT_EQ(image.get_color(k), rgb(grey, grey, grey, 0)) << k;
        }
        EXPECT_EQ(image.get_color(c.count - 1), rgb(255, 255, 255));
        EXPECT_EQ(image.get_pixel(0, 0), rgb(10, 20, 30, 40));
    }
}

// These depths carry no colour table. Refusal must leave the image alone: no table is created, and
// neither the depth nor the pixel changes.
TEST(GrayscalePalette, RefusedWithoutTable) {
    for (int depth : {16, 24, 32}) {
        BmpImage image;
        image.set_bit_depth(depth);
        image.at(0, 0) = rgb(10, 20, 30, 40);
        EXPECT_FALSE(tamrik::make_grayscale_palette(image)) << depth;
        EXPECT_EQ(image.bit_depth(), depth);
        EXPECT_FALSE(image.has_color_table());
        EXPECT_EQ(image.get_pixel(0, 0), rgb(10, 20, 30, 40));
    }
}

}  // namespace
