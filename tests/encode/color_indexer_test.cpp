// ColorIndexer against closest_color_index on standard and hostile colour
// tables, on every index path this machine has.

#include "encode/indexing/color_indexer.h"

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "index_paths.h"
#include "tamrik/bmp_image.h"

using tamrik::BmpImage;
using tamrik::Pixel;
using tamrik::detail::ColorIndexer;

namespace {

// Colours that probe every cell at its eight corners, where the nearest
// entry changes, plus a coarse grid through the whole space.
std::vector<Pixel> probe_colours() {
    std::vector<Pixel> colours;
    for (int r = 0; r < 256; r += 8)
        for (int g = 0; g < 256; g += 8)
            for (int b = 0; b < 256; b += 8)
                for (int corner = 0; corner < 8; ++corner) {
                    colours.push_back(Pixel{static_cast<std::uint8_t>(b + (corner & 1 ? 7 : 0)),
                                            static_cast<std::uint8_t>(g + (corner & 2 ? 7 : 0)),
                                            static_cast<std::uint8_t>(r + (corner & 4 ? 7 : 0)), 0});
                }
    for (int r = 1; r < 256; r += 11)
        for (int g = 2; g < 256; g += 11)
            for (int b = 3; b < 256; b += 11)
                colours.push_back(Pixel{static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                                        static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(r ^ g)});
    return colours;
}

void expect_same_as_linear_search(const BmpImage& image, const char* what, tamrik::detail::IndexPath path,
                                  const std::vector<Pixel>& colours, const std::vector<std::uint8_t>& expected) {
    for (const std::uint64_t pixel_count : {std::uint64_t{1}, std::uint64_t{1} << 40}) {
        ColorIndexer indexer(image, pixel_count);
        std::size_t mismatches = 0, dispatched_mismatches = 0;
        indexer.dispatch([&](auto index) {
            for (std::size_t k = 0; k < colours.size(); ++k) {
                if (indexer.index(colours[k]) != expected[k]) ++mismatches;
                if (index(colours[k]) != expected[k]) ++dispatched_mismatches;
            }
        });
        // In runs of every length up to 40 from every start, so that every
        // pixel is indexed in each lane of a step and in the tail.
        std::size_t run_mismatches = 0;
        std::vector<std::uint8_t> run(colours.size());
        for (std::size_t start = 0, length = 1; start < colours.size(); start += length, length = length % 40 + 1) {
            const std::size_t n = std::min(length, colours.size() - start);
            indexer.index_run(colours.data() + start, n, run.data() + start);
        }
        for (std::size_t k = 0; k < colours.size(); ++k) run_mismatches += run[k] != expected[k];
        const char* path_name = index_path_name(path);
        EXPECT_EQ(mismatches, 0u) << what << ", " << pixel_count << " pixels, " << path_name;
        EXPECT_EQ(dispatched_mismatches, 0u) << what << ", " << pixel_count << " pixels, " << path_name;
        EXPECT_EQ(run_mismatches, 0u) << what << ", " << pixel_count << " pixels, " << path_name;
    }
}

// Both ways of indexing, on every index path: a small image searches the
// table, a large one goes through the cells.
void expect_same_as_linear_search(const BmpImage& image, const char* what) {
    static const std::vector<Pixel> colours = probe_colours();
    std::vector<std::uint8_t> expected(colours.size());
    for (std::size_t k = 0; k < colours.size(); ++k) expected[k] = image.closest_color_index(colours[k]);
    for_each_index_path(
        [&](tamrik::detail::IndexPath path) { expect_same_as_linear_search(image, what, path, colours, expected); });
}

// The vector paths the build was made for can be forced (AVX2 where the
// processor has it), so that the tests here run them.
TEST(ColorIndexer, TheBuildsVectorPathsCanBeForced) {
    using tamrik::detail::IndexPath;
#if defined(__SSE2__)
    EXPECT_TRUE(tamrik::detail::force_index_path(IndexPath::sse2));
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(_WIN32)
    EXPECT_EQ(tamrik::detail::force_index_path(IndexPath::avx2), __builtin_cpu_supports("avx2") != 0);
#endif
    EXPECT_TRUE(tamrik::detail::force_index_path(IndexPath::portable));
    tamrik::detail::force_index_path(IndexPath::best);
}

TEST(ColorIndexer, MatchesClosestColourOnTheStandardTables) {
    for (int depth : {1, 4, 8, 24}) {
        BmpImage image;
        image.set_bit_depth(depth);
        expect_same_as_linear_search(image, "standard table");
    }
}

// Random tables, tables full of ties and repeats, and one whose entries
// crowd together so that every cell lists many of them (and the room for
// long lists runs out).
TEST(ColorIndexer, MatchesClosestColourOnHostileTables) {
    std::mt19937 random(11);
    auto byte = [&](int lo, int hi) {
        return static_cast<std::uint8_t>(std::uniform_int_distribution<int>(lo, hi)(random));
    };
    auto level = [&] { return static_cast<std::uint8_t>(byte(0, 2) * 127); };
    struct Case {
        const char* name;
        int depth;
        std::function<Pixel(int)> entry;
    };
    const Case cases[] = {
        {"random 8-bit", 8,
         [&](int) {
             return Pixel{byte(0, 255), byte(0, 255), byte(0, 255), byte(0, 255)};
         }},
        {"random 4-bit", 4,
         [&](int) {
             return Pixel{byte(0, 255), byte(0, 255), byte(0, 255), 0};
         }},
        {"random 1-bit", 1,
         [&](int) {
             return Pixel{byte(0, 255), byte(0, 255), byte(0, 255), 0};
         }},
        {"coarse levels with repeats", 8,
         [&](int) {
             return Pixel{level(), level(), level(), 0};
         }},
        {"one colour", 8,
         [&](int) {
             return Pixel{9, 9, 9, 0};
         }},
        // Blue 7 is as near to one entry as to the other.
        {"two entries that tie", 1,
         [&](int n) {
             return Pixel{static_cast<std::uint8_t>(n ? 8 : 6), 100, 3, 0};
         }},
        {"two entries that tie, the greater first", 1,
         [&](int n) {
             return Pixel{static_cast<std::uint8_t>(n ? 6 : 8), 100, 3, 0};
         }},
        {"two colours, the second from entry 5", 4,
         [&](int n) {
             return n < 5 ? Pixel{30, 200, 90, 0} : Pixel{220, 10, 140, 0};
         }},
        {"three colours", 4,
         [&](int n) {
             return Pixel{static_cast<std::uint8_t>(n % 3 * 100), 0, 0, 0};
         }},
        {"crowded far corner", 8,
         [&](int) {
             return Pixel{byte(250, 255), byte(250, 255), byte(250, 255), 0};
         }},
        {"equidistant pairs", 8,
         [&](int n) {
             const auto v = static_cast<std::uint8_t>(n / 2 * 2);
             return n % 2 ? Pixel{v, 0, 0, 0} : Pixel{0, v, 0, 0};
         }},
    };
    for (const Case& c : cases) {
        BmpImage image;
        image.set_bit_depth(c.depth);
        for (int n = 0; n < image.color_count(); ++n) image.set_color(n, c.entry(n));
        expect_same_as_linear_search(image, c.name);
    }
}

}  // namespace
