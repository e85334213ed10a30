/*
 * Computes the interior pixels of a bilinear rescale with results that are the same to the byte
 * whichever routine does it. ColumnPlan::make runs first and works out, once for all rows, which
 * two source columns and which fraction each target column uses. A Band then borrows a slice of
 * those arrays, so the plan must outlive its bands. The fill functions blend two source rows for
 * one band, reading either the rows themselves or planes that were expanded earlier for that same
 * band. Each path repeats the operations of interior_pixel in the same order, since the rounding
 * depends on it.
 */
#include "ops/rescale_bands.h"

#include <algorithm>
#include <cmath>

namespace tamrik::detail {
// The first and last positions of both sides coincide. With k = 3, old_count = 5 and new_count =
// 9, s = 3 * 4 / 8 = 1.5, so whole is 1, next is 2 and both fractions are 0.5.
Sample sample_at(std::int32_t k, std::int32_t old_count, std::int32_t new_count) {
    const double s =
        (static_cast<double>(k) * (static_cast<double>(old_count) - 1.0)) / (static_cast<double>(new_count) - 1.0);
    const auto whole = static_cast<std::int32_t>(std::floor(s));
    const double fraction = s - static_cast<double>(whole);
    // The clamp matters when old_count is 1, or when s lands on the last position: next then
    // equals whole and no read passes the end of the row.
    return {whole, std::min(whole + 1, old_count - 1), fraction, 1.0 - fraction};
}

// The arrays are filled in one pass over the columns, then the groups are derived from the
// finished left_columns and right_columns. After false the plan may be partly allocated and must
// not be used.
bool ColumnPlan::make(std::int32_t old_count, std::int32_t new_count, std::int32_t group) {
    const auto columns = static_cast<std::size_t>(new_count - 1);
    group_columns = group;
    fractions = allocate_array<double>(columns);
    rests = allocate_array<double>(columns);
    left_columns = allocate_array<std::int32_t>(columns);
    right_columns = allocate_array<std::int32_t>(columns);
    if (!fractions || !rests || !left_columns || !right_columns) return false;
    for (std::int32_t i = 0; i < new_count - 1; ++i) {
        const Sample x = sample_at(i, old_count, new_count);
        fractions[i] = x.fraction;
        rests[i] = x.rest;
        left_columns[i] = x.whole;
        right_columns[i] = x.next;
    }
    // Kernels that work on planes need no groups, so window_first and picks stay unallocated.
    if (group == 0) return true;
    const std::int32_t groups = (new_count - 1) / group, window = 2 * group;
    // The extra element keeps the request above zero when the columns do not fill one group, as
    // with 5 columns in groups of 8.
    window_first = allocate_array<std::int32_t>(static_cast<std::size_t>(groups) + 1);
    picks = allocate_array<std::int32_t>(static_cast<std::size_t>(groups) * window + 1);
    if (!window_first || !picks) return false;
    for (std::int32_t g = 0; g < groups; ++g) {
        const std::int32_t k = g * group;
        const std::int32_t start = left_columns[k];
        // Left columns never decrease, so the group's first left and last right column bound all
        // its reads. The second test keeps the full-width load inside the row. For groups of 4,
        // going from 100 to 200 columns, group 0 has left columns 0, 0, 0, 1 and last right column
        // 2: it fits a window of 8 at 0. Going from 1000 to 100, its last right column is 31, so
        // it gets -1 and absolute picks.
        const bool fits = right_columns[k + group - 1] - start < window && start + window <= old_count;
        const std::int32_t base = fits ? start : 0;
        window_first[g] = fits ? start : -1;
        std::int32_t* out = picks.get() + static_cast<std::size_t>(g) * static_cast<std::size_t>(window);
        for (std::int32_t c = 0; c < group; ++c) {
            out[c] = left_columns[k + c] - base;
            out[group + c] = right_columns[k + c] - base;
        }
    }
    return true;
}

// Pointers are moved so that index 0 means target column i0. If i0 is not a multiple of the plan's
// groups, group_columns becomes 0, whole_groups() returns 0 and a row kernel does the whole band
// one column at a time.
Band::Band(const ColumnPlan& plan, std::int32_t i0, std::int32_t i1)
    : first(i0),
      end(i1),
      fractions(plan.fractions.get() + i0),
      rests(plan.rests.get() + i0),
      left_columns(plan.left_columns.get() + i0),
      right_columns(plan.right_columns.get() + i0),
      group_columns(plan.group_columns != 0 && i0 % plan.group_columns == 0 ? plan.group_columns : 0) {
    if (group_columns != 0) {
        window_first = plan.window_first.get() + i0 / group_columns;
        // Each group holds two picks per column, so group i0 / group_columns starts at 2 * i0: for
        // i0 = 1024 in groups of 8, that is group 128 and entry 2048.
        picks = plan.picks.get() + std::size_t{2} * static_cast<std::size_t>(i0);
    }
}

// The band may hold at most band_columns columns; a longer one would run from one plane into the
// next.
void RowPlanes::load_columns(std::int32_t k0, const Pixel* source_row, const Band& band) {
    std::uint8_t* out = bytes.get();
    for (std::int32_t k = k0; k < band.end - band.first; ++k) {
        const Pixel left = source_row[band.left_columns[k]];
        const Pixel right = source_row[band.right_columns[k]];
        // Plane p starts at p * band_columns, the same layout that plane() reads: right_green (4)
        // of column 10 is byte 4106.
        out[left_blue * band_columns + k] = left.blue;
        out[left_green * band_columns + k] = left.green;
        out[left_red * band_columns + k] = left.red;
        out[right_blue * band_columns + k] = right.blue;
        out[right_green * band_columns + k] = right.green;
        out[right_red * band_columns + k] = right.red;
    }
}

void expand_row(RowPlanes& planes, const Pixel* source_row, const Band& band) {
    planes.load_columns(0, source_row, band);
}

// A and B are the left and right neighbours in the upper source row, C and
// D those in the lower one.
void fill_interior_columns(std::int32_t k0, Pixel* out, const Band& band, const RowPlanes& upper,
                           const RowPlanes& lower, const Sample& y) {
    using P = RowPlanes;
    // Relies on the Plane enumerators running blue, green, red on each side, so blue + 1 and blue
    // + 2 reach the other channels.
    auto pixel = [](const RowPlanes& r, std::int32_t k, P::Plane blue) {
        return Pixel{r.plane(blue)[k], r.plane(static_cast<P::Plane>(blue + 1))[k],
                     r.plane(static_cast<P::Plane>(blue + 2))[k], 0};
    };
    // Fractions and planes are indexed from the start of the band, but out from the start of the
    // target row, hence band.first + k.
    for (std::int32_t k = k0; k < band.end - band.first; ++k) {
        out[band.first + k] =
            interior_pixel(pixel(upper, k, P::left_blue), pixel(upper, k, P::right_blue), pixel(lower, k, P::left_blue),
                           pixel(lower, k, P::right_blue), band.fractions[k], band.rests[k], y.fraction);
    }
}

// The row kernels call this with k0 just past their last whole group, so it finishes the
// remainder, or the whole band when there are no groups.
void fill_columns_from_rows(std::int32_t k0, Pixel* out, const Band& band, const Pixel* upper, const Pixel* lower,
                            const Sample& y) {
    for (std::int32_t k = k0; k < band.end - band.first; ++k) {
        const std::int32_t left = band.left_columns[k], right = band.right_columns[k];
        out[band.first + k] = interior_pixel(upper[left], upper[right], lower[left], lower[right], band.fractions[k],
                                             band.rests[k], y.fraction);
    }
}

void fill_interior_scalar(Pixel* out, const Band& band, const RowPlanes& upper, const RowPlanes& lower,
                          const Sample& y) {
    fill_interior_columns(0, out, band, upper, lower, y);
}

// Handles columns two by two and leaves an odd last one to fill_interior_columns: a band of 5 does
// columns 0 to 3 here and column 4 there. Without the vector extension k stays 0 and the whole
// band goes there.
void fill_interior_pairs(Pixel* out, const Band& band, const RowPlanes& upper, const RowPlanes& lower,
                         const Sample& y) {
    std::int32_t k = 0;
#if defined(__GNUC__)
    // Two target columns at once, one in each lane; every lane operation is
    // the same single rounded operation as the scalar one.
    typedef double Double2 __attribute__((vector_size(16)));
    // Eight bytes give two lanes, as many as Double2 has, which __builtin_convertvector requires.
    typedef std::int32_t Int2 __attribute__((vector_size(8)));
    using P = RowPlanes;
    const Double2 v = {y.fraction, y.fraction};
    for (; k + 1 < band.end - band.first; k += 2) {
        const Double2 u = {band.fractions[k], band.fractions[k + 1]};
        const Double2 rest = {band.rests[k], band.rests[k + 1]};
        const Double2 uv = u * v;
        // With u = 0.5 and v = 0.25, uv is 0.125 and the weights are wa = 0.375, wb = 0.375, wc =
        // 0.125 and wd = 0.125, which add up to 1.
        const Double2 wa = (rest - v) + uv;
        const Double2 wb = u - uv;
        const Double2 wc = v - uv;
        const Double2 wd = uv;
        auto pair = [k](const RowPlanes& r, P::Plane p) {
            const std::uint8_t* bytes = r.plane(p) + k;
            return Double2{to_double(bytes[0]), to_double(bytes[1])};
        };
        // Red and green start their sum at B, blue at D, as in interior_pixel. Reordering the
        // terms could shift the last bit and, after truncation toward zero, change a byte.
        const Int2 red = __builtin_convertvector(((pair(upper, P::right_red) * wb + pair(lower, P::left_red) * wc) +
                                                  pair(lower, P::right_red) * wd) +
                                                     pair(upper, P::left_red) * wa,
                                                 Int2);
        const Int2 green =
            __builtin_convertvector(((pair(upper, P::right_green) * wb + pair(lower, P::left_green) * wc) +
                                     pair(lower, P::right_green) * wd) +
                                        pair(upper, P::left_green) * wa,
                                    Int2);
        const Int2 blue = __builtin_convertvector(((pair(lower, P::right_blue) * wd + pair(upper, P::left_blue) * wa) +
                                                   pair(upper, P::right_blue) * wb) +
                                                      pair(lower, P::left_blue) * wc,
                                                  Int2);
        for (int lane = 0; lane < 2; ++lane) {
            out[band.first + k + lane] =
                Pixel{static_cast<std::uint8_t>(blue[lane]), static_cast<std::uint8_t>(green[lane]),
                      static_cast<std::uint8_t>(red[lane]), 0};
        }
    }
#endif
    fill_interior_columns(k, out, band, upper, lower, y);
}

}  // namespace tamrik::detail
