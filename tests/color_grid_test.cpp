#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "color_grid_builder.h"
#include "image/color_indexer.h"
#include "image/standard_color_grids.h"
#include "image/standard_palettes.h"
#include "tamrik/bmp_image.h"

using tamrik::BmpImage;
using tamrik::ColorIndexer;
using tamrik::Pixel;

namespace {

TEST(ColorGrid, TheCommittedGridsAreWhatTheGeneratorBuilds) {
    for (int depth : {4, 8}) {
        tamrik_tools::BuiltGrid built;
        ASSERT_TRUE(tamrik_tools::build_color_grid(tamrik::standard_palette(depth), 1 << depth, built));
        const tamrik::ColorGrid committed = tamrik::standard_color_grid(depth);
        ASSERT_NE(committed.cells, nullptr);
        EXPECT_EQ(committed.mixed, built.mixed) << depth << " bits";
        EXPECT_EQ(std::memcmp(committed.cells, built.cells.data(), tamrik::color_grid_cells), 0) << depth << " bits";
    }
    for (int depth : {1, 16, 24, 32}) EXPECT_EQ(tamrik::standard_color_grid(depth).cells, nullptr) << depth;
}

// Mismatches over every colour with red from r0 to r1 - 1, for an indexer
// with cells (a large image) and one without (a small one): through index()
// for odd red levels and through dispatch for even ones, and through
// index_run in runs of 256 blue levels for all, against the linear search.
std::size_t mismatches_in(const BmpImage& image, int r0, int r1) {
    std::size_t mismatches = 0;
    ColorIndexer small(image, 1), large(image, std::uint64_t{1} << 40);
    std::vector<std::uint8_t> expected(256 * 256);
    for (int r = r0; r < r1; ++r) {
        auto colour = [r](int g, int b) {
            return Pixel{static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r),
                         static_cast<std::uint8_t>(g ^ b)};
        };
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b)
                expected[static_cast<std::size_t>(g * 256 + b)] = image.closest_color_index(colour(g, b));
        for (ColorIndexer* indexer : {&small, &large}) {
            auto check = [&](auto index) {
                for (int g = 0; g < 256; ++g)
                    for (int b = 0; b < 256; ++b)
                        mismatches += index(colour(g, b)) != expected[static_cast<std::size_t>(g * 256 + b)];
            };
            if (r % 2) {
                check([indexer](Pixel p) { return indexer->index(p); });
            } else {
                indexer->dispatch(check);
            }
            std::vector<Pixel> run(256);
            std::uint8_t indices[256];
            for (int g = 0; g < 256; ++g) {
                for (int b = 0; b < 256; ++b) run[static_cast<std::size_t>(b)] = colour(g, b);
                indexer->index_run(run.data(), run.size(), indices);
                for (int b = 0; b < 256; ++b)
                    mismatches += indices[b] != expected[static_cast<std::size_t>(g * 256 + b)];
            }
        }
    }
    return mismatches;
}

// Spread over threads: 2^24 linear searches of 256 entries take a while.
TEST(ColorGrid, StandardTablesGiveTheNearestEntryForEveryColour) {
    for (int depth : {4, 8}) {
        BmpImage image;
        image.set_bit_depth(depth);
        // A different alpha keeps the table standard.
        image.set_color(3, Pixel{0, 128, 128, 77});
        constexpr int parts = 8;
        std::size_t mismatches[parts] = {};
        std::vector<std::thread> threads;
        for (int t = 0; t < parts; ++t) {
            threads.emplace_back(
                [&, t] { mismatches[t] = mismatches_in(image, t * 256 / parts, (t + 1) * 256 / parts); });
        }
        for (std::thread& thread : threads) thread.join();
        for (int t = 0; t < parts; ++t) EXPECT_EQ(mismatches[t], 0u) << depth << " bits, part " << t;
    }
}

}  // namespace
