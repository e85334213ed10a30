// Speed of the library's hot paths beside established libraries and a raw
// stream baseline. Prints Google Benchmark's own report, then a table of
// medians: our time, each peer's, and our time as a multiple of theirs.

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tamrik/vec2bmp.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"
#include "peers.h"
#include "reference_rescale.h"
#include "tamrik/copies.h"
#include "tamrik/rescale.h"

using tamrik::BmpImage;
using tamrik::Pixel;

namespace {

constexpr int side = 4096;

// Smooth waves with a little deterministic grain: many distinct colours,
// the way a photograph has them.
Pixel photo_pixel(int i, int j) {
    const double x = i / static_cast<double>(side), y = j / static_cast<double>(side);
    std::uint32_t h = static_cast<std::uint32_t>(i) * 73856093u ^ static_cast<std::uint32_t>(j) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    const int grain = static_cast<int>(h >> 28) - 8;
    auto level = [grain](double v) {
        const int c = static_cast<int>(128 + 110 * v) + grain;
        return static_cast<std::uint8_t>(c < 0 ? 0 : c > 255 ? 255 : c);
    };
    return Pixel{level(std::sin(5 * x + 3 * y)), level(std::cos(7 * x - 2 * y)), level(std::sin(3 * x * y + 4 * x)),
                 static_cast<std::uint8_t>(i ^ j)};
}

BmpImage& photo(int depth) {
    static std::map<int, std::unique_ptr<BmpImage>> images;
    auto& image = images[depth];
    if (!image) {
        image = std::make_unique<BmpImage>();
        image->set_size(side, side);
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j) image->at(i, j) = photo_pixel(i, j);
        image->set_bit_depth(depth);
    }
    return *image;
}

// The same picture for the peers: top row first, channels in their order.
const bench::Interleaved& interleaved(int channels, bool bgr) {
    static std::map<int, bench::Interleaved> cache;
    bench::Interleaved& out = cache[channels * 2 + bgr];
    if (out.bytes.empty()) {
        out.width = side;
        out.height = side;
        out.channels = channels;
        out.bytes.resize(static_cast<std::size_t>(side) * side * channels);
        std::uint8_t* p = out.bytes.data();
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i, p += channels) {
                const Pixel c = photo_pixel(i, j);
                p[0] = bgr ? c.blue : c.red;
                p[1] = c.green;
                p[2] = bgr ? c.red : c.blue;
                if (channels == 4) p[3] = c.alpha;
            }
    }
    return out;
}

std::string out_path(const std::string& name) { return "bench-" + name; }

std::size_t file_size(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// The limit for file output through the stream library: the same bytes in
// row-sized blocks.
void raw_write(benchmark::State& state, const std::string& path, std::size_t bytes, std::size_t row) {
    std::vector<std::uint8_t> block(row, 0x5A);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        for (std::size_t done = 0; done < bytes; done += row) std::fwrite(block.data(), 1, std::min(row, bytes - done), f);
        std::fclose(f);
    }
}

void raw_read(benchmark::State& state, const std::string& path, std::size_t row) {
    std::vector<std::uint8_t> block(row);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        while (std::fread(block.data(), 1, row, f) == row) {
        }
        std::fclose(f);
        benchmark::DoNotOptimize(block.data());
    }
}

void fail_unless(benchmark::State& state, bool ok, const char* what) {
    if (!ok) state.SkipWithError(what);
}

using Run = std::function<void(benchmark::State&)>;

void add(const std::string& name, Run run) {
    benchmark::RegisterBenchmark(name.c_str(), [run](benchmark::State& s) { run(s); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

void register_file_benchmarks() {
    for (int depth : {1, 4, 8, 16, 24, 32}) {
        const std::string d = std::to_string(depth);
        const std::string ours = out_path("ours-" + d + ".bmp");
        add("write/" + d + "/ours", [depth, ours](benchmark::State& s) {
            const BmpImage& image = photo(depth);
            for (auto _ : s) fail_unless(s, image.write_file(ours.c_str()), "write_file failed");
        });
        add("read/" + d + "/ours", [depth, ours](benchmark::State& s) {
            if (file_size(ours) == 0) photo(depth).write_file(ours.c_str());
            BmpImage image;
            for (auto _ : s) fail_unless(s, image.read_file(ours.c_str()), "read_file failed");
        });
        // As the peers do: new pixel memory for every file.
        add("read/" + d + " into a new image/ours", [depth, ours](benchmark::State& s) {
            if (file_size(ours) == 0) photo(depth).write_file(ours.c_str());
            for (auto _ : s) {
                BmpImage image;
                fail_unless(s, image.read_file(ours.c_str()), "read_file failed");
            }
        });
        const std::size_t row = ((static_cast<std::size_t>(side) * depth + 31) / 32) * 4;
        const std::string raw = out_path("raw-" + d + ".bin");
        add("write/" + d + "/raw fwrite", [raw, row](benchmark::State& s) { raw_write(s, raw, row * side, row); });
        add("read/" + d + "/raw fread", [raw, row](benchmark::State& s) {
            if (file_size(raw) == 0) {
                std::vector<std::uint8_t> block(row * side);
                std::FILE* f = std::fopen(raw.c_str(), "wb");
                std::fwrite(block.data(), 1, block.size(), f);
                std::fclose(f);
            }
            raw_read(s, raw, row);
        });
        if (depth == 24 || depth == 32) {
            const int channels = depth / 8;
            const std::string stb = out_path("stb-" + d + ".bmp"), cv = out_path("opencv-" + d + ".bmp");
            if (bench::stb_available()) {
                add("write/" + d + "/stb", [stb, channels](benchmark::State& s) {
                    const auto& px = interleaved(channels, false);
                    for (auto _ : s) fail_unless(s, bench::stb_write_bmp(stb, px), "stbi_write_bmp failed");
                });
                add("read/" + d + "/stb", [stb, channels](benchmark::State& s) {
                    if (file_size(stb) == 0) bench::stb_write_bmp(stb, interleaved(channels, false));
                    for (auto _ : s) fail_unless(s, bench::stb_read(stb), "stbi_load failed");
                });
            }
            if (bench::opencv_available()) {
                add("write/" + d + "/opencv", [cv, channels](benchmark::State& s) {
                    const auto& px = interleaved(channels, true);
                    for (auto _ : s) fail_unless(s, bench::opencv_write_bmp(cv, px), "cv::imwrite failed");
                });
                add("read/" + d + "/opencv", [cv, channels](benchmark::State& s) {
                    if (file_size(cv) == 0) bench::opencv_write_bmp(cv, interleaved(channels, true));
                    for (auto _ : s) fail_unless(s, bench::opencv_read(cv), "cv::imread failed");
                });
            }
        }
    }
}

void register_vec2bmp_benchmarks() {
    const std::string points = out_path("points.pts");
    const std::string bmp = out_path("points.bmp");
    add("vec2bmp/2000 records/ours", [points, bmp](benchmark::State& s) {
        void* module = dlopen(TAMRIK_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        void* symbol = module ? dlsym(module, "VEC2BMP") : nullptr;
        if (!symbol) return s.SkipWithError("module not loadable");
        vec2bmp_function convert;
        std::memcpy(&convert, &symbol, sizeof convert);
        std::vector<std::uint8_t> bytes = {0, 0, 0, 0};
        std::uint32_t seed = 1;
        for (int k = 0; k < 2000; ++k) {
            seed = seed * 1103515245u + 12345u;
            bytes.push_back(static_cast<std::uint8_t>((seed >> 16) % 120));
            bytes.push_back(static_cast<std::uint8_t>((seed >> 8) % 127));
        }
        std::FILE* f = std::fopen(points.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        const std::u16string in(points.begin(), points.end()), out(bmp.begin(), bmp.end());
        for (auto _ : s) benchmark::DoNotOptimize(convert(in.c_str(), out.c_str()));
        dlclose(module);
    });
    add("vec2bmp/2000 records/raw fwrite", [bmp](benchmark::State& s) { raw_write(s, bmp + ".raw", 8222, 8222); });
}

void register_image_benchmarks() {
    for (int percent : {66, 150}) {
        const std::string p = "rescale/P " + std::to_string(percent);
        add(p + "/ours", [percent](benchmark::State& s) {
            for (auto _ : s) {
                s.PauseTiming();
                BmpImage image(photo(24));
                s.ResumeTiming();
                fail_unless(s, tamrik::rescale(image, 'P', percent), "rescale failed");
            }
        });
        add(p + "/naive per-pixel", [percent](benchmark::State& s) {
            const int n = static_cast<int>(std::floor(static_cast<double>(side * percent) * 0.01));
            for (auto _ : s) {
                const BmpImage resized = tamrik_test::reference_rescale(photo(24), n, n);
                benchmark::DoNotOptimize(resized.width());
            }
        });
        if (bench::opencv_available()) {
            add(p + "/opencv", [percent](benchmark::State& s) {
                const int n = static_cast<int>(std::floor(static_cast<double>(side * percent) * 0.01));
                const auto& px = interleaved(3, true);
                for (auto _ : s) fail_unless(s, bench::opencv_resize(px, n, n), "cv::resize failed");
            });
        }
    }
    add("copy_region/2048 x 2048/ours", [](benchmark::State& s) {
        BmpImage& source = photo(24);
        BmpImage target;
        target.set_size(side, side);
        for (auto _ : s) tamrik::copy_region(source, 1000, 3047, 500, 2547, target, 17, 33);
    });
}

// WriteOptions::threads: a 4096 x 4096 write at 8 bits on every core the
// system reports, with the caller's thread alone as the row's peer, to a
// file and to memory; and ReadOptions::threads, reading 24 bits into a new
// image.
void register_threaded_benchmarks() {
    const std::string path = out_path("threads-8.bmp");
    const std::string read_path = out_path("threads-24.bmp");
    for (const int threads : {0, 1}) {
        const std::string impl = threads == 0 ? "ours" : "ours, 1 thread";
        tamrik::WriteOptions options;
        options.threads = threads;
        tamrik::ReadOptions read_options;
        read_options.threads = threads;
        add("read/24 into a new image on all cores/" + impl, [read_path, read_options](benchmark::State& s) {
            if (file_size(read_path) == 0) photo(24).write_file(read_path.c_str());
            for (auto _ : s) {
                BmpImage image;
                fail_unless(s, tamrik::read_bmp(image, read_path.c_str(), read_options) == tamrik::Status::ok,
                            "read_bmp failed");
            }
        });
        add("write/8 on all cores/" + impl, [path, options](benchmark::State& s) {
            const BmpImage& image = photo(8);
            for (auto _ : s) fail_unless(s, tamrik::write_bmp(image, path.c_str(), options) == tamrik::Status::ok,
                                         "write_bmp failed");
        });
        add("write/8 on all cores, to memory/" + impl, [options](benchmark::State& s) {
            const BmpImage& image = photo(8);
            std::vector<std::uint8_t> bytes;
            for (auto _ : s) fail_unless(s, tamrik::write_bmp(image, bytes, options) == tamrik::Status::ok,
                                         "write_bmp failed");
        });
    }
}

// Collects the median of every benchmark for the table.
class TableReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            medians[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> medians;
};

void print_table(const std::map<std::string, double>& medians) {
    // Workload -> (implementation -> ms)
    std::map<std::string, std::map<std::string, double>> rows;
    std::vector<std::string> order;
    for (const auto& [name, ms] : medians) {
        const std::size_t cut = name.rfind('/');
        const std::string workload = name.substr(0, cut);
        if (rows.find(workload) == rows.end()) order.push_back(workload);
        rows[workload][name.substr(cut + 1)] = ms;
    }
    std::printf("\n| workload | ours (ms) | peer | peer (ms) | ours / peer |\n|---|---:|---|---:|---:|\n");
    for (const auto& [workload, impls] : rows) {
        const auto ours = impls.find("ours");
        for (const auto& [impl, ms] : impls) {
            if (impl == "ours") continue;
            if (ours == impls.end()) {
                std::printf("| %s | - | %s | %.3f | - |\n", workload.c_str(), impl.c_str(), ms);
            } else {
                std::printf("| %s | %.3f | %s | %.3f | %.2f |\n", workload.c_str(), ours->second, impl.c_str(), ms,
                            ours->second / ms);
            }
        }
        if (impls.size() == 1 && ours != impls.end()) std::printf("| %s | %.3f | | | |\n", workload.c_str(), ours->second);
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_file_benchmarks();
    register_vec2bmp_benchmarks();
    register_image_benchmarks();
    register_threaded_benchmarks();
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_table(reporter.medians);
    benchmark::Shutdown();
    return 0;
}
