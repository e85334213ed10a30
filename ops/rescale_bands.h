#pragma once

#include <cstdint>

#include "support/allocation.h"
#include "tamrik/pixel.h"

namespace tamrik::detail {

// Every double operation of the interpolation is a single rounded operation
// in the written order; the build forbids fused multiply-add. Changing the
// order or the grouping changes results in the last bit and so in the bytes.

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

Sample sample_at(std::int32_t k, std::int32_t old_count, std::int32_t new_count);

inline double to_double(std::uint8_t byte) { return static_cast<double>(byte); }

// Truncation toward zero, then the low 8 bits. The weighted sums lie in
// (-1, 256), where the conversion is defined.
inline std::uint8_t channel(double value) { return static_cast<std::uint8_t>(static_cast<std::uint32_t>(value)); }

// Where the kernels that expand source rows into planes work through the
// target columns, in bands of at most band_columns.
constexpr std::int32_t band_columns = 1024;

// Every interior target column of a rescale, each with its source columns,
// fraction and 1 - fraction (also alone, for loads of several columns).
//
// For kernels that read source rows as they stand, the columns also go in
// groups of group_columns. A group whose source columns lie within a window
// of 2 * group_columns pixels that fits the row has the window's first
// column in window_first and, in picks, its columns' I then I + 1 relative
// to the window; any other group has -1 there and absolute columns in
// picks, to be gathered. The columns beyond the last whole group have
// neither.
struct ColumnPlan {
    RawArray<double> fractions, rests;
    RawArray<std::int32_t> left_columns, right_columns;  // I and I + 1 of each column
    std::int32_t group_columns = 0;
    RawArray<std::int32_t> window_first, picks;

    // The new_count - 1 interior columns of old_count; group_columns 0: no
    // groups. False when memory runs out.
    bool make(std::int32_t old_count, std::int32_t new_count, std::int32_t group_columns);
};

// Target columns first .. end - 1 of a plan; its arrays start at column
// first, and groups too where first is a multiple of the plan's groups.
struct Band {
    std::int32_t first = 0, end = 0;
    const double* fractions = nullptr;
    const double* rests = nullptr;
    const std::int32_t* left_columns = nullptr;
    const std::int32_t* right_columns = nullptr;
    std::int32_t group_columns = 0;
    const std::int32_t* window_first = nullptr;
    const std::int32_t* picks = nullptr;

    Band(const ColumnPlan& plan, std::int32_t i0, std::int32_t i1);
    std::int32_t whole_groups() const { return group_columns == 0 ? 0 : (end - first) / group_columns; }
};

// The interior rule for one target pixel from its neighbours A and B in
// source row J and C and D in row J + 1, at column fraction u (rest = 1 - u)
// and row fraction v.
inline Pixel interior_pixel(Pixel a, Pixel b, Pixel c, Pixel d, double u, double rest, double v) {
    const double uv = u * v;
    const double wa = (rest - v) + uv, wb = u - uv, wc = v - uv, wd = uv;
    Pixel o;
    o.red = channel(((to_double(b.red) * wb + to_double(c.red) * wc) + to_double(d.red) * wd) + to_double(a.red) * wa);
    o.green = channel(((to_double(b.green) * wb + to_double(c.green) * wc) + to_double(d.green) * wd) +
                      to_double(a.green) * wa);
    o.blue =
        channel(((to_double(d.blue) * wd + to_double(a.blue) * wa) + to_double(b.blue) * wb) + to_double(c.blue) * wc);
    o.alpha = 0;
    return o;
}

// One source row expanded for a band: for each target column of the band,
// blue, green and red of the row's pixel at the column's source column I
// (left) and at I + 1 (right), one plane of bytes per channel and side, so
// that neighbouring target columns lie side by side.
struct RowPlanes {
    enum Plane { left_blue, left_green, left_red, right_blue, right_green, right_red, plane_count };
    std::int32_t row = -1;
    RawArray<std::uint8_t> bytes;

    bool allocate() {
        bytes = allocate_array<std::uint8_t>(std::size_t{plane_count} * static_cast<std::size_t>(band_columns));
        return bytes != nullptr;
    }
    const std::uint8_t* plane(Plane p) const {
        return bytes.get() + static_cast<std::size_t>(p) * static_cast<std::size_t>(band_columns);
    }
    // The planes of the band's columns from band.first + k0 on.
    void load_columns(std::int32_t k0, const Pixel* source_row, const Band& band);
};

// Fills planes from one source row for a band.
using ExpandRow = void (*)(RowPlanes& planes, const Pixel* source_row, const Band& band);
void expand_row(RowPlanes& planes, const Pixel* source_row, const Band& band);

// The interior rule for the band's target columns of one target row whose
// source rows J and J + 1 are upper and lower; out is the target row.
using FillInterior = void (*)(Pixel* out, const Band& band, const RowPlanes& upper, const RowPlanes& lower,
                              const Sample& y);

// The rule one column at a time, for the band's columns from band.first + k0.
void fill_interior_columns(std::int32_t k0, Pixel* out, const Band& band, const RowPlanes& upper,
                           const RowPlanes& lower, const Sample& y);
void fill_interior_scalar(Pixel* out, const Band& band, const RowPlanes& upper, const RowPlanes& lower,
                          const Sample& y);
void fill_interior_pairs(Pixel* out, const Band& band, const RowPlanes& upper, const RowPlanes& lower, const Sample& y);

// The interior rule for the band's target columns of one target row, read
// straight from its source rows J (upper) and J + 1 (lower); the band has
// groups of the kernel's width.
using FillFromRows = void (*)(Pixel* out, const Band& band, const Pixel* upper, const Pixel* lower, const Sample& y);
// The same one column at a time, for the band's columns from band.first + k0.
void fill_columns_from_rows(std::int32_t k0, Pixel* out, const Band& band, const Pixel* upper, const Pixel* lower,
                            const Sample& y);

// A kernel that reads source rows, with the width of its groups; null where
// the build or the processor lacks the instructions.
struct RowKernel {
    FillFromRows fill;
    std::int32_t group_columns;
};
RowKernel fill_from_rows_avx2();    // four columns per step
RowKernel fill_from_rows_avx512();  // eight columns per step

}  // namespace tamrik::detail
