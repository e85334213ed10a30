#pragma once

#include <cstdio>

#include "tamrik/bmp_image.h"
#include "tamrik/vec2bmp.h"

namespace tamrik::detail {

constexpr std::int32_t canvas_width = 240;
constexpr std::int32_t canvas_height = 255;

// Blackens the 4 by 4 square of columns 2x-2 .. 2x+1 and rows 2y-2 .. 2y+1,
// each coordinate clamped onto the image.
void draw_point(BmpImage& canvas, std::uint8_t x, std::uint8_t y);

// Draws every record of an open point file: 4 header bytes, then 2-byte
// (x, y) records until end of file.
void plot_points(std::FILE* points, BmpImage& canvas);

// The whole conversion: read the point file (a missing or unreadable one
// draws nothing), save the canvas as a 1-bit BMP file at bmp_path (nothing
// is written for a null bmp_path).
void convert_point_file(const vec2bmp_char* point_path, const vec2bmp_char* bmp_path) noexcept;

}  // namespace tamrik::detail
