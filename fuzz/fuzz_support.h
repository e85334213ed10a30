#pragma once

// Shared pieces of the fuzz harnesses: the check that turns a broken
// promise into a crash the fuzzer keeps, a reader of fuzzed bytes, a
// scratch folder, and the invariants every image keeps.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tamrik/bmp_image.h"
#include "tamrik/pixel.h"

namespace tamrik_fuzz {

// The reader's pixel limit in the harnesses (1 MiB of pixels at most):
// larger headers are refused, so that the fuzzer looks for faults rather
// than running out of memory. Most inputs get the cheap limit, so that no
// run spends long filling a big image that a few header bytes announced;
// one selector value in 256 (a byte of the input the call under test
// ignores) gets the full one: a full-size input costs some 64 cheap ones. Nothing in the reader depends on the limit's
// value; sizes near the 32-bit edges are the hostile-header tests' task.
constexpr std::uint64_t pixel_cap = std::uint64_t{1} << 18;
constexpr std::uint64_t cheap_pixel_cap = std::uint64_t{1} << 12;
constexpr std::uint64_t pixel_cap_for(std::uint8_t selector) { return selector == 0xFF ? pixel_cap : cheap_pixel_cap; }

// Called by every harness's LLVMFuzzerInitialize.
void initialise();

[[noreturn]] void fail(const char* file, int line, const char* what);

}  // namespace tamrik_fuzz

// A broken promise: reported and aborted, so libFuzzer saves the input and
// the replay runner fails.
#define FUZZ_CHECK(condition)                                                  \
    do {                                                                       \
        if (!(condition)) ::tamrik_fuzz::fail(__FILE__, __LINE__, #condition); \
    } while (false)

namespace tamrik_fuzz {

// Takes values from the front of the fuzzed bytes; past the end every value
// is 0, so any input is a valid one.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::uint32_t u32() {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= static_cast<std::uint32_t>(byte()) << (8 * k);
        return v;
    }
    std::int32_t i32();
    bool flag() { return (byte() & 1) != 0; }
    // A value in [lo, hi].
    std::int32_t in_range(std::int32_t lo, std::int32_t hi) {
        return lo + static_cast<std::int32_t>(u32() % static_cast<std::uint32_t>(hi - lo + 1));
    }
    // A position or bound: mostly near the images, sometimes anywhere in
    // the 32-bit range, the extremes included.
    std::int32_t coordinate();
    tamrik::Pixel pixel() {
        const std::uint8_t b = byte(), g = byte(), r = byte(), a = byte();
        return tamrik::Pixel{b, g, r, a};
    }
    std::size_t remaining() const { return size_ - pos_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A folder of this process under the temporary folder, removed at exit;
// scratch_path(name) names a file inside it.
std::string scratch_path(const std::string& name);
void write_file(const std::string& path, const std::uint8_t* data, std::size_t size);
std::vector<std::uint8_t> read_file(const std::string& path);

bool is_table_depth(std::int32_t depth);

// What every operation leaves: at least 1 by 1, a valid depth, a colour
// table exactly at 1, 4 and 8 bits, every pixel reachable.
void check_invariants(const tamrik::BmpImage& image);

// Depth, size, colour table and pixels equal; resolution not compared.
bool same_content(const tamrik::BmpImage& a, const tamrik::BmpImage& b);

// An image of the given size and depth whose pixels come from the input.
void fill_image(tamrik::BmpImage& image, Input& in, std::int32_t width, std::int32_t height, std::int32_t depth);

}  // namespace tamrik_fuzz
