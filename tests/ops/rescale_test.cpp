// rescale against its pixel-by-pixel rule on every path, its sizes and
// refusals, and the warnings switch.

#include "tamrik/rescale.h"

#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_compare.h"
#include "ops/rescale_path.h"
#include "reference_rescale.h"
#include "tamrik/bmp_image.h"
#include "tamrik/warnings.h"
#include "test_pixels.h"

using tamrik::BmpImage;
using tamrik::Pixel;

namespace {

using tamrik_test::rgb;

// A w x h image whose every pixel is distinct; alpha 5.
void fill_pattern(BmpImage& image, int w, int h) {
    // The size must be set before at() can address the pixels. The nonzero alpha lets a test tell
    // a pixel copied whole from a blended one, whose alpha comes out 0.
    image.set_size(w, h);
    for (int i = 0; i < w; ++i)
        for (int j = 0; j < h; ++j) image.at(i, j) = rgb(i * 23 % 256, j * 41 % 256, (i * 7 + j * 13) % 256, 5);
}

TEST(Rescale, TwoByTwoToThreeByThree) {
    BmpImage image;
    image.set_size(2, 2);
    image.at(0, 0) = rgb(0, 0, 0, 7);
    image.at(1, 0) = rgb(100, 0, 0, 7);
    image.at(0, 1) = rgb(200, 0, 0, 7);
    image.at(1, 1) = rgb(255, 0, 0, 7);
    ASSERT_TRUE(tamrik::rescale(image, 'W', 3));
    ASSERT_EQ(image.width(), 3);
    ASSERT_EQ(image.height(), 3);
    // The old corners map onto the new corners, so new column 1 lies halfway between the two old
    // ones. Results are truncated, not rounded: the centre is (0 + 100 + 200 + 255) / 4 = 138.75,
    // stored as 138.
    const int red[3][3] = {{0, 50, 100}, {100, 138, 177}, {200, 227, 255}};  // row by row
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            // Blended pixels get alpha 0. Only the last corner is copied whole from the source and
            // keeps its 7.
            const int alpha = i == 2 && j == 2 ? 7 : 0;
            EXPECT_EQ(image.get_pixel(i, j), rgb(red[j][i], 0, 0, alpha)) << i << ", " << j;
        }
}

TEST(Rescale, NewSizeByMode) {
    struct Case {
        int width, height;
        char mode;
        int size;
        int new_width, new_height;
    };
    // 'W' and 'H' fix one side and scale the other by the same ratio, 'F' fixes the longer side,
    // and 'P' is a percentage of both; lower case works too. Sides are truncated and held to at
    // least 1: 7 x 5 at 50 percent is 3.5 x 2.5, stored as 3 x 2.
    const Case cases[] = {
        {7, 7, 'W', 61, 61, 60},                                 // (61 / 7) x 7 falls just below 61
        {7, 7, 'w', 61, 61, 60},       {7, 7, 'F', 61, 60, 61},  // a square takes the height rule
        {7, 7, 'H', 61, 60, 61},       {10, 5, 'f', 20, 20, 10}, {5, 10, 'F', 20, 10, 20}, {10, 5, 'h', 20, 40, 20},
        {7, 5, 'P', 50, 3, 2},         {7, 5, 'p', 0, 1, 1},     {7, 5, 'P', -20, 1, 1},   {4, 4, 'W', -5, 1, 1},
        {1000, 1, 'P', INT_MIN, 1, 1},  // the product leaves 32 bits, the result is still below 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.mode) + " " + std::to_string(c.size) + " on " + std::to_string(c.width) + " x " +
                     std::to_string(c.height));
        BmpImage image;
        // The source starts at 8 bits so that the later checks show rescale itself moving the
        // image to 24 bits without a colour table.
        image.set_bit_depth(8);
        fill_pattern(image, c.width, c.height);
        ASSERT_TRUE(tamrik::rescale(image, c.mode, c.size));
        EXPECT_EQ(image.width(), c.new_width);
        EXPECT_EQ(image.height(), c.new_height);
        EXPECT_EQ(image.bit_depth(), 24);
        EXPECT_FALSE(image.has_color_table());
    }
}

// Every way of computing the interior that this machine has, and every
// thread count, must give the same bytes.
struct Way {
    // Forced through state that outlasts a call, unlike the thread count, which travels in each
    // call's options.
    tamrik::detail::RescalePath path;
    int threads;
};

std::vector<Way> available_ways() {
    using tamrik::detail::RescalePath;
    std::vector<Way> ways;
    for (RescalePath path :
         {RescalePath::scalar, RescalePath::pairs, RescalePath::avx2, RescalePath::avx512, RescalePath::best}) {
        // Forcing reports false for a path this machine does not have, which leaves that path out
        // of the list instead of failing its tests.
        if (!tamrik::detail::force_rescale_path(path)) continue;
        for (int threads : {1, 2, 3, 4, 7}) ways.push_back({path, threads});
    }
    // A forced path stays in force after this function returns, so best is put back for the tests
    // that choose no path themselves.
    tamrik::detail::force_rescale_path(RescalePath::best);
    return ways;
}

class RescaleWays : public testing::TestWithParam<Way> {
protected:
    // Building the list left best in place, so each test forces its own path again. A fatal
    // failure here keeps the test body from running on the wrong path.
    void SetUp() override { ASSERT_TRUE(tamrik::detail::force_rescale_path(GetParam().path)); }
    // Runs after a failed assertion too, so a forced path does not leak into later tests.
    void TearDown() override { tamrik::detail::force_rescale_path(tamrik::detail::RescalePath::best); }
    // Stands in for tamrik::rescale inside the fixture's tests, so that their calls carry the
    // thread count under test; SetUp has already forced the path.
    bool rescale(BmpImage& image, char mode, std::int32_t size) {
        tamrik::RescaleOptions options;
        options.threads = GetParam().threads;
        return tamrik::rescale(image, mode, size, options);
    }
};

// Any change to the order or grouping of a double operation shows against
// the rule worked pixel by pixel, on images of many shapes: the tall ones
// give each thread many rows, the wide ones span more than one band of
// columns, and the shrinks below a half gather their columns.
TEST_P(RescaleWays, MatchesThePixelByPixelRule) {
    // The fixed seed gives every path and thread count the same source images and makes a failure
    // repeatable.
    std::mt19937 random(3);
    // The percentages cover a shrink below a half, an unchanged size and two enlargements; 'W' 1
    // leaves a single column. A fixed side works both ways: 'W' 13 shrinks a width of 100 and
    // enlarges a width of 3.
    const std::pair<char, std::int32_t> modes[] = {{'P', 33}, {'P', 100}, {'P', 157}, {'P', 250},
                                                   {'W', 13}, {'H', 7},   {'F', 40},  {'W', 1}};
    const std::pair<int, int> sizes[] = {{1, 1},   {1, 9},     {9, 1},    {2, 2},    {3, 7},   {17, 5},
                                         {64, 33}, {100, 120}, {5, 1300}, {1500, 3}, {2101, 4}};
    for (auto [w, h] : sizes) {
        BmpImage source;
        source.set_size(w, h);
        for (int i = 0; i < w; ++i)
            for (int j = 0; j < h; ++j) {
                // One 32-bit draw fills all four channels, so alpha is random as well and its
                // handling is compared along with the colours.
                const auto v = random();
                source.at(i, j) = Pixel{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                        static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
            }
        for (auto [mode, size] : modes) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << " " << mode << size);
            // rescale works in place, so each mode gets a fresh copy and the source stays intact
            // for the reference.
            BmpImage image(source);
            ASSERT_TRUE(rescale(image, mode, size));
            // The reference is given the size that rescale arrived at, so this test checks pixels
            // only; NewSizeByMode covers the sizes.
            const BmpImage expected = tamrik_test::reference_rescale(source, image.width(), image.height());
            for (int i = 0; i < image.width(); ++i)
                for (int j = 0; j < image.height(); ++j)
                    ASSERT_EQ(image.get_pixel(i, j), expected.get_pixel(i, j)) << i << "," << j;
        }
    }
}

// Weights that sum to just below 1 drop a uniform colour by one, and blue,
// summed in another order, drifts at other pixels than red and green.
TEST_P(RescaleWays, UniformImageDriftsDownByOne) {
    // Black is left out: it has nothing to lose, and the checks at the end demand a drift for each
    // value of c.
    for (int c = 1; c <= 255; ++c) {
        SCOPED_TRACE(c);
        BmpImage image;
        image.set_size(7, 7);
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 7; ++j) image.at(i, j) = rgb(c, c, c);
        // Seven columns spread over 61 lie 6 / 60 = 0.1 of a source column apart, which a double
        // cannot hold exactly. Where the weights sum to just below 1, a colour of 200 comes to
        // 199.99... and is truncated to 199.
        ASSERT_TRUE(rescale(image, 'W', 61));
        bool drifted = false;
        bool blue_apart = false;
        for (int i = 0; i < image.width(); ++i)
            for (int j = 0; j < image.height(); ++j) {
                const Pixel p = image.get_pixel(i, j);
                // Red and green are summed in the same order, so they must agree even where both
                // drift.
                ASSERT_EQ(p.red, p.green);
                for (int v : {p.red, p.blue}) ASSERT_TRUE(v == c || v == c - 1) << v;
                drifted = drifted || p.red == c - 1 || p.blue == c - 1;
                blue_apart = blue_apart || p.blue != p.red;
            }
        // These two make the drift a requirement: code that rounded, or that summed blue in the
        // same order as red, would pass the range check above but fail here.
        EXPECT_TRUE(drifted);
        EXPECT_TRUE(blue_apart);
    }
}

std::string way_name(const testing::TestParamInfo<Way>& info) {
    // Indexed by the enumerator's value, so the order must follow RescalePath itself and not the
    // list in available_ways. gtest needs unique names of letters, digits and underscores, such as
    // avx2_4_threads.
    static const char* const names[] = {"best", "avx512", "avx2", "pairs", "scalar"};
    return std::string(names[static_cast<int>(info.param.path)]) + "_" + std::to_string(info.param.threads) +
           "_threads";
}

INSTANTIATE_TEST_SUITE_P(EveryPath, RescaleWays, testing::ValuesIn(available_ways()), way_name);

TEST(Rescale, HundredPercentKeepsColours) {
    BmpImage image;
    image.set_bit_depth(4);
    fill_pattern(image, 9, 6);
    // Zero counts as unset, so y comes back as the default 3780 while x keeps its 1234.
    image.set_pels_per_meter(1234, 0);
    BmpImage original(image);
    ASSERT_TRUE(tamrik::rescale(image, 'P', 100));
    ASSERT_EQ(image.width(), 9);
    ASSERT_EQ(image.height(), 6);
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 6; ++j) {
            Pixel expected = original.get_pixel(i, j);
            // At 100 percent each new pixel falls exactly on an old one, so colours survive, but
            // all except the last corner still lose their alpha.
            if (i != 8 || j != 5) expected.alpha = 0;
            EXPECT_EQ(image.get_pixel(i, j), expected) << i << ", " << j;
        }
    EXPECT_EQ(image.bit_depth(), 24);
    EXPECT_FALSE(image.has_color_table());
    EXPECT_EQ(image.x_pels_per_meter(), 1234);
    EXPECT_EQ(image.y_pels_per_meter(), 3780);
}

// 5 x 4 at 1 percent is 0.05 x 0.04, raised to 1 x 1. The single pixel is the first and the last
// corner at once, and the last corner's rule wins, alpha included.
TEST(Rescale, ToOnePixelTakesTheLastSourcePixelWhole) {
    BmpImage image;
    fill_pattern(image, 5, 4);
    const Pixel last = image.get_pixel(4, 3);
    ASSERT_TRUE(tamrik::rescale(image, 'P', 1));
    ASSERT_EQ(image.width(), 1);
    ASSERT_EQ(image.height(), 1);
    EXPECT_EQ(image.get_pixel(0, 0), last);
}

// One new column: every row but the last is blended down the source's last
// column, truncated; the last row is the corner.
TEST(Rescale, SingleColumn) {
    BmpImage image;
    image.set_size(1, 3);
    image.at(0, 0) = rgb(0, 10, 0, 3);
    image.at(0, 1) = rgb(100, 20, 1, 3);
    image.at(0, 2) = rgb(201, 30, 2, 3);
    ASSERT_TRUE(tamrik::rescale(image, 'H', 5));
    ASSERT_EQ(image.width(), 1);
    ASSERT_EQ(image.height(), 5);
    // The new rows lie (3 - 1) / (5 - 1) = 0.5 of a source row apart. Row 3 is midway between the
    // last two: red 150.5 becomes 150 and blue 1.5 becomes 1.
    const Pixel expected[5] = {rgb(0, 10, 0), rgb(50, 15, 0), rgb(100, 20, 1), rgb(150, 25, 1), rgb(201, 30, 2, 3)};
    for (int j = 0; j < 5; ++j) EXPECT_EQ(image.get_pixel(0, j), expected[j]) << j;
}

// Sizes beyond 32 bits or beyond memory: refused, with the image as it was
// apart from the default resolution in unset fields.
TEST(Rescale, RefusedSizeLeavesImageAsItWas) {
    struct Case {
        int width, height;
        char mode;
        int size;
    };
    // The last case asks for 2 x 2147483647 / 100, about 42.9 million pixels a side, or some
    // 1.8e15 in all.
    const Case cases[] = {
        {1000, 1, 'P', INT_MAX},  // new width about 2.1e10
        {1, 1000, 'W', 3000000},  // new height 3e9
        {1000, 1, 'H', 3000000},  // new width 3e9
        {2, 2, 'P', INT_MAX},     // fits 32 bits, not memory
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, c.mode) + " " + std::to_string(c.size));
        BmpImage image;
        image.set_bit_depth(8);
        image.set_color(3, rgb(1, 2, 3, 4));
        fill_pattern(image, c.width, c.height);
        BmpImage original(image);
        EXPECT_FALSE(tamrik::rescale(image, c.mode, c.size));
        // Checked on its own because a refused call still fills unset resolution fields.
        EXPECT_EQ(image.x_pels_per_meter(), 3780);
        EXPECT_TRUE(tamrik_test::same_image(image, original));
    }
}

// Handlers are plain functions without a context argument, so the text is gathered here; it
// accumulates until a test or SetUp clears it.
std::string received;
void keep_text(const char* text) { received += text; }

class Warnings : public ::testing::Test {
protected:
    void SetUp() override {
        received.clear();
        // The handler and the switch both outlive a test, so TearDown restores the one and turns
        // the other back on, whatever the test did.
        previous_ = tamrik::set_warning_handler(keep_text);
    }
    void TearDown() override {
        tamrik::set_warning_handler(previous_);
        tamrik::enable_warnings();
    }
    tamrik::WarningHandler previous_ = nullptr;
};

TEST_F(Warnings, SwitchIsOnUntilTurnedOff) {
    EXPECT_TRUE(tamrik::warnings_enabled());
    tamrik::disable_warnings();
    EXPECT_FALSE(tamrik::warnings_enabled());
    tamrik::enable_warnings();
    EXPECT_TRUE(tamrik::warnings_enabled());
}

TEST_F(Warnings, UnknownModeIsRefusedAndNamedAsPassed) {
    // The last mode is a byte outside ASCII, negative where char is signed; it must reach the
    // message unchanged.
    for (char mode : {'x', 'Q', '\xe9'}) {
        SCOPED_TRACE(static_cast<int>(mode));
        received.clear();
        BmpImage image;
        image.set_bit_depth(4);
        image.set_color(2, rgb(9, 9, 9, 9));
        fill_pattern(image, 3, 2);
        // Even a refused call replaces the unset x with 3780, while the y that was set stays at
        // 2000.
        image.set_pels_per_meter(0, 2000);
        BmpImage original(image);
        EXPECT_FALSE(tamrik::rescale(image, mode, 50));
        EXPECT_EQ(received, std::string("Quorbel Error: Unknown rescale mode ") + mode + " requested\n");
        EXPECT_EQ(image.width(), 3);
        EXPECT_EQ(image.height(), 2);
        EXPECT_EQ(image.bit_depth(), 4);
        EXPECT_EQ(image.get_color(2), rgb(9, 9, 9, 9));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 2; ++j) EXPECT_EQ(image.get_pixel(i, j), original.get_pixel(i, j));
        EXPECT_EQ(image.x_pels_per_meter(), 3780);
        EXPECT_EQ(image.y_pels_per_meter(), 2000);
    }
}

TEST_F(Warnings, NothingIsComposedWhileOff) {
    tamrik::disable_warnings();
    BmpImage image;
    // The switch silences only the text: the unknown mode is still refused, and a known one still
    // succeeds.
    EXPECT_FALSE(tamrik::rescale(image, 'x', 50));
    EXPECT_EQ(received, "");
    EXPECT_TRUE(tamrik::rescale(image, 'p', 50));
    EXPECT_EQ(received, "");
}

std::string received_whole;
// Appending by length keeps null bytes, where keep_text would stop at the first one.
void keep_whole_text(const char* text, std::size_t length) { received_whole.append(text, length); }

TEST_F(Warnings, TextHandlerGetsTheWholeTextOfANullMode) {
    received_whole.clear();
    // Null comes back although SetUp installed keep_text: a setter returns the previous handler
    // only when it was of the setter's own kind.
    EXPECT_EQ(tamrik::set_warning_text_handler(keep_whole_text), nullptr) << "the default was in place";
    BmpImage image;
    EXPECT_FALSE(tamrik::rescale(image, '\0', 50));
    EXPECT_FALSE(tamrik::rescale(image, 'x', 50));
    const char with_null[] = "Quorbel Error: Unknown rescale mode \0 requested\n";
    // The explicit length keeps the null byte inside the text and drops only the literal's
    // terminator.
    const std::string null_mode(with_null, sizeof with_null - 1);
    EXPECT_EQ(received_whole, null_mode + "Quorbel Error: Unknown rescale mode x requested\n");
    EXPECT_EQ(received, "") << "only the current handler is called";

    // Back to the plain handler: it sees the text up to the null byte.
    EXPECT_EQ(tamrik::set_warning_handler(keep_text), nullptr) << "a text handler was in place";
    EXPECT_FALSE(tamrik::rescale(image, '\0', 50));
    EXPECT_EQ(received, "Quorbel Error: Unknown rescale mode ");

    // The default writes every byte.
    EXPECT_EQ(tamrik::set_warning_text_handler(nullptr), nullptr);
    ::testing::internal::CaptureStderr();
    tamrik::rescale(image, '\0', 50);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), null_mode);
}

TEST_F(Warnings, DefaultHandlerWritesToStandardError) {
    // Returns the handler SetUp installed, and passing null brings the default back, so the text
    // goes to standard error and received stays empty.
    EXPECT_EQ(tamrik::set_warning_handler(nullptr), &keep_text);
    BmpImage image;
    ::testing::internal::CaptureStderr();
    tamrik::rescale(image, 'z', 50);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Quorbel Error: Unknown rescale mode z requested\n");
    EXPECT_EQ(received, "");
}

}  // namespace
