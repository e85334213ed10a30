// Writing and reading with several threads: every thread count gives the
// bytes (the image) of the caller's thread alone, through every form, also
// from files cut short, and a sink hears the bytes on the caller's thread,
// in order, up to the call that stops it. The tsan preset runs these suites
// under ThreadSanitizer.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "format/row_tile.h"
#include "strict_options.h"
#include "support/tile_pipeline.h"
#include "tamrik/bmp.h"
#include "test_files.h"

using tamrik::BmpImage;
using tamrik::Pixel;
using tamrik::Status;
using tamrik::WriteOptions;
using tamrik::detail::TilePipeline;
using namespace tamrik_test;

namespace {

template <class Options = WriteOptions>
Options with_threads(int threads) {
    Options options;
    options.threads = threads;
    return options;
}

// Smooth shades with noise, as photographs have, over the standard colour
// table of the depth or (custom_table) a random one.
BmpImage picture(int width, int height, int depth, bool custom_table) {
    std::mt19937 random(static_cast<unsigned>(width * 31 + height * 7 + depth));
    BmpImage image;
    image.set_size(width, height);
    image.set_bit_depth(depth);
    for (int n = 0; custom_table && n < image.color_count(); ++n) {
        image.set_color(n, Pixel{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                                 static_cast<std::uint8_t>(random()), 0});
    }
    for (int i = 0; i < width; ++i) {
        for (int j = 0; j < height; ++j) {
            const int noise = static_cast<int>(random() % 24);
            image.at(i, j) = Pixel{static_cast<std::uint8_t>(i * 255 / width + noise),
                                   static_cast<std::uint8_t>(j * 255 / height + noise),
                                   static_cast<std::uint8_t>((i + j) * 3 + noise), static_cast<std::uint8_t>(i ^ j)};
        }
    }
    return image;
}

// Collects what a sink receives and on which thread; stops (returns false)
// at call stop_at.
struct Collector {
    Bytes bytes;
    std::size_t calls = 0;
    std::size_t stop_at = static_cast<std::size_t>(-1);
    std::thread::id caller = std::this_thread::get_id();
    bool other_thread = false;

    static bool sink(void* context, const std::uint8_t* data, std::size_t size) {
        auto& self = *static_cast<Collector*>(context);
        if (std::this_thread::get_id() != self.caller) self.other_thread = true;
        if (self.calls++ == self.stop_at) return false;
        self.bytes.insert(self.bytes.end(), data, data + size);
        return true;
    }
};

struct Shape {
    int width, height, depth;
    bool custom_table;
};

std::string name_of(const Shape& s) {
    return std::to_string(s.width) + "x" + std::to_string(s.height) + "_" + std::to_string(s.depth) +
           (s.custom_table ? "_custom" : "");
}
void PrintTo(const Shape& s, std::ostream* out) { *out << name_of(s); }

// Tiny (one tile, one thread), below the size that takes threads, large
// enough for several threads at every depth (at 1 bit only the 4103-wide),
// and rows so wide that many threads' buffers hold only a few each.
const Shape shapes[] = {
    {1, 1, 1, false},       {37, 5, 4, false},       {613, 1201, 1, false},  {613, 1201, 4, false},
    {613, 1201, 8, false},  {613, 1201, 8, true},    {613, 1201, 16, false}, {613, 1201, 24, false},
    {613, 1201, 32, false}, {4103, 1030, 1, false},  {1501, 1030, 4, true},  {2900, 333, 8, false},
    {2900, 333, 24, false}, {40000, 120, 24, false},
};

class ThreadedWrite : public testing::TestWithParam<Shape> {};

TEST_P(ThreadedWrite, EveryThreadCountGivesTheSameBytes) {
    const Shape shape = GetParam();
    const BmpImage image = picture(shape.width, shape.height, shape.depth, shape.custom_table);
    Bytes expected;
    ASSERT_EQ(tamrik::write_bmp(image, expected), Status::ok);
    TempDir dir;
    ASSERT_TRUE(image.write_file(dir.file("one.bmp").c_str()));
    ASSERT_EQ(read_bytes(dir.file("one.bmp")), expected);

    for (const int threads : {2, 3, 8, 64, 0, -1}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        Bytes out;
        ASSERT_EQ(tamrik::write_bmp(image, out, with_threads(threads)), Status::ok);
        EXPECT_EQ(out, expected);
    }
    Collector collector;
    ASSERT_EQ(tamrik::write_bmp(image, Collector::sink, &collector, with_threads(5)), Status::ok);
    EXPECT_EQ(collector.bytes, expected);
    EXPECT_FALSE(collector.other_thread);
    ASSERT_EQ(tamrik::write_bmp(image, dir.file("many.bmp").c_str(), with_threads(4)), Status::ok);
    EXPECT_EQ(read_bytes(dir.file("many.bmp")), expected);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ThreadedWrite, testing::ValuesIn(shapes),
                         [](const auto& info) { return name_of(info.param); });

// Size, depth, colour table and every pixel with its alpha.
testing::AssertionResult same_image(const BmpImage& a, const BmpImage& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.bit_depth() != b.bit_depth()) {
        return testing::AssertionFailure() << "shape differs";
    }
    for (int n = 0; a.has_color_table() && n < a.color_count(); ++n) {
        const Pixel x = a.get_color(n), y = b.get_color(n);
        if (x.red != y.red || x.green != y.green || x.blue != y.blue || x.alpha != y.alpha) {
            return testing::AssertionFailure() << "colour " << n << " differs";
        }
    }
    for (int i = 0; i < a.width(); ++i) {
        for (int j = 0; j < a.height(); ++j) {
            const Pixel x = a.at(i, j), y = b.at(i, j);
            if (x.red != y.red || x.green != y.green || x.blue != y.blue || x.alpha != y.alpha) {
                return testing::AssertionFailure() << "pixel " << i << ", " << j << " differs";
            }
        }
    }
    return testing::AssertionSuccess();
}

class ThreadedRead : public testing::TestWithParam<Shape> {};

// From memory, a path and a stream, whole and cut short in the first row,
// inside a tile, and in the last row.
TEST_P(ThreadedRead, EveryThreadCountGivesTheSameImage) {
    const Shape shape = GetParam();
    Bytes file;
    ASSERT_EQ(tamrik::write_bmp(picture(shape.width, shape.height, shape.depth, shape.custom_table), file), Status::ok);
    const std::size_t pixel_bytes = file.size() - le32(file, 10);
    const std::size_t row = pixel_bytes / static_cast<std::size_t>(shape.height);
    // Also ends just after the second tile of two and of five threads, so
    // that a tile begins with a row of no words (tiles are aligned on the
    // image's top row: the first in the file may be short). Without a second
    // tile the difference wraps around and is passed over.
    const auto second_tile_end = [&](int threads) {
        const tamrik::detail::TilePlan plan =
            tamrik::detail::plan_tiles(threads, row + tamrik::detail::row_slack, shape.height, pixel_bytes);
        if (plan.threads < 2) return pixel_bytes;
        const std::size_t first = shape.height % plan.rows == 0 ? plan.rows : shape.height % plan.rows;
        return pixel_bytes - (first + static_cast<std::size_t>(plan.rows)) * row;
    };
    for (const std::size_t cut : {std::size_t{0}, pixel_bytes - 7, pixel_bytes / 3 + 5, std::size_t{3},
                                  second_tile_end(2), second_tile_end(5)}) {
        if (cut >= pixel_bytes) continue;  // a tiny image has no row to cut into
        SCOPED_TRACE("cut " + std::to_string(cut));
        const std::size_t size = file.size() - cut;
        BmpImage expected;
        const Status status = tamrik::read_bmp(expected, file.data(), size, strict_options());
        ASSERT_EQ(status, cut == 0 ? Status::ok : Status::truncated);
        for (const int threads : {2, 5, 64, 0}) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            BmpImage image;
            EXPECT_EQ(tamrik::read_bmp(image, file.data(), size, strict_options(threads)), status);
            EXPECT_TRUE(same_image(image, expected));
        }
    }
    TempDir dir;
    write_bytes(dir.file("in.bmp"), file);
    BmpImage expected;
    ASSERT_TRUE(expected.read_file(dir.file("in.bmp").c_str()));
    BmpImage image;
    ASSERT_EQ(tamrik::read_bmp(image, dir.file("in.bmp").c_str(), strict_options(3)), Status::ok);
    EXPECT_TRUE(same_image(image, expected));
    std::FILE* stream = std::fopen(dir.file("in.bmp").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    BmpImage streamed;
    EXPECT_EQ(tamrik::read_bmp(streamed, stream, strict_options(4)), Status::ok);
    std::fclose(stream);
    EXPECT_TRUE(same_image(streamed, expected));
}

// The full decoder: the file as written, its rows stored top-down, and at
// 32 bits with the alpha mask of bit fields; whole and cut short.
TEST_P(ThreadedRead, FullDecoderGivesTheSameImageOnEveryThreadCount) {
    const Shape shape = GetParam();
    const BmpImage source = picture(shape.width, shape.height, shape.depth, shape.custom_table);
    std::vector<std::pair<std::string, Bytes>> files(1);
    files[0].first = "bottom-up";
    ASSERT_EQ(tamrik::write_bmp(source, files[0].second), Status::ok);
    {
        const Bytes& bottom_up = files[0].second;
        const std::size_t off = le32(bottom_up, 10);
        const std::size_t row = (bottom_up.size() - off) / static_cast<std::size_t>(shape.height);
        Bytes top_down(bottom_up.begin(), bottom_up.begin() + static_cast<std::ptrdiff_t>(off));
        for (int f = shape.height - 1; f >= 0; --f) {
            const auto from = bottom_up.begin() + static_cast<std::ptrdiff_t>(off + static_cast<std::size_t>(f) * row);
            top_down.insert(top_down.end(), from, from + static_cast<std::ptrdiff_t>(row));
        }
        const std::uint32_t negative = static_cast<std::uint32_t>(-shape.height);
        for (int k = 0; k < 4; ++k) top_down[22 + k] = static_cast<std::uint8_t>(negative >> (8 * k));
        files.emplace_back("top-down", top_down);
    }
    if (shape.depth == 32) {
        WriteOptions alpha;
        alpha.keep_alpha = true;
        files.emplace_back("bit fields", Bytes{});
        ASSERT_EQ(tamrik::write_bmp(source, files.back().second, alpha), Status::ok);
    }
    for (const auto& [name, file] : files) {
        const std::size_t pixel_bytes = file.size() - le32(file, 10);
        for (const std::size_t cut : {std::size_t{0}, pixel_bytes - 7, pixel_bytes / 3 + 5}) {
            if (cut >= pixel_bytes) continue;
            SCOPED_TRACE(name + ", cut " + std::to_string(cut));
            tamrik::ReadOptions options;
            options.formats = tamrik::Formats::all;
            options.allow_truncated = true;
            BmpImage expected;
            const Status status = tamrik::read_bmp(expected, file.data(), file.size() - cut, options);
            ASSERT_EQ(status, cut == 0 ? Status::ok : Status::truncated);
            for (const int threads : {2, 5, 0}) {
                SCOPED_TRACE("threads " + std::to_string(threads));
                options.threads = threads;
                BmpImage image;
                EXPECT_EQ(tamrik::read_bmp(image, file.data(), file.size() - cut, options), status);
                EXPECT_TRUE(same_image(image, expected));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ThreadedRead, testing::ValuesIn(shapes),
                         [](const auto& info) { return name_of(info.param); });

// A stopping sink hears no call after the one that stopped it, and the bytes
// before it are the file's, whichever call that is.
TEST(ThreadedWriteStop, SinkStopsTheWriteAtAnyCall) {
    const BmpImage image = picture(1500, 1200, 24, false);
    Bytes expected;
    ASSERT_EQ(tamrik::write_bmp(image, expected), Status::ok);
    Collector whole;
    ASSERT_EQ(tamrik::write_bmp(image, Collector::sink, &whole, with_threads(6)), Status::ok);
    ASSERT_GE(whole.calls, 5u);
    for (const std::size_t stop_at :
         {std::size_t{0}, std::size_t{1}, std::size_t{2}, whole.calls / 2, whole.calls - 1}) {
        SCOPED_TRACE("stop at call " + std::to_string(stop_at));
        Collector collector;
        collector.stop_at = stop_at;
        EXPECT_EQ(tamrik::write_bmp(image, Collector::sink, &collector, with_threads(6)), Status::write_failed);
        EXPECT_EQ(collector.calls, stop_at + 1);
        ASSERT_LE(collector.bytes.size(), expected.size());
        EXPECT_TRUE(std::equal(collector.bytes.begin(), collector.bytes.end(), expected.begin()));
    }
}

// Tiles that record who made them and in which order they arrive.
class CountingWork {
public:
    CountingWork(std::size_t slots, std::int32_t stop_at) : slots_(slots, -1), stop_at_(stop_at) {}

    void make_tiles(TilePipeline& pipeline) {
        std::int32_t tile = 0;
        std::size_t slot = 0;
        while (pipeline.next(tile, slot)) {
            // A slot is never given out while its last tile waits.
            if (slots_[slot] != -1) broken_ = true;
            slots_[slot] = tile;
            made_.fetch_add(1);
            pipeline.made(tile, slot);
        }
    }

    bool hand_over(std::int32_t tile, std::size_t slot) {
        if (std::this_thread::get_id() != caller_ || slots_[slot] != tile) broken_ = true;
        slots_[slot] = -1;
        order_.push_back(tile);
        return tile != stop_at_;
    }

    std::vector<std::int32_t> slots_;
    std::vector<std::int32_t> order_;
    std::atomic<std::int32_t> made_{0};
    std::atomic<bool> broken_{false};

private:
    const std::thread::id caller_ = std::this_thread::get_id();
    const std::int32_t stop_at_;
};

TEST(ThreadedWritePipeline, HandsTilesOverInOrderOnTheCallersThread) {
    struct Case {
        std::int32_t tiles;
        std::size_t slots;
        int threads;
    };
    for (const Case c : {Case{1, 1, 1}, Case{50, 1, 4}, Case{50, 2, 8}, Case{300, 7, 3}, Case{3, 16, 8}}) {
        SCOPED_TRACE(std::to_string(c.tiles) + " tiles, " + std::to_string(c.slots) + " slots, " +
                     std::to_string(c.threads) + " threads");
        CountingWork work(c.slots, -1);
        EXPECT_EQ(TilePipeline::run(tamrik::detail::tile_work<false>(work), c.tiles, c.slots, c.threads),
                  TilePipeline::Outcome::done);
        std::vector<std::int32_t> expected(static_cast<std::size_t>(c.tiles));
        for (std::int32_t n = 0; n < c.tiles; ++n) expected[static_cast<std::size_t>(n)] = n;
        EXPECT_EQ(work.order_, expected);
        EXPECT_EQ(work.made_.load(), c.tiles);
        EXPECT_FALSE(work.broken_.load());
    }
}

TEST(ThreadedWritePipeline, StopsAfterAHandOverGivesFalse) {
    for (const std::int32_t stop_at : {0, 5, 99}) {
        CountingWork work(4, stop_at);
        EXPECT_EQ(TilePipeline::run(tamrik::detail::tile_work<false>(work), 100, 4, 6), TilePipeline::Outcome::stopped);
        ASSERT_EQ(work.order_.size(), static_cast<std::size_t>(stop_at) + 1);
        EXPECT_EQ(work.order_.back(), stop_at);
        // No more tiles are made than the slots could hold past the stop.
        EXPECT_LE(work.made_.load(), stop_at + 1 + 4);
        EXPECT_FALSE(work.broken_.load());
    }
}

}  // namespace
