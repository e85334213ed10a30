#include "tamrik/rescale.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "image/allocation.h"
#include "tamrik/warnings.h"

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

// Where target position k of new_count falls between source positions: the
// whole source position, its neighbour (clamped onto the last position), the
// fraction beyond the whole one and 1 - fraction. Only for k < new_count - 1,
// so the divisor is at least 1 and 0 <= s <= old_count - 1.
struct Sample {
    std::int32_t whole;
    std::int32_t next;
    double fraction;
    double rest;
};

Sample sample_at(std::int32_t k, std::int32_t old_count, std::int32_t new_count) {
    const double s = (static_cast<double>(k) * (static_cast<double>(old_count) - 1.0)) /
                     (static_cast<double>(new_count) - 1.0);
    const auto whole = static_cast<std::int32_t>(std::floor(s));
    const double fraction = s - static_cast<double>(whole);
    return {whole, std::min(whole + 1, old_count - 1), fraction, 1.0 - fraction};
}

// Truncation toward zero, then the low 8 bits. The weighted sums lie in
// (-1, 256), where the conversion is defined.
std::uint8_t channel(double value) { return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value)); }

double to_double(std::uint8_t byte) { return static_cast<double>(byte); }

// Between two pixels with weight t on the second and rest = 1 - t on the
// first; alpha 0.
Pixel blend_two(Pixel p0, Pixel p1, double t, double rest) {
    Pixel out{0, 0, 0, 0};
    out.red = channel(to_double(p1.red) * t + to_double(p0.red) * rest);
    out.green = channel(to_double(p1.green) * t + to_double(p0.green) * rest);
    out.blue = channel(to_double(p1.blue) * t + to_double(p0.blue) * rest);
    return out;
}

// Target rows are worked through in bands: per band, the source rows it
// needs are listed once and, for each source column in use, converted to
// doubles once; the band is then filled column by column, the way both
// images keep their pixels. Every read goes to the source, so the order
// changes no result.
constexpr std::int32_t band_rows = 1024;

// A band's needed source rows (J and J + 1 of every target row, ascending)
// and, per target row, where its two lie in that list.
struct Band {
    std::int32_t first = 0, end = 0;  // target rows first .. end - 1
    std::int32_t needed = 0;          // length of rows_needed
    RawArray<Sample> samples;         // per target row
    RawArray<std::int32_t> rows_needed, upper, lower;

    bool allocate() {
        samples = allocate_array<Sample>(band_rows);
        rows_needed = allocate_array<std::int32_t>(2 * band_rows);
        upper = allocate_array<std::int32_t>(band_rows);
        lower = allocate_array<std::int32_t>(band_rows);
        return samples && rows_needed && upper && lower;
    }

    void plan(std::int32_t j0, std::int32_t j1, std::int32_t old_count, std::int32_t new_count) {
        first = j0;
        end = j1;
        needed = 0;
        auto place = [this](std::int32_t row) {
            if (needed == 0 || rows_needed[needed - 1] != row) rows_needed[needed++] = row;
            return needed - 1;
        };
        for (std::int32_t j = j0; j < j1; ++j) {
            const Sample y = samples[j - j0] = sample_at(j, old_count, new_count);
            upper[j - j0] = place(y.whole);
            lower[j - j0] = place(y.next);
        }
    }
};

// One source column's channels at a band's needed rows, as doubles.
struct ColumnValues {
    std::int32_t column = -1;
    RawArray<double> red, green, blue;

    bool allocate() {
        red = allocate_array<double>(2 * band_rows);
        green = allocate_array<double>(2 * band_rows);
        blue = allocate_array<double>(2 * band_rows);
        return red && green && blue;
    }
    void load(const BmpImage& source, std::int32_t c, const Band& band) {
        const Pixel* pixels = source.column(c);
        for (std::int32_t k = 0; k < band.needed; ++k) {
            const Pixel p = pixels[band.rows_needed[k]];
            red[k] = to_double(p.red);
            green[k] = to_double(p.green);
            blue[k] = to_double(p.blue);
        }
        column = c;
    }
};

// The two most recent source columns: neighbouring target columns mostly
// share theirs.
class ColumnCache {
public:
    bool allocate() { return slots_[0].allocate() && slots_[1].allocate(); }
    void forget() { slots_[0].column = slots_[1].column = -1; }
    // Columns c and keep stay loaded; c is returned.
    const ColumnValues& get(const BmpImage& source, std::int32_t c, std::int32_t keep, const Band& band) {
        for (ColumnValues& slot : slots_) {
            if (slot.column == c) return slot;
        }
        ColumnValues& free = slots_[0].column == keep ? slots_[1] : slots_[0];
        free.load(source, c, band);
        return free;
    }

private:
    ColumnValues slots_[2];
};

// The interior rule for target rows first .. end - 1 of one column: left and
// right are source columns I and I + 1.
void fill_interior(Pixel* out, const Band& band, const ColumnValues& left, const ColumnValues& right,
                   const Sample& x) {
    std::int32_t j = band.first;
#if defined(__GNUC__)
    // Two target rows at once, one in each lane; every lane operation is
    // the same single rounded operation as the scalar one.
    typedef double Double2 __attribute__((vector_size(16)));
    typedef std::int32_t Int2 __attribute__((vector_size(8)));
    const Double2 u = {x.fraction, x.fraction};
    const Double2 rest = {x.rest, x.rest};
    for (; j + 1 < band.end; j += 2) {
        const std::int32_t k = j - band.first;
        const std::int32_t a0 = band.upper[k], a1 = band.upper[k + 1];
        const std::int32_t c0 = band.lower[k], c1 = band.lower[k + 1];
        const Double2 v = {band.samples[k].fraction, band.samples[k + 1].fraction};
        const Double2 uv = u * v;
        const Double2 wa = (rest - v) + uv;
        const Double2 wb = u - uv;
        const Double2 wc = v - uv;
        const Double2 wd = uv;
        auto lanes = [&](const RawArray<double>& l, const RawArray<double>& r, Double2& a, Double2& b, Double2& c,
                         Double2& d) {
            a = Double2{l[a0], l[a1]};
            b = Double2{r[a0], r[a1]};
            c = Double2{l[c0], l[c1]};
            d = Double2{r[c0], r[c1]};
        };
        Double2 a, b, c, d;
        lanes(left.red, right.red, a, b, c, d);
        const Int2 red = __builtin_convertvector(((b * wb + c * wc) + d * wd) + a * wa, Int2);
        lanes(left.green, right.green, a, b, c, d);
        const Int2 green = __builtin_convertvector(((b * wb + c * wc) + d * wd) + a * wa, Int2);
        lanes(left.blue, right.blue, a, b, c, d);
        const Int2 blue = __builtin_convertvector(((d * wd + a * wa) + b * wb) + c * wc, Int2);
        out[j] = Pixel{static_cast<std::uint8_t>(blue[0]), static_cast<std::uint8_t>(green[0]),
                       static_cast<std::uint8_t>(red[0]), 0};
        out[j + 1] = Pixel{static_cast<std::uint8_t>(blue[1]), static_cast<std::uint8_t>(green[1]),
                           static_cast<std::uint8_t>(red[1]), 0};
    }
#endif
    for (; j < band.end; ++j) {
        const std::int32_t k = j - band.first;
        const std::int32_t a = band.upper[k], c = band.lower[k];
        const Sample& y = band.samples[k];
        const double uv = x.fraction * y.fraction;
        const double wa = (x.rest - y.fraction) + uv, wb = x.fraction - uv, wc = y.fraction - uv, wd = uv;
        out[j].red = channel(((right.red[a] * wb + left.red[c] * wc) + right.red[c] * wd) + left.red[a] * wa);
        out[j].green =
            channel(((right.green[a] * wb + left.green[c] * wc) + right.green[c] * wd) + left.green[a] * wa);
        out[j].blue = channel(((right.blue[c] * wd + left.blue[a] * wa) + right.blue[a] * wb) + left.blue[c] * wc);
        out[j].alpha = 0;
    }
}

bool interpolate(const BmpImage& source, BmpImage& target) {
    const std::int32_t ow = source.width();
    const std::int32_t oh = source.height();
    const std::int32_t nw = target.width();
    const std::int32_t nh = target.height();
    Band band;
    ColumnCache cache;
    if (!band.allocate() || !cache.allocate()) return false;
    for (std::int32_t j0 = 0; j0 < nh - 1; j0 += band_rows) {
        band.plan(j0, std::min(nh - 1, j0 + band_rows), oh, nh);
        cache.forget();
        for (std::int32_t i = 0; i < nw - 1; ++i) {
            const Sample x = sample_at(i, ow, nw);
            const ColumnValues& left = cache.get(source, x.whole, x.next, band);
            const ColumnValues& right = cache.get(source, x.next, x.whole, band);
            fill_interior(target.column(i), band, left, right, x);
        }
        // The last column: between source rows of the last source column.
        const Pixel* last = source.column(ow - 1);
        Pixel* out = target.column(nw - 1);
        for (std::int32_t j = band.first; j < band.end; ++j) {
            const Sample& y = band.samples[j - band.first];
            out[j] = blend_two(last[y.whole], last[y.next], y.fraction, y.rest);
        }
    }
    // The last row: between source columns of the last source row.
    for (std::int32_t i = 0; i < nw - 1; ++i) {
        const Sample x = sample_at(i, ow, nw);
        target.column(i)[nh - 1] = blend_two(source.column(x.whole)[oh - 1], source.column(x.next)[oh - 1],
                                             x.fraction, x.rest);
    }
    target.at(nw - 1, nh - 1) = source.at(ow - 1, oh - 1);
    return true;
}

void warn_unknown_mode(char mode) {
    if (!warnings_enabled()) return;
    char text[1024];
    // The length comes from the composition: a mode of '\0' is a null byte
    // inside the text.
    const int length = std::snprintf(text, sizeof text, "Quorbel Error: Unknown rescale mode %c requested\n", mode);
    if (length > 0) deliver_warning(text, static_cast<std::size_t>(length));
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
    if (!resized.set_size_for_overwrite(nw, nh)) return false;
    if (!interpolate(image, resized)) return false;
    resized.set_pels_per_meter(image.x_pels_per_meter(), image.y_pels_per_meter());
    image.swap(resized);
    return true;
}

}  // namespace tamrik
