#include "tamrik/copies.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tamrik {
namespace {

bool same_colour(Pixel a, Pixel b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// The bounds of a region copy once clipped. 64-bit, so that no bound given
// by the caller can make the arithmetic overflow.
struct Region {
    std::int64_t left, right, first_row, last_row;
};

Region clipped_region(const BmpImage& source, std::int32_t left, std::int32_t right, std::int32_t row_a,
                      std::int32_t row_b, const BmpImage& target, std::int32_t target_column, std::int32_t target_row) {
    Region r{left, right, std::min(row_a, row_b), std::max(row_a, row_b)};
    if (r.right >= source.width()) r.right = source.width() - 1;
    if (r.left < 0) r.left = 0;
    if (r.last_row >= source.height()) r.last_row = source.height() - 1;
    if (r.first_row < 0) r.first_row = 0;
    if (r.right - r.left + target_column >= target.width()) r.right = r.left + target.width() - target_column - 1;
    if (r.last_row - r.first_row + target_row >= target.height())
        r.last_row = r.first_row + target.height() - target_row - 1;
    return r;
}

// Every target position reached here lies in the 32-bit range: the cuts
// above keep target_column + (right - left) below the target's width, and
// a non-empty region lies within the source. Rows are visited from the first
// to the last, each from its left column to its right one, as the pixel
// copies would be; copy_row(from, to, d, count, same_row) then copies source
// pixels from[0 .. count - 1] to to[d .. d + count - 1] in that order, a
// negative target column landing on column 0, and same_row tells that both
// are one row of one image.
template <class CopyRow>
void for_each_row(const BmpImage& source, const Region& r, BmpImage& target, std::int32_t target_column,
                  std::int32_t target_row, CopyRow copy_row) {
    if (r.left > r.right) return;
    const auto count = static_cast<std::int32_t>(r.right - r.left + 1);
    for (std::int64_t j = r.first_row; j <= r.last_row; ++j) {
        const auto tj = static_cast<std::int32_t>(target_row + (j - r.first_row));
        const Pixel* from = source.row(static_cast<std::int32_t>(j)) + r.left;
        Pixel* to = target.row(tj);
        copy_row(from, to, target_column, count, from - r.left == to);
    }
}

// The pixels with a negative target column all land on column 0, one after
// another: only the last of them stays, and only when no later one lands
// there too.
void copy_row(const Pixel* from, Pixel* to, std::int64_t d, std::int32_t count, bool same_row) {
    if (d < 0) {
        const auto skipped = static_cast<std::int32_t>(std::min<std::int64_t>(count, -d));
        if (skipped == count) {
            to[0] = from[count - 1];
            return;
        }
        from += skipped;
        count -= skipped;
        d = 0;
    }
    Pixel* out = to + d;
    const auto n = static_cast<std::size_t>(count);
    if (!same_row || out <= from) {
        // Every read comes before the write that could change it.
        std::memmove(out, from, n * sizeof(Pixel));
        return;
    }
    // Within one row, moved right by shift: each pixel read from shift
    // places on has just been written, so the first shift pixels repeat.
    const auto shift = static_cast<std::size_t>(out - from);
    for (std::size_t done = 0; done < n; done += shift) {
        std::memcpy(out + done, from + done, std::min(shift, n - done) * sizeof(Pixel));
    }
}

}  // namespace

void copy_pixel(const BmpImage& source, std::int32_t source_column, std::int32_t source_row, BmpImage& target,
                std::int32_t target_column, std::int32_t target_row) {
    target.at(target_column, target_row) = source.at(source_column, source_row);
}

void copy_pixel_unless(const BmpImage& source, std::int32_t source_column, std::int32_t source_row, BmpImage& target,
                       std::int32_t target_column, std::int32_t target_row, Pixel transparent_color) {
    const Pixel pixel = source.at(source_column, source_row);
    if (same_colour(pixel, transparent_color)) return;
    target.at(target_column, target_row) = pixel;
}

void copy_region(const BmpImage& source, std::int32_t left, std::int32_t right, std::int32_t row_a, std::int32_t row_b,
                 BmpImage& target, std::int32_t target_column, std::int32_t target_row) {
    const Region r = clipped_region(source, left, right, row_a, row_b, target, target_column, target_row);
    for_each_row(source, r, target, target_column, target_row, copy_row);
}

void copy_region_unless(const BmpImage& source, std::int32_t left, std::int32_t right, std::int32_t row_a,
                        std::int32_t row_b, BmpImage& target, std::int32_t target_column, std::int32_t target_row,
                        Pixel transparent_color) {
    const Region r = clipped_region(source, left, right, row_a, row_b, target, target_column, target_row);
    for_each_row(source, r, target, target_column, target_row,
                 [transparent_color](const Pixel* from, Pixel* to, std::int64_t d, std::int32_t count, bool) {
                     for (std::int32_t k = 0; k < count; ++k) {
                         const Pixel pixel = from[k];
                         if (!same_colour(pixel, transparent_color)) to[d + k < 0 ? 0 : d + k] = pixel;
                     }
                 });
}

void copy_pixel(BmpImage& source, std::int32_t source_column, std::int32_t source_row, BmpImage& target,
                std::int32_t target_column, std::int32_t target_row) {
    copy_pixel(std::as_const(source), source_column, source_row, target, target_column, target_row);
}

void copy_pixel_unless(BmpImage& source, std::int32_t source_column, std::int32_t source_row, BmpImage& target,
                       std::int32_t target_column, std::int32_t target_row, Pixel transparent_color) {
    copy_pixel_unless(std::as_const(source), source_column, source_row, target, target_column, target_row,
                      transparent_color);
}

void copy_region(BmpImage& source, std::int32_t left, std::int32_t right, std::int32_t row_a, std::int32_t row_b,
                 BmpImage& target, std::int32_t target_column, std::int32_t target_row) {
    copy_region(std::as_const(source), left, right, row_a, row_b, target, target_column, target_row);
}

void copy_region_unless(BmpImage& source, std::int32_t left, std::int32_t right, std::int32_t row_a, std::int32_t row_b,
                        BmpImage& target, std::int32_t target_column, std::int32_t target_row,
                        Pixel transparent_color) {
    copy_region_unless(std::as_const(source), left, right, row_a, row_b, target, target_column, target_row,
                       transparent_color);
}

}  // namespace tamrik
