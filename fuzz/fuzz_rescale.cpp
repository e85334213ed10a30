// rescale with a fuzzed small image, mode and size. The new size must follow
// the documented rules (or the call is refused and the image left as it
// was), the result is 24 bits without a colour table, and every pixel is
// the plain reference resize's (tests/reference_rescale.h); besides, the
// corner is the old corner whole, every other alpha is 0, every channel
// lies within the source's range (one below its minimum at worst), and a
// same-size rescale keeps every colour.

#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "reference_rescale.h"
#include "tamrik/rescale.h"
#include "tamrik/warnings.h"

using tamrik::BmpImage;
using tamrik::Pixel;
using namespace tamrik_fuzz;

namespace {

// New sizes beyond the input's pixel cap (the first byte picks it) are not
// attempted; sides beyond the 32-bit range are, as they must be refused
// before any allocation.
int warnings_seen = 0;
std::string last_warning;
void record_warning(const char* text, std::size_t length) {
    ++warnings_seen;
    last_warning.assign(text, length);
}

// floor(value) as a side: below 1 it is 1; false beyond the 32-bit range.
bool side(double value, std::int64_t& out) {
    const double floored = std::floor(value);
    if (floored >= 2147483648.0) return false;
    out = floored < 1.0 ? 1 : static_cast<std::int64_t>(floored);
    return true;
}

bool expected_size(char mode, std::int64_t ow, std::int64_t oh, std::int32_t size, std::int64_t& nw, std::int64_t& nh) {
    if (mode == 'F') mode = ow > oh ? 'W' : 'H';
    switch (mode) {
        case 'P':
            return side(static_cast<double>(ow * size) * 0.01, nw) && side(static_cast<double>(oh * size) * 0.01, nh);
        case 'W':
            nw = size < 1 ? 1 : size;
            return side(static_cast<double>(size) / static_cast<double>(ow) * static_cast<double>(oh), nh);
        case 'H':
            nh = size < 1 ? 1 : size;
            return side(static_cast<double>(size) / static_cast<double>(oh) * static_cast<double>(ow), nw);
        default: return false;
    }
}

std::int32_t fuzzed_size(Input& in) {
    switch (in.byte() % 4) {
        case 0: return in.in_range(-8, 120);
        case 1: return static_cast<std::int32_t>(in.u32() % 65536) - 32768;
        default: return in.i32();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    initialise();
    tamrik::set_warning_text_handler(record_warning);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::uint64_t rescale_cap = pixel_cap_for(in.byte());
    const std::int32_t ow = in.byte() % 32 + 1;
    const std::int32_t oh = in.byte() % 32 + 1;
    const std::int32_t depths[] = {1, 4, 8, 16, 24, 32};
    BmpImage image;
    fill_image(image, in, ow, oh, depths[in.byte() % 6]);
    if (in.flag()) {
        const std::int32_t x = in.i32();
        const std::int32_t y = in.i32();
        image.set_pels_per_meter(x, y);
    }
    const char mode = static_cast<char>(in.byte());
    const std::int32_t new_size = fuzzed_size(in);
    const bool warn = in.flag();
    warn ? tamrik::enable_warnings() : tamrik::disable_warnings();

    const char upper = mode >= 'a' && mode <= 'z' ? static_cast<char>(mode - 'a' + 'A') : mode;
    const bool known_mode = upper == 'P' || upper == 'W' || upper == 'H' || upper == 'F';
    std::int64_t nw = 0, nh = 0;
    const bool fits = known_mode && expected_size(upper, ow, oh, new_size, nw, nh);
    if (fits && static_cast<std::uint64_t>(nw) * static_cast<std::uint64_t>(nh) > rescale_cap) return 0;

    // A copy is the same image; reading the source's resolution stores the
    // default into an unset field of the source.
    const std::int32_t x_pels = image.x_pels_per_meter(), y_pels = image.y_pels_per_meter();
    const auto stored = [](std::int32_t v) { return v == 0 ? 3780 : v; };
    BmpImage before(image);
    FUZZ_CHECK(same_content(before, image));
    FUZZ_CHECK(image.x_pels_per_meter() == stored(x_pels) && image.y_pels_per_meter() == stored(y_pels));
    FUZZ_CHECK(before.x_pels_per_meter() == stored(x_pels) && before.y_pels_per_meter() == stored(y_pels));
    image.set_pels_per_meter(x_pels, y_pels);

    warnings_seen = 0;
    const bool result = tamrik::rescale(image, mode, new_size);
    check_invariants(image);
    FUZZ_CHECK(result == fits);
    FUZZ_CHECK(image.x_pels_per_meter() == stored(x_pels) && image.y_pels_per_meter() == stored(y_pels));
    if (!known_mode && warn) {
        // The whole text, a mode of '\0' included.
        const std::string text = "Quorbel Error: Unknown rescale mode " + std::string(1, mode) + " requested\n";
        FUZZ_CHECK(warnings_seen == 1 && last_warning == text);
    } else {
        FUZZ_CHECK(warnings_seen == 0);
    }
    if (!result) {
        FUZZ_CHECK(same_content(image, before));
        return 0;
    }

    FUZZ_CHECK(image.width() == nw && image.height() == nh);
    FUZZ_CHECK(image.bit_depth() == 24);
    FUZZ_CHECK(!image.has_color_table());
    const BmpImage reference = tamrik_test::reference_rescale(before, image.width(), image.height());
    for (std::int32_t i = 0; i < image.width(); ++i) {
        for (std::int32_t j = 0; j < image.height(); ++j)
            FUZZ_CHECK(image.get_pixel(i, j) == reference.get_pixel(i, j));
    }
    std::uint8_t low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    for (std::int32_t i = 0; i < ow; ++i) {
        for (std::int32_t j = 0; j < oh; ++j) {
            const Pixel p = before.get_pixel(i, j);
            const std::uint8_t c[3] = {p.blue, p.green, p.red};
            for (int k = 0; k < 3; ++k) {
                if (c[k] < low[k]) low[k] = c[k];
                if (c[k] > high[k]) high[k] = c[k];
            }
        }
    }
    const bool same_size = nw == ow && nh == oh;
    for (std::int32_t i = 0; i < image.width(); ++i) {
        for (std::int32_t j = 0; j < image.height(); ++j) {
            const Pixel p = image.get_pixel(i, j);
            if (i == image.width() - 1 && j == image.height() - 1) {
                FUZZ_CHECK(p == before.get_pixel(ow - 1, oh - 1));
                continue;
            }
            FUZZ_CHECK(p.alpha == 0);
            const std::uint8_t c[3] = {p.blue, p.green, p.red};
            for (int k = 0; k < 3; ++k) {
                FUZZ_CHECK(c[k] <= high[k]);
                FUZZ_CHECK(c[k] + 1 >= low[k]);
            }
            if (same_size) {
                const Pixel q = before.get_pixel(i, j);
                FUZZ_CHECK(p.blue == q.blue && p.green == q.green && p.red == q.red);
            }
        }
    }
    return 0;
}
