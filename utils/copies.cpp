/*
 * Copies single pixels or rectangles from one image to another, optionally skipping one colour. A
 * region copy first clips its bounds against both images, then walks what is left and hands each
 * position to the matching single-pixel copy. The overloads that take a mutable source only
 * forward to the const ones, so the work is done in one place.
 */
#include "tamrik/copies.h"

#include <algorithm>
#include <utility>

namespace tamrik {
namespace {

// Compares the three colour channels and nothing else.
bool same_colour(Pixel a, Pixel b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// The bounds of a region copy once clipped. 64-bit, so that no bound given
// by the caller can make the arithmetic overflow.
struct Region {
    // All four bounds are inclusive; left above right, or first_row above last_row, means an empty
    // region.
    std::int64_t left, right, first_row, last_row;
};

Region clipped_region(const BmpImage& source, std::int32_t left, std::int32_t right, std::int32_t row_a,
                      std::int32_t row_b, const BmpImage& target, std::int32_t target_column,
                      std::int32_t target_row) {
    // The rows may come in either order, but the columns may not: a left above right copies
    // nothing.
    Region r{left, right, std::min(row_a, row_b), std::max(row_a, row_b)};
    if (r.right >= source.width()) r.right = source.width() - 1;
    // The target start does not move along: with left -2 and target_column 5, source column 0
    // lands in column 5, not 7.
    if (r.left < 0) r.left = 0;
    if (r.last_row >= source.height()) r.last_row = source.height() - 1;
    if (r.first_row < 0) r.first_row = 0;
    // Must follow the cut on the left, as r.left is what lands on target_column. For columns 10 to
    // 19 at target column 95 of 100, 9 + 95 is too far, so right becomes 14 and columns 95 to 99
    // are filled.
    if (r.right - r.left + target_column >= target.width()) r.right = r.left + target.width() - target_column - 1;
    if (r.last_row - r.first_row + target_row >= target.height())
        r.last_row = r.first_row + target.height() - target_row - 1;
    return r;
}

// Every target position reached here lies in the 32-bit range: the cuts
// above keep target_column + (right - left) below the target's width.
template <class CopyOne>
void for_each_pixel(const Region& r, std::int32_t target_column, std::int32_t target_row, CopyOne copy_one) {
    // Rows and columns both go upwards. If source and target are the same image, later reads see
    // earlier writes.
    for (std::int64_t j = r.first_row; j <= r.last_row; ++j) {
        for (std::int64_t i = r.left; i <= r.right; ++i) {
            copy_one(static_cast<std::int32_t>(i), static_cast<std::int32_t>(j),
                     static_cast<std::int32_t>(target_column + (i - r.left)),
                     static_cast<std::int32_t>(target_row + (j - r.first_row)));
        }
    }
}

}  // namespace

void copy_pixel(const BmpImage& source, std::int32_t source_column, std::int32_t source_row, BmpImage& target,
                std::int32_t target_column, std::int32_t target_row) {
    // Coordinates go to at() as given; only the region copies clip.
    target.at(target_column, target_row) = source.at(source_column, source_row);
}

void copy_pixel_unless(const BmpImage& source, std::int32_t source_column, std::int32_t source_row, BmpImage& target,
                       std::int32_t target_column, std::int32_t target_row, Pixel transparent_color) {
    const Pixel pixel = source.at(source_column, source_row);
    // A match leaves the target's pixel as it was.
    if (same_colour(pixel, transparent_color)) return;
    target.at(target_column, target_row) = pixel;
}

void copy_region(const BmpImage& source, std::int32_t left, std::int32_t right, std::int32_t row_a, std::int32_t row_b,
                 BmpImage& target, std::int32_t target_column, std::int32_t target_row) {
    const Region r = clipped_region(source, left, right, row_a, row_b, target, target_column, target_row);
    // The lambda's parameters are source column and row, then target column and row, in the order
    // for_each_pixel passes them.
    for_each_pixel(r, target_column, target_row, [&](std::int32_t i, std::int32_t j, std::int32_t ti, std::int32_t tj) {
        copy_pixel(source, i, j, target, ti, tj);
    });
}

void copy_region_unless(const BmpImage& source, std::int32_t left, std::int32_t right, std::int32_t row_a,
                        std::int32_t row_b, BmpImage& target, std::int32_t target_column, std::int32_t target_row,
                        Pixel transparent_color) {
    const Region r = clipped_region(source, left, right, row_a, row_b, target, target_column, target_row);
    for_each_pixel(r, target_column, target_row, [&](std::int32_t i, std::int32_t j, std::int32_t ti, std::int32_t tj) {
        copy_pixel_unless(source, i, j, target, ti, tj, transparent_color);
    });
}

void copy_pixel(BmpImage& source, std::int32_t source_column, std::int32_t source_row, BmpImage& target,
                std::int32_t target_column, std::int32_t target_row) {
    // The as_const picks the overload with a const source; without it this function would call
    // itself without end.
    copy_pixel(std::as_const(source), source_column, source_row, target, target_column, target_row);
}

void copy_pixel_unless(BmpImage& source, std::int32_t source_column, std::int32_t source_row, BmpImage& target,
                       std::int32_t target_column, std::int32_t target_row, Pixel transparent_color) {
    copy_pixel_unless(std::as_const(source), source_column, source_row, target, target_column, target_row,
                      transparent_color);
}

void copy_region(BmpImage& source, std::int32_t left, std::int32_t right, std::int32_t row_a, std::int32_t row_b,
                 BmpImage& target, std::int32_t target_column, std::int32_t target_row) {
    // The bounds pass on unclipped, since the const overload does the clipping.
    copy_region(std::as_const(source), left, right, row_a, row_b, target, target_column, target_row);
}

void copy_region_unless(BmpImage& source, std::int32_t left, std::int32_t right, std::int32_t row_a,
                        std::int32_t row_b, BmpImage& target, std::int32_t target_column, std::int32_t target_row,
                        Pixel transparent_color) {
    // Forwards through as_const for the same reason as copy_pixel above.
    copy_region_unless(std::as_const(source), left, right, row_a, row_b, target, target_column, target_row,
                       transparent_color);
}

}  // namespace tamrik
