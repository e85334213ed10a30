// The standard colour grids: the committed ones are what the generator
// builds, and they give the nearest entry for every colour on every path.

#include <algorithm>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "color_grid_builder.h"
#include "encode/indexing/color_indexer.h"
#include "encode/indexing/standard_color_grids.h"
#include "image/standard_palettes.h"
#include "index_paths.h"
#include "tamrik/bmp_image.h"

using tamrik::BmpImage;
using tamrik::Pixel;
using tamrik::detail::ColorIndexer;

namespace {

TEST(ColorGrid, TheCommittedGridsAreWhatTheGeneratorBuilds) {
    for (int depth : {4, 8}) {
        tamrik_tools::BuiltGrid built;
        ASSERT_TRUE(tamrik_tools::build_color_grid(tamrik::detail::standard_palette(depth), 1 << depth, built));
        const tamrik::detail::ColorGrid committed = tamrik::detail::standard_color_grid(depth);
        ASSERT_NE(committed.cells, nullptr);
        EXPECT_TRUE(std::equal(built.cells.begin(), built.cells.end(), committed.cells)) << depth << " bits";
        EXPECT_EQ(committed.cells[tamrik::detail::color_grid_cells], 0) << depth << " bits";
        EXPECT_EQ(committed.pairs, built.pairs) << depth << " bits";
        ASSERT_EQ(committed.list_count, built.lists.size()) << depth << " bits";
        for (std::size_t k = 0; k < built.lists.size(); ++k)
            EXPECT_EQ(std::memcmp(committed.lists[k], built.lists[k].data(), 4), 0) << depth << " bits, list " << k;
    }
    for (int depth : {1, 16, 24, 32}) EXPECT_EQ(tamrik::detail::standard_color_grid(depth).cells, nullptr) << depth;
}

// Mismatches over every colour with red from r0 to r1 - 1, for each
// indexer: through index() for odd red levels and through dispatch for even
// ones, and through index_run in runs of 256 blue levels for all, against
// the linear search.
std::size_t mismatches_in(const BmpImage& image, const std::vector<std::unique_ptr<ColorIndexer>>& indexers, int r0,
                          int r1) {
    std::size_t mismatches = 0;
    std::vector<std::uint8_t> expected(256 * 256);
    for (int r = r0; r < r1; ++r) {
        auto colour = [r](int g, int b) {
            return Pixel{static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r),
                         static_cast<std::uint8_t>(g ^ b)};
        };
        for (int g = 0; g < 256; ++g)
            for (int b = 0; b < 256; ++b)
                expected[static_cast<std::size_t>(g * 256 + b)] = image.closest_color_index(colour(g, b));
        for (const auto& indexer : indexers) {
            auto check = [&](auto index) {
                for (int g = 0; g < 256; ++g)
                    for (int b = 0; b < 256; ++b)
                        mismatches += index(colour(g, b)) != expected[static_cast<std::size_t>(g * 256 + b)];
            };
            if (r % 2) {
                check([&indexer](Pixel p) { return indexer->index(p); });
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
// Each thread has an indexer for a small image and one for a large image
// on every index path.
TEST(ColorGrid, StandardTablesGiveTheNearestEntryForEveryColour) {
    for (int depth : {1, 4, 8}) {
        BmpImage image;
        image.set_bit_depth(depth);
        // A different alpha keeps the table standard.
        Pixel entry = image.get_color(1);
        entry.alpha = 77;
        image.set_color(1, entry);
        constexpr int parts = 8;
        std::vector<std::unique_ptr<ColorIndexer>> indexers[parts];
        int paths = 0;
        for_each_index_path([&](tamrik::detail::IndexPath) {
            ++paths;
            for (auto& part : indexers) {
                for (const std::uint64_t pixel_count : {std::uint64_t{1}, std::uint64_t{1} << 40})
                    part.push_back(std::make_unique<ColorIndexer>(image, pixel_count));
            }
        });
        std::size_t mismatches[parts] = {};
        std::vector<std::thread> threads;
        for (int t = 0; t < parts; ++t) {
            threads.emplace_back(
                [&, t] { mismatches[t] = mismatches_in(image, indexers[t], t * 256 / parts, (t + 1) * 256 / parts); });
        }
        for (std::thread& thread : threads) thread.join();
        for (int t = 0; t < parts; ++t)
            EXPECT_EQ(mismatches[t], 0u) << depth << " bits, " << paths << " paths, part " << t;
    }
}

}  // namespace
