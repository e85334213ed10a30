// Speed of the library's hot paths beside established libraries and a raw
// stream baseline. Prints Google Benchmark's own report, then a table of
// medians: our time, each peer's, and our time as a multiple of theirs.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "peers.h"
#include "reference_rescale.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"
#include "tamrik/copies.h"
#include "tamrik/pixel_buffers.h"
#include "tamrik/rescale.h"
#include "tamrik/vec2bmp.h"

using tamrik::BmpImage;
using tamrik::Pixel;

namespace {

// Labels such as "RLE8 4096x4096" spell this number out, and the coordinates given to copy_region
// must stay inside it. As 4096 is a multiple of 32, a bitmap row of this width needs no padding at
// any of the depths used here.
constexpr int side = 4096;

// Smooth waves with a little deterministic grain: many distinct colours,
// the way a photograph has them.
Pixel photo_pixel(int i, int j) {
    const double x = i / static_cast<double>(side), y = j / static_cast<double>(side);
    // Unsigned arithmetic wraps, so the hash is well defined for every pixel and gives the same
    // grain on every run.
    std::uint32_t h = static_cast<std::uint32_t>(i) * 73856093u ^ static_cast<std::uint32_t>(j) * 19349663u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    // The top four bits give 0 to 15, so the grain runs from -8 to 7.
    const int grain = static_cast<int>(h >> 28) - 8;
    // With v between -1 and 1 the level before grain lies between 18 and 238, and after it between
    // 10 and 245. The clamp comes into play only if the amplitude or the grain is made larger;
    // without it such a level would wrap round in the cast.
    auto level = [grain](double v) {
        const int c = static_cast<int>(128 + 110 * v) + grain;
        return static_cast<std::uint8_t>(c < 0 ? 0 : c > 255 ? 255 : c);
    };
    return Pixel{level(std::sin(5 * x + 3 * y)), level(std::cos(7 * x - 2 * y)), level(std::sin(3 * x * y + 4 * x)),
                 static_cast<std::uint8_t>(i ^ j)};
}

// Builds the picture on the first call for a depth and hands out the same object afterwards. The
// reference is not const, yet all benchmarks share the image, so a workload that changes its
// image, as rescale does, must take a copy first.
BmpImage& photo(int depth) {
    static std::map<int, std::unique_ptr<BmpImage>> images;
    auto& image = images[depth];
    if (!image) {
        image = std::make_unique<BmpImage>();
        image->set_size(side, side);
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i) image->at(i, j) = photo_pixel(i, j);
        image->set_bit_depth(depth);
    }
    return *image;
}

// The same picture for the peers: top row first, channels in their order.
const bench::Interleaved& interleaved(int channels, bool bgr) {
    static std::map<int, bench::Interleaved> cache;
    // The key keeps the layouts apart: three channels give 6 for RGB and 7 for BGR, four give 8
    // and 9. References into a std::map stay valid when other entries are added, so callers may
    // hold on to the result.
    bench::Interleaved& out = cache[channels * 2 + bgr];
    // An empty byte vector marks an entry that the lookup has just created and that still has to
    // be filled.
    if (out.bytes.empty()) {
        out.width = side;
        out.height = side;
        out.channels = channels;
        out.bytes.resize(static_cast<std::size_t>(side) * side * channels);
        std::uint8_t* p = out.bytes.data();
        for (int j = 0; j < side; ++j)
            for (int i = 0; i < side; ++i, p += channels) {
                // The pixels come from photo_pixel with the same coordinates as in photo(), so the
                // peers work on the same colours and grain.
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

// Gives 0 for a file that is missing, empty or cannot be measured, and callers take 0 as the sign
// to create it. A file left by an earlier run is used as it stands, so after a change to the
// picture or to a writer the old bench- files have to be deleted for the read benchmarks to see
// it.
std::size_t file_size(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    std::fseek(f, 0, SEEK_END);
    const long n = std::ftell(f);
    std::fclose(f);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// Dirty pages of the previous file are written out before each timed
// write, so that no write pays for the one before it.
void settle(const std::string& path) {
    // A descriptor opened for reading is enough, because fdatasync flushes the file's dirty pages
    // whichever descriptor wrote them. Before the first write the file may not exist, and then
    // there is nothing to flush.
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::close(fd);
}

// Runs write() once per iteration, each after settling the file it wrote.
template <class Write>
void timed_writes(benchmark::State& state, const std::string& path, Write write) {
    for (auto _ : state) {
        state.PauseTiming();
        settle(path);
        state.ResumeTiming();
        write();
    }
    // The last iteration's pages are flushed as well, outside the timed loop, so that the next
    // benchmark does not share the disk with them.
    settle(path);
}

// The same with the file's bytes on the device before the time stops: the
// work a write leaves to the system counts too.
template <class Write>
void timed_synced_writes(benchmark::State& state, const std::string& path, Write write) {
    // The inner settle runs while the clock is on and is the part being measured. The one that
    // timed_writes makes with the clock paused then finds the data already written.
    timed_writes(state, path, [&] {
        write();
        settle(path);
    });
}

// The limit for file output through the stream library: the file's bytes
// in one fwrite.
void raw_write(benchmark::State& state, const std::string& path, std::size_t bytes, bool synced = false) {
    // The block is allocated and filled before the loop, so the timed part is just opening,
    // writing and closing the file.
    const std::vector<std::uint8_t> block(bytes, 0x5A);
    const auto write = [&] {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(block.data(), 1, block.size(), f);
        std::fclose(f);
    };
    if (synced)
        timed_synced_writes(state, path, write);
    else
        timed_writes(state, path, write);
}

void raw_read(benchmark::State& state, const std::string& path, std::size_t row) {
    // Reads one row at a time into the same buffer and stops at the first short read. That may be
    // the 54 header bytes and palette left over at the end of a file from raw_write, or nothing at
    // all. The row must not be 0, since fread would then return 0, equal to row, and the loop
    // would not end; the smallest row used is 512 bytes, at 1 bit.
    std::vector<std::uint8_t> block(row);
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        while (std::fread(block.data(), 1, row, f) == row) {
        }
        std::fclose(f);
        benchmark::DoNotOptimize(block.data());
    }
}

// SkipWithError marks the run as failed but does not leave the caller's loop, so the code after
// this call still runs. TableReporter leaves a run marked this way out of the table.
void fail_unless(benchmark::State& state, bool ok, const char* what) {
    if (!ok) state.SkipWithError(what);
}

using Run = std::function<void(benchmark::State&)>;

// Resident memory in KiB from /proc/self/status: "VmRSS" now or "VmHWM",
// the peak since the last reset.
long status_kib(const char* field) {
    // A result of 0 means that the file could not be opened or holds no such field.
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long kib = 0;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f)) {
        // The colon must follow directly, so that a field whose name merely begins with the same
        // letters does not match. strtol skips the blanks before the number and stops at the unit
        // after it.
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') kib = std::strtol(line + n + 1, nullptr, 10);
    }
    std::fclose(f);
    return kib;
}

// getrusage's peak never comes down within a process, so each workload's
// peak is taken from the same counter after resetting it (clear_refs 5)
// to the resident size at its start.
void reset_peak() {
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    // If the counter cannot be reset, the peak keeps the highest value the process has reached so
    // far, and later workloads report that instead of their own.
    if (!f) return;
    std::fputs("5", f);
    std::fclose(f);
}

// Registers one table cell. The name must read "workload/implementation", because print_table
// splits it at the last slash and looks for the implementation called exactly "ours"; the workload
// part may hold slashes of its own. Wall-clock time is used because waiting for the disk and work
// on other threads do not show in the calling thread's CPU time.
void add(const std::string& name, Run run) {
    benchmark::RegisterBenchmark(name.c_str(),
                                 [run](benchmark::State& s) {
                                     reset_peak();
                                     // The base is taken after the reset and before run(), so the
                                     // cached input pictures count as part of it, while buffers
                                     // that run() allocates before its loop count towards the
                                     // peak. A rise of 65536 KiB, for example, is reported as 64
                                     // MiB.
                                     const long base = status_kib("VmRSS");
                                     run(s);
                                     s.counters["peak_MiB"] = static_cast<double>(status_kib("VmHWM") - base) / 1024.0;
                                 })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

void register_file_benchmarks() {
    for (int depth : {1, 4, 8, 16, 24, 32}) {
        const std::string d = std::to_string(depth);
        const std::string ours = out_path("ours-" + d + ".bmp");
        // The closures run long after this function has returned, so they capture depth and path
        // by value. The inner lambda may capture by reference, as it lives only during the
        // timed_writes call.
        add("write/" + d + "/ours", [depth, ours](benchmark::State& s) {
            const BmpImage& image = photo(depth);
            timed_writes(s, ours, [&] { fail_unless(s, image.write_file(ours.c_str()), "write_file failed"); });
        });
        // The packing without the stream: one vector of bytes, refilled.
        add("write/" + d + " to memory/ours", [depth](benchmark::State& s) {
            const BmpImage& image = photo(depth);
            std::vector<std::uint8_t> bytes;
            for (auto _ : s) fail_unless(s, tamrik::write_bmp(image, bytes) == tamrik::Status::ok, "write_bmp failed");
        });
        add("read/" + d + " into an existing image/ours", [depth, ours](benchmark::State& s) {
            // The write benchmark normally leaves this file behind. When a filter selects just the
            // reads, it is made here, before the loop and so outside the measured time.
            if (file_size(ours) == 0) photo(depth).write_file(ours.c_str());
            BmpImage image;
            for (auto _ : s) fail_unless(s, image.read_file(ours.c_str()), "read_file failed");
        });
        // As the peers do: new pixel memory for every file.
        add("read/" + d + "/ours", [depth, ours](benchmark::State& s) {
            if (file_size(ours) == 0) photo(depth).write_file(ours.c_str());
            for (auto _ : s) {
                BmpImage image;
                fail_unless(s, image.read_file(ours.c_str()), "read_file failed");
            }
        });
        // Bitmap rows are rounded up to a multiple of four bytes. At 24 bits this gives (98304 +
        // 31) / 32 = 3072 words, or 12288 bytes.
        const std::size_t row = ((static_cast<std::size_t>(side) * depth + 31) / 32) * 4;
        const std::string raw = out_path("raw-" + d + ".bin");
        // Adds the 54 header bytes and, up to 8 bits, a palette of four bytes for each of the
        // 2^depth colours, so that the baseline moves as many bytes as such a bitmap holds. At 8
        // bits that is 16777216 + 54 + 1024 = 16778294 bytes.
        const std::size_t file_bytes = row * side + 54 + (depth <= 8 ? 4u << depth : 0u);
        add("write/" + d + "/one fwrite", [raw, file_bytes](benchmark::State& s) { raw_write(s, raw, file_bytes); });
        if (depth == 24) {
            add("write/24, then fdatasync/ours", [ours](benchmark::State& s) {
                const BmpImage& image = photo(24);
                timed_synced_writes(s, ours,
                                    [&] { fail_unless(s, image.write_file(ours.c_str()), "write_file failed"); });
            });
            add("write/24, then fdatasync/one fwrite",
                [raw, file_bytes](benchmark::State& s) { raw_write(s, raw, file_bytes, true); });
        }
        add("read/" + d + "/raw fread", [raw, row](benchmark::State& s) {
            if (file_size(raw) == 0) {
                // This substitute holds the rows alone, without the header and palette bytes that
                // raw_write includes. raw_read works with either, because it reads whole rows
                // until one comes up short.
                std::vector<std::uint8_t> block(row * side);
                std::FILE* f = std::fopen(raw.c_str(), "wb");
                std::fwrite(block.data(), 1, block.size(), f);
                std::fclose(f);
            }
            raw_read(s, raw, row);
        });
        // The peers take interleaved pixels of three or four bytes, so just these two depths have
        // a counterpart, and depth / 8 is the channel count. Each peer has a file of its own, so
        // it reads back what its own writer produced.
        if (depth == 24 || depth == 32) {
            const int channels = depth / 8;
            const std::string stb = out_path("stb-" + d + ".bmp"), cv = out_path("opencv-" + d + ".bmp");
            if (bench::stb_available()) {
                add("write/" + d + "/stb", [stb, channels](benchmark::State& s) {
                    const auto& px = interleaved(channels, false);
                    timed_writes(s, stb,
                                 [&] { fail_unless(s, bench::stb_write_bmp(stb, px), "stbi_write_bmp failed"); });
                });
                add("read/" + d + "/stb", [stb, channels](benchmark::State& s) {
                    if (file_size(stb) == 0) bench::stb_write_bmp(stb, interleaved(channels, false));
                    for (auto _ : s) fail_unless(s, bench::stb_read(stb), "stbi_load failed");
                });
            }
            if (bench::opencv_available()) {
                add("write/" + d + "/opencv", [cv, channels](benchmark::State& s) {
                    const auto& px = interleaved(channels, true);
                    timed_writes(s, cv, [&] { fail_unless(s, bench::opencv_write_bmp(cv, px), "cv::imwrite failed"); });
                });
                add("read/" + d + "/opencv", [cv, channels](benchmark::State& s) {
                    if (file_size(cv) == 0) bench::opencv_write_bmp(cv, interleaved(channels, true));
                    for (auto _ : s) fail_unless(s, bench::opencv_read(cv), "cv::imread failed");
                });
            }
        }
    }
}

// ---- The full decoder (Formats::all): its 24-bit read beside the strict
// reader's, and an RLE8 decode beside OpenCV's of the same file.

// Index runs of a graphic picture: bands 37 pixels wide that shift from row
// to row, with a short absolute stretch every 512 pixels.
std::uint8_t graphic_index(int i, int j) {
    // Neighbouring pixels in these five columns differ by 7, so they form no run and the writer
    // has to store them as an absolute stretch.
    if (i % 512 < 5) return static_cast<std::uint8_t>(i * 7 + j);
    // The row term is (j / 23) * 7, so the index rises by 7 every 23 rows. The sum passes 255
    // further down the picture and the cast wraps it into the 256 palette entries.
    return static_cast<std::uint8_t>(i / 37 + j / 23 * 7);
}

// Appends the low bytes of v, least significant first: 0x4D42 in two bytes becomes 0x42, 0x4D, the
// letters "BM". At most four bytes may be asked for, as a larger shift of a 32-bit value is
// undefined.
void put_le(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// An RLE8 file of side x side: runs of 3 or more encoded, the rest absolute.
void write_rle8(const std::string& path) {
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> row(side);
    for (int f = 0; f < side; ++f) {
        // The height in the header is positive, which means that rows are stored bottom up: file
        // row 0 is picture row side - 1.
        for (int i = 0; i < side; ++i) row[i] = graphic_index(i, side - 1 - f);
        int i = 0;
        while (i < side) {
            int run = 1;
            while (i + run < side && run < 255 && row[i + run] == row[i]) ++run;
            if (run >= 3) {
                data.insert(data.end(), {static_cast<std::uint8_t>(run), row[i]});
                i += run;
                continue;
            }
            int n = 0;  // an absolute stretch until the next run of 3
            // The first test passes whenever this point is reached, since a run of three at i was
            // handled above. So n is at least 1 and i moves forward on every round. The top
            // picture row begins 0, 7, 14, 21, 28 and then 32 zeros: n stops at 5, where the zeros
            // begin, and they become the run (32, 0).
            while (i + n < side && n < 255 &&
                   !(i + n + 2 < side && row[i + n] == row[i + n + 1] && row[i + n] == row[i + n + 2]))
                ++n;
            // After a zero byte the values 0, 1 and 2 are the codes for end of line, end of bitmap
            // and a jump, so an absolute stretch cannot be shorter than three. One or two pixels
            // are written as runs of length 1 instead.
            if (n < 3) {
                for (int k = 0; k < n; ++k) data.insert(data.end(), {1, row[i + k]});
            } else {
                data.insert(data.end(), {0, static_cast<std::uint8_t>(n)});
                data.insert(data.end(), row.begin() + i, row.begin() + i + n);
                // Absolute stretches are padded to an even number of bytes. The five pixels 0, 7,
                // 14, 21, 28 become 0, 5, 0, 7, 14, 21, 28, 0, the last byte being the padding.
                if (n % 2 != 0) data.push_back(0);
            }
            i += n;
        }
        // Closes the row with the end-of-line code. The last row has it too, before the
        // end-of-bitmap code that follows the loop.
        data.insert(data.end(), {0, 0});
    }
    data.insert(data.end(), {0, 1});
    std::vector<std::uint8_t> file;
    // The pixel data begins after the two headers and 256 palette entries of four bytes, at byte
    // 1078.
    const std::uint32_t off = 54 + 1024;
    put_le(file, 0x4D42, 2);
    put_le(file, off + static_cast<std::uint32_t>(data.size()), 4);
    put_le(file, 0, 4);
    put_le(file, off, 4);
    for (const std::uint32_t v : {40u, static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(side)})
        put_le(file, v, 4);
    put_le(file, 1, 2);
    put_le(file, 8, 2);
    // Completes the 40-byte info header in field order: compression 1 for RLE8, the size of the
    // compressed data, the two resolutions, 256 colours used and none marked as important.
    for (const std::uint32_t v : {1u, static_cast<std::uint32_t>(data.size()), 2835u, 2835u, 256u, 0u})
        put_le(file, v, 4);
    // Each entry is stored as blue, green, red and a zero byte. The multiplication spreads k over
    // all three colours and the XOR then changes red alone: k = 1 gives 0x3E0101, stored as 01 01
    // 3E 00.
    for (std::uint32_t k = 0; k < 256; ++k) put_le(file, k * 0x010101u ^ 0x3F0000u, 4);
    file.insert(file.end(), data.begin(), data.end());
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out != nullptr) {
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);
    }
}

// Constructs a new image on every call, so that the timing includes its pixel memory, as in the
// strict reader's loop it is compared with.
bool read_all(const char* path) {
    BmpImage image;
    tamrik::ReadOptions options;
    options.formats = tamrik::Formats::all;
    return tamrik::read_bmp(image, path, options) == tamrik::Status::ok;
}

void register_full_decoder_benchmarks() {
    // The same name as the 24-bit file of register_file_benchmarks, so whichever benchmark runs
    // first leaves it for the others. With "strict" in the peer's place, the ratio in the table is
    // the full decoder's time over the strict reader's.
    const std::string ours = out_path("ours-24.bmp");
    add("read/24 full decoder vs strict reader/ours", [ours](benchmark::State& s) {
        if (file_size(ours) == 0) photo(24).write_file(ours.c_str());
        for (auto _ : s) fail_unless(s, read_all(ours.c_str()), "full decoder failed");
    });
    add("read/24 full decoder vs strict reader/strict", [ours](benchmark::State& s) {
        if (file_size(ours) == 0) photo(24).write_file(ours.c_str());
        for (auto _ : s) {
            BmpImage image;
            fail_unless(s, image.read_file(ours.c_str()), "read_file failed");
        }
    });
    // 32 bits with an alpha mask: a BITFIELDS file with the 124-byte header.
    const std::string fields = out_path("bitfields-32.bmp");
    // All the bit-field benchmarks call this before their loops and then decode the same file. It
    // returns at once when the file is there, so any of them can run alone or first.
    const auto write_fields = [fields] {
        if (file_size(fields) != 0) return;
        tamrik::WriteOptions options;
        options.keep_alpha = true;
        tamrik::write_bmp(photo(32), fields.c_str(), options);
    };
    add("read/32 bit fields, full decoder/ours", [fields, write_fields](benchmark::State& s) {
        write_fields();
        for (auto _ : s) fail_unless(s, read_all(fields.c_str()), "full decoder failed");
    });
    if (bench::opencv_available()) {
        add("read/32 bit fields, full decoder/opencv", [fields, write_fields](benchmark::State& s) {
            write_fields();
            for (auto _ : s) fail_unless(s, bench::opencv_read(fields), "cv::imread failed");
        });
    }
    if (bench::stb_available()) {
        add("read/32 bit fields, full decoder/stb", [fields, write_fields](benchmark::State& s) {
            write_fields();
            for (auto _ : s) fail_unless(s, bench::stb_read(fields), "stbi_load failed");
        });
    }
    const std::string rle = out_path("rle8.bmp");
    add("read/RLE8 4096x4096/ours", [rle](benchmark::State& s) {
        if (file_size(rle) == 0) write_rle8(rle);
        for (auto _ : s) fail_unless(s, read_all(rle.c_str()), "full decoder failed");
    });
    if (bench::opencv_available()) {
        add("read/RLE8 4096x4096/opencv", [rle](benchmark::State& s) {
            if (file_size(rle) == 0) write_rle8(rle);
            for (auto _ : s) fail_unless(s, bench::opencv_read(rle), "cv::imread failed");
        });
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
        // The bytes are copied because standard C++ does not guarantee a cast from an object
        // pointer to a function pointer, while POSIX requires a dlsym result to be usable as one.
        std::memcpy(&convert, &symbol, sizeof convert);
        std::vector<std::uint8_t> bytes = {0, 0, 0, 0};
        // The fixed seed makes the records the same on every run, and the unsigned arithmetic
        // wraps by definition. Each record is two bytes, the first from 0 to 119 and the second
        // from 0 to 126, so the input is 4 + 2 * 2000 = 4004 bytes long.
        std::uint32_t seed = 1;
        for (int k = 0; k < 2000; ++k) {
            seed = seed * 1103515245u + 12345u;
            bytes.push_back(static_cast<std::uint8_t>((seed >> 16) % 120));
            bytes.push_back(static_cast<std::uint8_t>((seed >> 8) % 127));
        }
        std::FILE* f = std::fopen(points.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        // Widening char by char is a correct conversion to UTF-16 only while the paths are plain
        // ASCII, as these are.
        const std::u16string in(points.begin(), points.end()), out(bmp.begin(), bmp.end());
        for (auto _ : s) benchmark::DoNotOptimize(convert(in.c_str(), out.c_str()));
        // The module must stay loaded until the loop is over, because convert points into it.
        dlclose(module);
    });
    add("vec2bmp/2000 records/one fwrite", [bmp](benchmark::State& s) { raw_write(s, bmp + ".raw", 8222); });
}

void register_image_benchmarks() {
    for (int percent : {66, 150}) {
        // One thread, and four against OpenCV on four.
        for (int threads : {1, 4}) {
            const std::string p = "rescale/P " + std::to_string(percent) + (threads == 4 ? " 4 threads" : "");
            add(p + "/ours", [percent, threads](benchmark::State& s) {
                tamrik::RescaleOptions options;
                options.threads = threads;
                for (auto _ : s) {
                    s.PauseTiming();
                    // rescale changes the image in place, so each iteration needs a new copy of
                    // the full-size picture; without it the second round would start from the
                    // first one's result. The copying is not timed, but the image is destroyed at
                    // the end of the body, while the clock runs.
                    BmpImage image(photo(24));
                    s.ResumeTiming();
                    fail_unless(s, tamrik::rescale(image, 'P', percent, options), "rescale failed");
                }
            });
            if (bench::opencv_available()) {
                add(p + "/opencv", [percent, threads](benchmark::State& s) {
                    // The peer takes a target size rather than a percentage. 66 percent gives
                    // 2703.36, cut to 2703, and 150 percent gives 6144.
                    const int n = static_cast<int>(std::floor(static_cast<double>(side * percent) * 0.01));
                    const auto& px = interleaved(3, true);
                    for (auto _ : s) fail_unless(s, bench::opencv_resize(px, n, n, threads), "cv::resize failed");
                });
            }
        }
        // Without the thread suffix this is the name of the single-thread row, so the per-pixel
        // loop appears there as one more peer.
        const std::string p = "rescale/P " + std::to_string(percent);
        add(p + "/naive per-pixel", [percent](benchmark::State& s) {
            const int n = static_cast<int>(std::floor(static_cast<double>(side * percent) * 0.01));
            for (auto _ : s) {
                const BmpImage resized = tamrik_test::reference_rescale(photo(24), n, n);
                benchmark::DoNotOptimize(resized.width());
            }
        });
    }
    add("copy_region/2048 x 2048/ours", [](benchmark::State& s) {
        BmpImage& source = photo(24);
        BmpImage target;
        target.set_size(side, side);
        // Both ends of each range are included: 3047 - 1000 + 1 and 2547 - 500 + 1 are both 2048.
        // Placed at 17 and 33, the block ends at 2064 and 2080, well inside the target.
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
        // The run on all cores must be called exactly "ours" to fill the table's own column, which
        // makes the single-thread run its peer. A ratio below 1 therefore shows what the extra
        // threads gain.
        const std::string impl = threads == 0 ? "ours" : "ours, 1 thread";
        tamrik::WriteOptions options;
        options.threads = threads;
        tamrik::ReadOptions read_options;
        read_options.formats = tamrik::Formats::strict;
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
            timed_writes(s, path, [&] {
                fail_unless(s, tamrik::write_bmp(image, path.c_str(), options) == tamrik::Status::ok,
                            "write_bmp failed");
            });
        });
        add("write/8 on all cores, to memory/" + impl, [options](benchmark::State& s) {
            const BmpImage& image = photo(8);
            std::vector<std::uint8_t> bytes;
            for (auto _ : s)
                fail_unless(s, tamrik::write_bmp(image, bytes, options) == tamrik::Status::ok, "write_bmp failed");
        });
    }
}

// Pixel buffers against memcpy of the same number of bytes, and the 4-byte
// forms against OpenCV's BGRA to RGBA conversion of the same picture.
void register_buffer_benchmarks() {
    const struct {
        const char* name;
        tamrik::PixelFormat format;
    } formats[] = {{"RGBA", tamrik::PixelFormat::rgba8}, {"RGB", tamrik::PixelFormat::rgb8}};
    for (const auto& f : formats) {
        // Copied out of the loop variable, which refers to an array local to this function. The
        // closures run after that array is gone, so they capture the value and not f.
        const tamrik::PixelFormat format = f.format;
        // Rows are packed without padding, so bytes / side is the row stride handed to the
        // library: 16384 for four bytes per pixel and 12288 for three.
        const std::size_t bytes = tamrik::bytes_per_pixel(format) * side * side;
        const std::string e = std::string("export to ") + f.name;
        const std::string i = std::string("import from ") + f.name;
        add(e + "/ours", [format, bytes](benchmark::State& s) {
            std::vector<std::uint8_t> out(bytes);
            const BmpImage& image = photo(32);
            for (auto _ : s) {
                fail_unless(s, tamrik::export_pixels(image, format, out.data(), bytes / side) == tamrik::Status::ok,
                            "export_pixels failed");
                benchmark::DoNotOptimize(out.data());
            }
        });
        // A photo carries no alpha and is exported opaque; with alpha of
        // its own the fourth bytes are copied as they are.
        if (format == tamrik::PixelFormat::rgba8) {
            add(e + " with alpha/ours", [format, bytes](benchmark::State& s) {
                std::vector<std::uint8_t> out(bytes);
                // Works on a copy, since setting the alpha flag on the cached picture would change
                // what every later user of photo(32) measures.
                BmpImage image(std::as_const(photo(32)));
                image.set_has_alpha(true);
                for (auto _ : s) {
                    fail_unless(s, tamrik::export_pixels(image, format, out.data(), bytes / side) == tamrik::Status::ok,
                                "export_pixels failed");
                    benchmark::DoNotOptimize(out.data());
                }
            });
        }
        add(i + "/ours", [format, bytes](benchmark::State& s) {
            std::vector<std::uint8_t> in(bytes);
            // The input is made by exporting the photo in the same format and stride, so the
            // import reads real picture data laid out as it expects.
            tamrik::export_pixels(photo(32), format, in.data(), bytes / side);
            BmpImage image;
            for (auto _ : s) {
                fail_unless(s,
                            tamrik::import_pixels(image, format, in.data(), side, side, bytes / side) ==
                                tamrik::Status::ok,
                            "import_pixels failed");
                benchmark::DoNotOptimize(image.row(0));
            }
        });
        // One closure serves as the peer of both directions, as a plain copy costs the same either
        // way. Both vectors are filled on construction, so their pages are already mapped when
        // timing starts.
        const auto copy = [bytes](benchmark::State& s) {
            std::vector<std::uint8_t> from(bytes, 1), to(bytes);
            for (auto _ : s) {
                std::memcpy(to.data(), from.data(), bytes);
                benchmark::DoNotOptimize(to.data());
            }
        };
        add(e + "/memcpy", copy);
        add(i + "/memcpy", copy);
        if (format == tamrik::PixelFormat::rgba8 && bench::opencv_available()) {
            const auto convert = [](benchmark::State& s) {
                const auto& bgra = interleaved(4, true);
                // Copying the source gives the output its size and channel count before the loop;
                // the conversion overwrites the bytes.
                bench::Interleaved rgba = bgra;
                for (auto _ : s) {
                    bench::opencv_bgra_to_rgba(bgra, rgba);
                    benchmark::DoNotOptimize(rgba.bytes.data());
                }
            };
            add(e + "/opencv cvtColor", convert);
            add(i + "/opencv cvtColor", convert);
        }
    }
}

// Collects the median time and peak memory of every benchmark for the table.
class TableReporter : public benchmark::ConsoleReporter {
public:
    struct Median {
        double ms = 0, peak_mib = 0;
    };
    // Keeps the usual console output and stores one figure per benchmark. Inside this class Run is
    // the reporter's own type, which hides the function alias declared above. With repetitions the
    // single runs arrive first and the median, stored under the same name, replaces them; without
    // repetitions there is no aggregate and the one run stands for the median.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            // The function name is the name given to add(), without the suffixes the library
            // appends for real time or aggregates. Those would put another slash in the name and
            // break the split in print_table.
            Median& m = medians[run.run_name.function_name];
            // The value is in the benchmark's own unit, which is milliseconds because add() sets
            // it.
            m.ms = run.GetAdjustedRealTime();
            const auto peak = run.counters.find("peak_MiB");
            if (peak != run.counters.end()) m.peak_mib = peak->second.value;
        }
    }
    std::map<std::string, Median> medians;
};

void print_table(const std::map<std::string, TableReporter::Median>& medians) {
    // Workload -> (implementation -> median)
    std::map<std::string, std::map<std::string, TableReporter::Median>> rows;
    for (const auto& [name, median] : medians) {
        // Splits at the last slash: "write/24, then fdatasync/ours" becomes the workload
        // "write/24, then fdatasync" and the implementation "ours".
        const std::size_t cut = name.rfind('/');
        rows[name.substr(0, cut)][name.substr(cut + 1)] = median;
    }
    std::printf(
        "\n| workload | ours (ms) | ours peak (MiB) | peer | peer (ms) | peer peak (MiB) | ours / peer |\n"
        "|---|---:|---:|---|---:|---:|---:|\n");
    for (const auto& [workload, impls] : rows) {
        const auto ours = impls.find("ours");
        for (const auto& [impl, m] : impls) {
            if (impl == "ours") continue;
            // Our side may be missing because a filter left it out or its run failed. The peer's
            // figures are still printed, with dashes for ours and for the ratio.
            if (ours == impls.end()) {
                std::printf("| %s | - | - | %s | %.3f | %.0f | - |\n", workload.c_str(), impl.c_str(), m.ms,
                            m.peak_mib);
            } else {
                // Below 1 means that ours is faster: 10 ms against a peer's 20 ms prints 0.50.
                std::printf("| %s | %.3f | %.0f | %s | %.3f | %.0f | %.2f |\n", workload.c_str(), ours->second.ms,
                            ours->second.peak_mib, impl.c_str(), m.ms, m.peak_mib, ours->second.ms / m.ms);
            }
        }
        // A workload without any peer, such as copy_region, gets no row from the loop above and is
        // printed here with the peer columns empty.
        if (impls.size() == 1 && ours != impls.end()) {
            std::printf("| %s | %.3f | %.0f | | | | |\n", workload.c_str(), ours->second.ms, ours->second.peak_mib);
        }
    }
}

// The inputs are made before any workload runs, so that no workload's peak
// memory holds them.
void prepare_inputs() {
    // These lists must cover every depth and layout that the benchmarks ask for. One left out
    // would be built inside the first workload that uses it and counted in that workload's peak.
    for (int depth : {1, 4, 8, 16, 24, 32}) photo(depth);
    for (int channels : {3, 4})
        for (bool bgr : {false, true}) interleaved(channels, bgr);
}

}  // namespace

// Registration just records names and closures, so nothing is measured before
// RunSpecifiedBenchmarks. Initialize comes before it because it takes the filter and repetition
// flags from the command line, and the table is printed last, once the reporter has seen every
// run.
int main(int argc, char** argv) {
    register_file_benchmarks();
    register_vec2bmp_benchmarks();
    register_image_benchmarks();
    register_threaded_benchmarks();
    register_buffer_benchmarks();
    register_full_decoder_benchmarks();
    benchmark::Initialize(&argc, argv);
    prepare_inputs();
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    print_table(reporter.medians);
    benchmark::Shutdown();
    return 0;
}
