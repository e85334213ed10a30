/*
 * Support code for the fuzz harnesses: it caps the size of the images read, turns a failed check
 * into an abort, decodes fuzzed bytes into numbers and images, and moves bytes to and from files
 * in a scratch folder. A harness calls initialise first, then draws its values and images from one
 * Input, whose read position advances with each value, so the order of calls decides what an input
 * means. The scratch folder's path is the only global here; the first scratch_path call sets it
 * and later calls reuse it.
 */
#include "fuzz_support.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>

#include "format/bmp_layout.h"
#include "image/bit_depths.h"
#include "tamrik/bmp_io.h"

namespace tamrik_fuzz {
namespace {

std::string scratch_folder;

void remove_scratch_folder() {
    // The error_code form keeps a failed removal from throwing out of an exit handler, which would
    // end the process by terminate.
    std::error_code ignored;
    if (!scratch_folder.empty()) std::filesystem::remove_all(scratch_folder, ignored);
}

}  // namespace

void initialise() { tamrik::set_read_pixel_limit(pixel_cap); }

void fail(const char* file, int line, const char* what) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, what);
    std::fflush(stderr);
    // abort runs no exit handlers, so the scratch folder and its files stay behind after a failed
    // check.
    std::abort();
}

std::int32_t Input::i32() {
    const std::uint32_t v = u32();
    // The upper half is shifted down in 64 bits, where it cannot overflow: 0xFFFFFFFF becomes
    // 4294967295 - 4294967296 = -1.
    return v <= 0x7FFFFFFFu ? static_cast<std::int32_t>(v)
                            : static_cast<std::int32_t>(static_cast<std::int64_t>(v) - 0x100000000LL);
}

std::int32_t Input::coordinate() {
    const std::uint8_t kind = byte();
    // 224 of the 256 byte values land in -16..31; 100, for example, gives 100 % 48 - 16 = -12.
    // Past the end of the input the byte is 0 and the result -16.
    if (kind < 224) return static_cast<std::int32_t>(kind % 48) - 16;
    switch (kind % 4) {
        case 0: return INT32_MIN;
        case 1: return INT32_MAX;
        default: return i32();
    }
}

std::string scratch_path(const std::string& name) {
    if (scratch_folder.empty()) {
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        if (error) fail(__FILE__, __LINE__, "no temporary folder");
        std::mt19937_64 random(std::random_device{}() ^
                               static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
        for (int attempt = 0; attempt < 100 && scratch_folder.empty(); ++attempt) {
            const fs::path folder = base / ("tamrik-fuzz-" + std::to_string(random()));
            // create_directory returns false for a folder that already exists, so a name in use is
            // passed over and another number tried.
            if (fs::create_directory(folder, error)) scratch_folder = folder.string();
        }
        if (scratch_folder.empty()) fail(__FILE__, __LINE__, "cannot make a scratch folder");
        std::atexit(remove_scratch_folder);
    }
    return (std::filesystem::path(scratch_folder) / name).string();
}

void write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    FUZZ_CHECK(f != nullptr);
    // An empty input may come with a null pointer, so fwrite is skipped at size 0.
    FUZZ_CHECK(size == 0 || std::fwrite(data, 1, size, f) == size);
    // Buffered bytes may reach the disk only at fclose, so a write error can first show here.
    FUZZ_CHECK(std::fclose(f) == 0);
}

std::vector<std::uint8_t> read_file(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives the same empty result as an empty one; callers tell by
    // checking the size.
    if (f == nullptr) return bytes;
    std::uint8_t chunk[8192];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(f);
    return bytes;
}

bool is_table_depth(std::int32_t d) { return tamrik::detail::color_table_entries(d) > 0; }

void check_invariants(const tamrik::BmpImage& image) {
    FUZZ_CHECK(image.width() >= 1);
    FUZZ_CHECK(image.height() >= 1);
    FUZZ_CHECK(tamrik::detail::is_valid_bit_depth(image.bit_depth()));
    FUZZ_CHECK(image.has_color_table() == is_table_depth(image.bit_depth()));
    // The corners are in the image (a sanitizer sees any stray access).
    volatile std::uint8_t sink = image.at(0, 0).alpha;
    sink = image.at(image.width() - 1, image.height() - 1).alpha;
    (void)sink;
}

bool same_content(const tamrik::BmpImage& a, const tamrik::BmpImage& b) {
    // Sizes and depth come first because the loops below use a's bounds for both images.
    if (a.bit_depth() != b.bit_depth() || a.width() != b.width() || a.height() != b.height()) return false;
    if (a.has_color_table() != b.has_color_table()) return false;
    if (a.has_color_table()) {
        for (std::int32_t n = 0; n < a.color_count(); ++n) {
            if (!(a.get_color(n) == b.get_color(n))) return false;
        }
    }
    for (std::int32_t i = 0; i < a.width(); ++i) {
        for (std::int32_t j = 0; j < a.height(); ++j) {
            if (!(a.get_pixel(i, j) == b.get_pixel(i, j))) return false;
        }
    }
    return true;
}

void fill_image(tamrik::BmpImage& image, Input& in, std::int32_t width, std::int32_t height, std::int32_t depth) {
    FUZZ_CHECK(image.set_size(width, height));
    FUZZ_CHECK(image.set_bit_depth(depth));
    // Few distinct colours, so that equal colours (transparency, uniform
    // areas) are common.
    tamrik::Pixel colours[4];
    for (tamrik::Pixel& c : colours) c = in.pixel();
    for (std::int32_t j = 0; j < height; ++j) {
        for (std::int32_t i = 0; i < width; ++i) {
            // One byte per pixel, row by row. Byte 2 picks colours[2]; byte 40 gives the channels
            // 40, 280 - 256 = 24 and 520 - 512 = 8.
            const std::uint8_t pick = in.byte();
            image.at(i, j) =
                pick < 4 ? colours[pick]
                         : tamrik::Pixel{pick, static_cast<std::uint8_t>(pick * 7),
                                         static_cast<std::uint8_t>(pick * 13), static_cast<std::uint8_t>(i + j)};
        }
    }
    // The flag byte is consumed only at depths with a colour table, because && stops before
    // in.flag() at the others.
    if (image.has_color_table() && in.flag()) {
        const std::int32_t index = in.byte() % image.color_count();
        image.set_color(index, in.pixel());
    }
}

}  // namespace tamrik_fuzz
