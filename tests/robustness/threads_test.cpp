// Eight threads at once, each on its own files and images: VEC2BMP
// conversions through the loaded module, and writing and reading images of
// every depth, give the same bytes as one thread does. Meanwhile another
// thread changes the process-wide settings (the warnings switch and
// handler, the reader's pixel limit) that the readers and rescale calls of
// the eight read; and the eight replace one file atomically at once. Built
// with -fsanitize=thread (the tsan preset) this is the data-race check.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "module_host.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"
#include "tamrik/rescale.h"
#include "tamrik/vec2bmp.h"
#include "tamrik/warnings.h"
#include "test_files.h"

using tamrik::BmpImage;
using tamrik::Pixel;
using namespace tamrik_test;

namespace {

constexpr int thread_count = 8;
constexpr int rounds = 25;

// Runs work(t) on thread_count threads at once; each returns how many of
// its rounds went wrong.
std::vector<int> on_threads(const std::function<int(int)>& work) {
    std::vector<int> wrong(thread_count, 0);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            // Start together, so that the calls really overlap.
            ready.fetch_add(1);
            while (ready.load() < thread_count) std::this_thread::yield();
            wrong[static_cast<std::size_t>(t)] = work(t);
        });
    }
    for (std::thread& thread : threads) thread.join();
    return wrong;
}

std::atomic<int> warnings_seen{0};
void count_warning(const char*) { warnings_seen.fetch_add(1); }

// Works the process-wide settings until told to stop: the warnings switch,
// the warning handler, an unknown rescale mode that reads both, and the
// pixel limit, stored with the value it already has so reads keep their
// outcome.
class SettingsChurn {
public:
    SettingsChurn() : thread_([this] { run(); }) {}
    ~SettingsChurn() {
        stop_.store(true);
        thread_.join();
        tamrik::enable_warnings();
        tamrik::set_warning_handler(nullptr);
    }
    bool image_kept() const { return image_kept_.load(); }

private:
    void run() {
        BmpImage image;
        image.set_size(3, 3);
        for (int k = 0; !stop_.load(); ++k) {
            k % 2 ? tamrik::enable_warnings() : tamrik::disable_warnings();
            tamrik::set_warning_handler(count_warning);
            tamrik::set_read_pixel_limit(tamrik::default_read_pixel_limit);
            if (tamrik::rescale(image, '?', 50) || image.width() != 3) image_kept_.store(false);
        }
    }
    std::atomic<bool> stop_{false};
    std::atomic<bool> image_kept_{true};
    std::thread thread_;
};

class Threads : public ModuleSuite {
protected:
    TempDir dir;
};

TEST_F(Threads, ConversionsMatchOneThread) {
    std::vector<Bytes> expected;
    for (int t = 0; t < thread_count; ++t) {
        Bytes points = {0, 0, 0, 0};
        for (int k = 0; k < 40 + 30 * t; ++k) {
            points.push_back(static_cast<std::uint8_t>(k * (t + 3)));
            points.push_back(static_cast<std::uint8_t>(k * 7 + t * 19));
        }
        const std::string name = "in" + std::to_string(t) + ".pts";
        write_bytes(dir.file(name), points);
        ASSERT_EQ(convert(u16(dir.file(name)).c_str(), u16(dir.file("one.bmp")).c_str()), 999);
        expected.push_back(read_bytes(dir.file("one.bmp")));
        ASSERT_EQ(expected.back().size(), 8222u);
    }
    for (int t = 1; t < thread_count; ++t) ASSERT_NE(expected[static_cast<std::size_t>(t)], expected[0]);

    SettingsChurn churn;
    const std::vector<int> wrong = on_threads([&](int t) {
        const std::u16string in = u16(dir.file("in" + std::to_string(t) + ".pts"));
        const std::string out = dir.file("out" + std::to_string(t) + ".bmp");
        int failures = 0;
        for (int r = 0; r < rounds; ++r) {
            if (convert(in.c_str(), u16(out).c_str()) != 999) ++failures;
            if (read_bytes(out) != expected[static_cast<std::size_t>(t)]) ++failures;
        }
        return failures;
    });
    EXPECT_EQ(wrong, std::vector<int>(thread_count, 0));
    EXPECT_TRUE(churn.image_kept());
}

// Thread t's image: its own size, depth and colours.
void make_image(BmpImage& image, int t) {
    const int depths[] = {1, 4, 8, 16, 24, 32};
    image.set_size(13 + 5 * t, 7 + 3 * t);
    image.set_bit_depth(depths[t % 6]);
    image.set_pels_per_meter(1000 + t, 2000 + t);
    for (int i = 0; i < image.width(); ++i)
        for (int j = 0; j < image.height(); ++j)
            image.at(i, j) = Pixel{static_cast<std::uint8_t>(i * 17 + t), static_cast<std::uint8_t>(j * 29),
                                   static_cast<std::uint8_t>(i * j + 7 * t), static_cast<std::uint8_t>(i + j)};
}

TEST_F(Threads, WritesAndReadsMatchOneThread) {
    // One thread's bytes: the image written, and written again after a read.
    std::vector<Bytes> written, rewritten;
    for (int t = 0; t < thread_count; ++t) {
        BmpImage image;
        make_image(image, t);
        ASSERT_TRUE(image.write_file(dir.file("one.bmp").c_str()));
        written.push_back(read_bytes(dir.file("one.bmp")));
        BmpImage loaded;
        ASSERT_TRUE(loaded.read_file(dir.file("one.bmp").c_str()));
        ASSERT_TRUE(loaded.write_file(dir.file("one.bmp").c_str()));
        rewritten.push_back(read_bytes(dir.file("one.bmp")));
    }

    SettingsChurn churn;
    const std::vector<int> wrong = on_threads([&](int t) {
        const std::string first = dir.file("first" + std::to_string(t) + ".bmp");
        const std::string second = dir.file("second" + std::to_string(t) + ".bmp");
        const auto k = static_cast<std::size_t>(t);
        int failures = 0;
        for (int r = 0; r < rounds; ++r) {
            BmpImage image;
            make_image(image, t);
            if (!image.write_file(first.c_str()) || read_bytes(first) != written[k]) ++failures;
            BmpImage loaded;
            if (!loaded.read_file(first.c_str()) || !loaded.write_file(second.c_str()) ||
                read_bytes(second) != rewritten[k])
                ++failures;
            // Reads the warnings switch and handler while the churn changes them.
            if (tamrik::rescale(loaded, '?', 10) || loaded.width() != image.width()) ++failures;
        }
        return failures;
    });
    EXPECT_EQ(wrong, std::vector<int>(thread_count, 0));
    EXPECT_TRUE(churn.image_kept());
}

// All threads replace one file atomically, each with its own picture, while
// the test's thread reads it: every read finds one thread's whole picture,
// and at the end no temporary file is left.
TEST_F(Threads, AtomicWritersOfOneFileLeaveOneWholePicture) {
    std::vector<Bytes> pictures;
    std::vector<BmpImage> images(thread_count);
    for (int t = 0; t < thread_count; ++t) {
        make_image(images[static_cast<std::size_t>(t)], t);
        pictures.emplace_back();
        ASSERT_EQ(tamrik::write_bmp(images[static_cast<std::size_t>(t)], pictures.back()), tamrik::Status::ok);
    }
    const std::string target = dir.file("shared.bmp");
    write_bytes(target, pictures[0]);
    std::atomic<bool> done{false};
    int torn = 0;
    std::thread reader([&] {
        while (!done.load()) {
            const Bytes held = read_bytes(target);
            torn += std::find(pictures.begin(), pictures.end(), held) == pictures.end();
        }
    });
    tamrik::WriteOptions atomic;
    atomic.replace = tamrik::Replace::atomic;
    const std::vector<int> wrong = on_threads([&](int t) {
        int failures = 0;
        const BmpImage& image = images[static_cast<std::size_t>(t)];
        for (int r = 0; r < rounds; ++r)
            failures += tamrik::write_bmp(image, target.c_str(), atomic) != tamrik::Status::ok;
        return failures;
    });
    done.store(true);
    reader.join();
    EXPECT_EQ(wrong, std::vector<int>(thread_count, 0));
    EXPECT_EQ(torn, 0);
    std::size_t names = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names += entry.exists();
    EXPECT_EQ(names, 1u) << "a temporary file was left";
}

}  // namespace

namespace {

// rescale's own threads: several calls at once, each on four threads,
// give the bytes of one call on the caller's thread alone.
TEST_F(Threads, RescaleOnItsOwnThreadsMatchesOneThread) {
    BmpImage source;
    source.set_size(300, 220);
    for (int i = 0; i < 300; ++i)
        for (int j = 0; j < 220; ++j) {
            source.at(i, j) = Pixel{static_cast<std::uint8_t>(i * 7 + j), static_cast<std::uint8_t>(j * 3),
                                    static_cast<std::uint8_t>(i ^ j), 1};
        }
    for (const int percent : {57, 143}) {
        BmpImage expected(source);
        ASSERT_TRUE(tamrik::rescale(expected, 'P', percent));
        tamrik::RescaleOptions options;
        options.threads = 4;
        const std::vector<int> wrong = on_threads([&](int) {
            int failures = 0;
            for (int round = 0; round < 3; ++round) {
                BmpImage image(source);
                if (!tamrik::rescale(image, 'P', percent, options) || image.width() != expected.width()) {
                    ++failures;
                    continue;
                }
                for (int i = 0; i < image.width(); ++i)
                    for (int j = 0; j < image.height(); ++j)
                        failures += image.get_pixel(i, j) != expected.get_pixel(i, j);
            }
            return failures;
        });
        EXPECT_EQ(wrong, std::vector<int>(thread_count, 0)) << "P " << percent;
    }
}

}  // namespace
