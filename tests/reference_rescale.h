#pragma once

// A plain model of rescale, pixel by pixel, for the tests, the fuzz target
// and the benchmark.

#include <cstdint>

#include "tamrik/bmp_image.h"

namespace tamrik_test {

// The bilinear resize of input to nw x nh, worked the plain way: rows
// outer, each pixel's source position and weights computed anew, every
// neighbour read through the clamped accessor of a work copy, every double
// operation in its written order. The oracle for the library's rescale, and
// the straightforward implementation that the benchmark measures it against.
tamrik::BmpImage reference_rescale(tamrik::BmpImage& input, std::int32_t nw, std::int32_t nh);

}  // namespace tamrik_test
