#pragma once

#include <cstdint>

namespace tamrik {

// The largest width x height that the reader accepts from a header; larger
// images are refused before anything is allocated. Process-wide; by default
// 2^28 pixels (1 GiB of pixel memory).
constexpr std::uint64_t default_read_pixel_limit = std::uint64_t{1} << 28;
std::uint64_t read_pixel_limit();
void set_read_pixel_limit(std::uint64_t pixels);

}  // namespace tamrik
