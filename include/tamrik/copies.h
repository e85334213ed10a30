#pragma once

#include <cstdint>

#include "tamrik/bmp_image.h"
#include "tamrik/export.h"
#include "tamrik/pixel.h"

namespace tamrik {

// Pixel and region copies between images. Every position is clamped onto its
// image, as BmpImage::at does, so nothing is ever refused: a position outside
// an image acts on its nearest edge pixel. Pixels are copied whole, alpha
// included. source and target may be the same image. The source is only
// read; the forms that take it by modifiable reference are kept for the
// callers and function pointers written against them.

// Copies the source pixel at (source_column, source_row) onto the target
// pixel at (target_column, target_row).
TAMRIK_API void copy_pixel(const BmpImage& source, std::int32_t source_column, std::int32_t source_row,
                           BmpImage& target, std::int32_t target_column, std::int32_t target_row);

// As copy_pixel, but a source pixel whose red, green and blue equal those of
// transparent_color is skipped; alpha plays no part in the test.
TAMRIK_API void copy_pixel_unless(const BmpImage& source, std::int32_t source_column, std::int32_t source_row,
                                  BmpImage& target, std::int32_t target_column, std::int32_t target_row,
                                  Pixel transparent_color);

// Copies source columns left to right and the rows between row_a and row_b
// (in either order), all inclusive, so that the first copied pixel lands at
// (target_column, target_row). The columns are not ordered: left > right
// copies nothing. The region is first clipped to the source (clipping moves
// the region's start, not the target position) and then cut where it would
// run past the target's last column or row. Negative target positions are
// not clipped: those pixels are clamped onto the target's first column or
// row, one after another. Pixels go row by row, each column ascending, each
// read just before it is written, with no buffer in between.
TAMRIK_API void copy_region(const BmpImage& source, std::int32_t left, std::int32_t right, std::int32_t row_a,
                            std::int32_t row_b, BmpImage& target, std::int32_t target_column, std::int32_t target_row);

// As copy_region, skipping every source pixel of transparent_color as
// copy_pixel_unless does.
TAMRIK_API void copy_region_unless(const BmpImage& source, std::int32_t left, std::int32_t right, std::int32_t row_a,
                                   std::int32_t row_b, BmpImage& target, std::int32_t target_column,
                                   std::int32_t target_row, Pixel transparent_color);

TAMRIK_API void copy_pixel(BmpImage& source, std::int32_t source_column, std::int32_t source_row, BmpImage& target,
                           std::int32_t target_column, std::int32_t target_row);
TAMRIK_API void copy_pixel_unless(BmpImage& source, std::int32_t source_column, std::int32_t source_row,
                                  BmpImage& target, std::int32_t target_column, std::int32_t target_row,
                                  Pixel transparent_color);
TAMRIK_API void copy_region(BmpImage& source, std::int32_t left, std::int32_t right, std::int32_t row_a,
                            std::int32_t row_b, BmpImage& target, std::int32_t target_column, std::int32_t target_row);
TAMRIK_API void copy_region_unless(BmpImage& source, std::int32_t left, std::int32_t right, std::int32_t row_a,
                                   std::int32_t row_b, BmpImage& target, std::int32_t target_column,
                                   std::int32_t target_row, Pixel transparent_color);

}  // namespace tamrik
