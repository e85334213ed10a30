#pragma once

#include <cstddef>
#include <cstdint>

namespace tamrik::detail {

// Transposes a block of 4-byte pixels: element m of source line k becomes
// element k of destination line m, for `lines` source lines of `length`
// elements each. Lines start stride bytes apart, at any alignment. With
// swap_red_blue the first and third byte of every element trade places
// (blue, green, red, alpha <-> red, green, blue, alpha). Source and
// destination must not overlap.
//
// An image's columns as source lines give row-major rows, and rows as source
// lines give columns: the one step between the image and a pixel buffer.
void transpose_pixels(const std::uint8_t* source, std::size_t source_stride, std::uint8_t* destination,
                      std::size_t destination_stride, std::int32_t lines, std::int32_t length, bool swap_red_blue);

// The same without vector instructions; transpose_pixels uses it where the
// target has no SSE2.
void transpose_pixels_portable(const std::uint8_t* source, std::size_t source_stride, std::uint8_t* destination,
                               std::size_t destination_stride, std::int32_t lines, std::int32_t length,
                               bool swap_red_blue);

}  // namespace tamrik::detail
