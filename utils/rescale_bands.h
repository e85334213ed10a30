#pragma once

#include <cstdint>

#include "image/allocation.h"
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

// Target rows are worked through in bands of at most band_rows.
constexpr std::int32_t band_rows = 1024;

// A band's target rows first .. end - 1, each with its source rows and
// fraction (also alone, for loads of several rows).
struct Band {
    std::int32_t first = 0, end = 0;
    RawArray<Sample> samples;
    RawArray<double> fractions;
    RawArray<std::int32_t> upper_rows, lower_rows;  // J and J + 1 of each row

    bool allocate();
    void plan(std::int32_t j0, std::int32_t j1, std::int32_t old_count, std::int32_t new_count);
};

// One source column expanded for a band: for each target row of the band,
// blue, green and red of the column's pixel at the row's source row J
// (upper) and at J + 1 (lower), one plane of bytes per channel and row, so
// that neighbouring target rows lie side by side.
struct ColumnPlanes {
    enum Plane { upper_blue, upper_green, upper_red, lower_blue, lower_green, lower_red, plane_count };
    std::int32_t column = -1;
    RawArray<std::uint8_t> bytes;

    bool allocate() {
        bytes = allocate_array<std::uint8_t>(plane_count * band_rows);
        return bytes != nullptr;
    }
    const std::uint8_t* plane(Plane p) const { return bytes.get() + p * band_rows; }
    // The planes of the band's rows from band.first + k0 on.
    void load_rows(std::int32_t k0, const Pixel* source_column, const Band& band);
};

// Fills planes from one source column for a band.
using ExpandColumn = void (*)(ColumnPlanes& planes, const Pixel* source_column, const Band& band);
void expand_column(ColumnPlanes& planes, const Pixel* source_column, const Band& band);

// The interior rule for the band's target rows of one target column whose
// source columns I and I + 1 are left and right; out is the target column.
using FillInterior = void (*)(Pixel* out, const Band& band, const ColumnPlanes& left, const ColumnPlanes& right,
                              const Sample& x);

// The rule one row at a time, for the band's rows from band.first + k0.
void fill_interior_rows(std::int32_t k0, Pixel* out, const Band& band, const ColumnPlanes& left,
                        const ColumnPlanes& right, const Sample& x);
void fill_interior_scalar(Pixel* out, const Band& band, const ColumnPlanes& left, const ColumnPlanes& right,
                          const Sample& x);
void fill_interior_pairs(Pixel* out, const Band& band, const ColumnPlanes& left, const ColumnPlanes& right,
                         const Sample& x);
// Both null where the build or the processor has no AVX2.
FillInterior fill_interior_avx2();
ExpandColumn expand_column_avx2();

}  // namespace tamrik::detail
