/*
 * Resizes images by bilinear interpolation, one band of target rows at a time. A Band is allocated
 * once and then planned for a range of rows, and its row tables serve each target column.
 * ColumnPlanes gathers the bytes that those rows need from one source column, and the fill
 * functions blend a left and a right set into one target column. Planes match only the plan they
 * were loaded under, so a new plan means loading them again.
 */
#include "utils/rescale_bands.h"

#include <algorithm>
#include <cmath>

namespace tamrik::detail {
// Maps the first and last positions of both ranges onto each other. With old_count 4 and new_count
// 7, k = 3 gives s = 3 * 3 / 6 = 1.5, so whole 1, next 2, and both weights 0.5. The product is
// formed in double, so it cannot overflow 32 bits.
Sample sample_at(std::int32_t k, std::int32_t old_count, std::int32_t new_count) {
    const double s = (static_cast<double>(k) * (static_cast<double>(old_count) - 1.0)) /
                     (static_cast<double>(new_count) - 1.0);
    const auto whole = static_cast<std::int32_t>(std::floor(s));
    const double fraction = s - static_cast<double>(whole);
    // The clamp matters when old_count is 1: s is 0, and whole + 1 would lie past the only source
    // position.
    return {whole, std::min(whole + 1, old_count - 1), fraction, 1.0 - fraction};
}

// Sizes the arrays for a full band, so plan can be repeated for any range of up to band_rows rows
// without allocating again.
bool Band::allocate() {
    samples = allocate_array<Sample>(band_rows);
    fractions = allocate_array<double>(band_rows);
    upper_rows = allocate_array<std::int32_t>(band_rows);
    lower_rows = allocate_array<std::int32_t>(band_rows);
    return samples && fractions && upper_rows && lower_rows;
}

// Needs a successful allocate and j1 - j0 <= band_rows. Slots count from the band's start: in a
// band from 1024, row 1030 uses slot 6.
void Band::plan(std::int32_t j0, std::int32_t j1, std::int32_t old_count, std::int32_t new_count) {
    first = j0;
    end = j1;
    for (std::int32_t j = j0; j < j1; ++j) {
        samples[j - j0] = sample_at(j, old_count, new_count);
        fractions[j - j0] = samples[j - j0].fraction;
        upper_rows[j - j0] = samples[j - j0].whole;
        lower_rows[j - j0] = samples[j - j0].next;
    }
}

void ColumnPlanes::load_rows(std::int32_t k0, const Pixel* source_column, const Band& band) {
    std::uint8_t* out = bytes.get();
    for (std::int32_t k = k0; k < band.end - band.first; ++k) {
        const Pixel upper = source_column[band.upper_rows[k]];
        const Pixel lower = source_column[band.lower_rows[k]];
        // Planes start at multiples of band_rows even in a short band, as plane() expects: row 2
        // of upper_red is byte 2 * 1024 + 2 = 2050.
        out[upper_blue * band_rows + k] = upper.blue;
        out[upper_green * band_rows + k] = upper.green;
        out[upper_red * band_rows + k] = upper.red;
        out[lower_blue * band_rows + k] = lower.blue;
        out[lower_green * band_rows + k] = lower.green;
        out[lower_red * band_rows + k] = lower.red;
    }
}

void expand_column(ColumnPlanes& planes, const Pixel* source_column, const Band& band) {
    planes.load_rows(0, source_column, band);
}

// A and B are the upper neighbours in the left and right source columns, C
// and D the lower ones.
void fill_interior_rows(std::int32_t k0, Pixel* out, const Band& band, const ColumnPlanes& left,
                    const ColumnPlanes& right, const Sample& x) {
    using P = ColumnPlanes;
    for (std::int32_t k = k0; k < band.end - band.first; ++k) {
        const double v = band.fractions[k];
        const double uv = x.fraction * v;
        // The four weights share one product. For fractions 0.5 across and 0.25 down, uv is 0.125,
        // wa and wb are 0.375, wc and wd 0.125, which add up to 1.
        const double wa = (x.rest - v) + uv, wb = x.fraction - uv, wc = v - uv, wd = uv;
        auto a = [&](P::Plane p) { return to_double(left.plane(p)[k]); };
        auto b = [&](P::Plane p) { return to_double(right.plane(p)[k]); };
        Pixel& o = out[band.first + k];
        o.red = channel(((b(P::upper_red) * wb + a(P::lower_red) * wc) + b(P::lower_red) * wd) + a(P::upper_red) * wa);
        o.green = channel(((b(P::upper_green) * wb + a(P::lower_green) * wc) + b(P::lower_green) * wd) +
                          a(P::upper_green) * wa);
        // Blue adds its terms in another order than red and green, and fill_interior_pairs repeats
        // that order; making them alike could change bytes.
        o.blue = channel(((b(P::lower_blue) * wd + a(P::upper_blue) * wa) + b(P::upper_blue) * wb) +
                         a(P::lower_blue) * wc);
        o.alpha = 0;
    }
}

void fill_interior_scalar(Pixel* out, const Band& band, const ColumnPlanes& left, const ColumnPlanes& right,
                          const Sample& x) {
    fill_interior_rows(0, out, band, left, right, x);
}

void fill_interior_pairs(Pixel* out, const Band& band, const ColumnPlanes& left, const ColumnPlanes& right,
                         const Sample& x) {
    std::int32_t k = 0;
#if defined(__GNUC__)
    // Two target rows at once, one in each lane; every lane operation is
    // the same single rounded operation as the scalar one.
    typedef double Double2 __attribute__((vector_size(16)));
    typedef std::int32_t Int2 __attribute__((vector_size(8)));
    using P = ColumnPlanes;
    const Double2 u = {x.fraction, x.fraction};
    const Double2 rest = {x.rest, x.rest};
    // Stops before an incomplete pair: with 5 rows it handles 0 to 3 and leaves k = 4.
    for (; k + 1 < band.end - band.first; k += 2) {
        const Double2 v = {band.fractions[k], band.fractions[k + 1]};
        const Double2 uv = u * v;
        const Double2 wa = (rest - v) + uv;
        const Double2 wb = u - uv;
        const Double2 wc = v - uv;
        const Double2 wd = uv;
        auto pair = [k](const ColumnPlanes& c, P::Plane p) {
            const std::uint8_t* bytes = c.plane(p) + k;
            return Double2{to_double(bytes[0]), to_double(bytes[1])};
        };
        // The conversion truncates toward zero as channel() does, so a sum just below 0 becomes 0.
        const Int2 red = __builtin_convertvector(((pair(right, P::upper_red) * wb + pair(left, P::lower_red) * wc) +
                                                  pair(right, P::lower_red) * wd) +
                                                     pair(left, P::upper_red) * wa,
                                                 Int2);
        const Int2 green =
            __builtin_convertvector(((pair(right, P::upper_green) * wb + pair(left, P::lower_green) * wc) +
                                     pair(right, P::lower_green) * wd) +
                                        pair(left, P::upper_green) * wa,
                                    Int2);
        const Int2 blue = __builtin_convertvector(((pair(right, P::lower_blue) * wd + pair(left, P::upper_blue) * wa) +
                                                   pair(right, P::upper_blue) * wb) +
                                                      pair(left, P::lower_blue) * wc,
                                                  Int2);
        for (int lane = 0; lane < 2; ++lane) {
            out[band.first + k + lane] = Pixel{static_cast<std::uint8_t>(blue[lane]), static_cast<std::uint8_t>(green[lane]),
                                               static_cast<std::uint8_t>(red[lane]), 0};
        }
    }
#endif
    // Finishes an odd last row, or does the whole band where the vector code is not compiled and k
    // is still 0.
    fill_interior_rows(k, out, band, left, right, x);
}

}  // namespace tamrik::detail
