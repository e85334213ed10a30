#include "utils/rescale.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "utils/warnings.h"

namespace tamrik {
namespace {

// Every double operation here is a single rounded operation in the written
// order; the build forbids fused multiply-add. Changing the order or the
// grouping changes results in the last bit and so in the bytes.

// floor(value) as a new side: below 1 it becomes 1, beyond the 32-bit range
// it is refused.
bool side_from(double value, std::int32_t& side) {
    const double floored = std::floor(value);
    if (floored < 1.0) {
        side = 1;
        return true;
    }
    if (floored >= 2147483648.0) return false;
    side = static_cast<std::int32_t>(floored);
    return true;
}

// The 64-bit product equals the 32-bit one whenever that does not overflow.
bool percent_side(std::int32_t old_side, std::int32_t size, std::int32_t& side) {
    const std::int64_t product = static_cast<std::int64_t>(old_side) * size;
    return side_from(static_cast<double>(product) * 0.01, side);
}

// The side that keeps the aspect ratio when the other side becomes size.
bool scaled_side(std::int32_t size, std::int32_t old_given, std::int32_t old_other, std::int32_t& side) {
    const double ratio = static_cast<double>(size) / static_cast<double>(old_given);
    return side_from(ratio * static_cast<double>(old_other), side);
}

bool new_size(char mode, std::int32_t ow, std::int32_t oh, std::int32_t size, std::int32_t& nw,
              std::int32_t& nh) {
    if (mode == 'F') mode = ow > oh ? 'W' : 'H';
    switch (mode) {
    case 'P':
        return percent_side(ow, size, nw) && percent_side(oh, size, nh);
    case 'W':
        nw = size < 1 ? 1 : size;
        return scaled_side(size, ow, oh, nh);
    case 'H':
        nh = size < 1 ? 1 : size;
        return scaled_side(size, oh, ow, nw);
    default:
        return false;
    }
}

// Where target position k of new_count falls between source positions:
// the whole source position and the fraction beyond it. Only for
// k < new_count - 1, so the divisor is at least 1 and 0 <= s <= old_count - 1.
struct SourcePosition {
    std::int32_t whole;
    double fraction;
};

SourcePosition source_position(std::int32_t k, std::int32_t old_count, std::int32_t new_count) {
    const double s = (static_cast<double>(k) * (static_cast<double>(old_count) - 1.0)) /
                     (static_cast<double>(new_count) - 1.0);
    const auto whole = static_cast<std::int32_t>(std::floor(s));
    return {whole, s - static_cast<double>(whole)};
}

// Truncation toward zero, then the low 8 bits. The weighted sums lie in
// (-1, 256), where the conversion is defined.
std::uint8_t channel(double value) { return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value)); }

double to_double(std::uint8_t byte) { return static_cast<double>(byte); }

// Between two pixels with weight t on the second.
void blend_two(Pixel& out, Pixel p0, Pixel p1, double t) {
    const double rest = 1.0 - t;
    out.red = channel(to_double(p1.red) * t + to_double(p0.red) * rest);
    out.green = channel(to_double(p1.green) * t + to_double(p0.green) * rest);
    out.blue = channel(to_double(p1.blue) * t + to_double(p0.blue) * rest);
}

struct Weights {
    double a, b, c, d;
};

// a = (I, J), b = (I + 1, J), c = (I, J + 1), d = (I + 1, J + 1).
Weights weights_at(double u, double v) {
    const double uv = u * v;
    return {((1.0 - u) - v) + uv, u - uv, v - uv, uv};
}

// Red and green are summed in one order, blue in another; both orders are
// part of the result.
double red_green_sum(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, const Weights& w) {
    return ((to_double(b) * w.b + to_double(c) * w.c) + to_double(d) * w.d) + to_double(a) * w.a;
}

double blue_sum(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, const Weights& w) {
    return ((to_double(d) * w.d + to_double(a) * w.a) + to_double(b) * w.b) + to_double(c) * w.c;
}

void blend_four(Pixel& out, Pixel a, Pixel b, Pixel c, Pixel d, double u, double v) {
    const Weights w = weights_at(u, v);
    out.red = channel(red_green_sum(a.red, b.red, c.red, d.red, w));
    out.green = channel(red_green_sum(a.green, b.green, c.green, d.green, w));
    out.blue = channel(blue_sum(a.blue, b.blue, c.blue, d.blue, w));
}

void interpolate(const BmpImage& source, BmpImage& target) {
    const std::int32_t ow = source.width();
    const std::int32_t oh = source.height();
    const std::int32_t nw = target.width();
    const std::int32_t nh = target.height();
    for (std::int32_t j = 0; j < nh - 1; ++j) {
        const SourcePosition y = source_position(j, oh, nh);
        for (std::int32_t i = 0; i < nw - 1; ++i) {
            const SourcePosition x = source_position(i, ow, nw);
            blend_four(target.at(i, j), source.at(x.whole, y.whole), source.at(x.whole + 1, y.whole),
                       source.at(x.whole, y.whole + 1), source.at(x.whole + 1, y.whole + 1), x.fraction,
                       y.fraction);
        }
        blend_two(target.at(nw - 1, j), source.at(ow - 1, y.whole), source.at(ow - 1, y.whole + 1), y.fraction);
    }
    for (std::int32_t i = 0; i < nw - 1; ++i) {
        const SourcePosition x = source_position(i, ow, nw);
        blend_two(target.at(i, nh - 1), source.at(x.whole, oh - 1), source.at(x.whole + 1, oh - 1), x.fraction);
    }
    target.at(nw - 1, nh - 1) = source.at(ow - 1, oh - 1);
}

void warn_unknown_mode(char mode) {
    if (!warnings_enabled()) return;
    char text[1024];
    std::snprintf(text, sizeof text, "Quorbel Error: Unknown rescale mode %c requested\n", mode);
    deliver_warning(text);
}

}  // namespace

bool rescale(BmpImage& image, char mode, std::int32_t size) {
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(mode)));
    // An unset resolution field takes the default before the mode is looked
    // at, so a refused call stores it too.
    image.horizontal_dpi();
    image.vertical_dpi();
    if (upper != 'P' && upper != 'W' && upper != 'H' && upper != 'F') {
        warn_unknown_mode(mode);
        return false;
    }
    std::int32_t nw = 0;
    std::int32_t nh = 0;
    if (!new_size(upper, image.width(), image.height(), size, nw, nh)) return false;

    // Built aside from the untouched input and swapped in, so a failure
    // leaves the input as it was.
    BmpImage resized;
    if (!resized.set_size(nw, nh)) return false;
    interpolate(image, resized);
    resized.set_pels_per_meter(image.x_pels_per_meter(), image.y_pels_per_meter());
    image.swap(resized);
    return true;
}

}  // namespace tamrik
