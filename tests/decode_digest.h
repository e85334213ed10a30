#pragma once

// What the corpus manifest records of a decode: a status word and a hash
// of the pixels as RGBA bytes, row-major, top row first.

#include <cstdint>
#include <string>
#include <vector>

#include "tamrik/bmp_image.h"
#include "tamrik/status.h"

namespace tamrik_test {

// The status as one word ("ok", "truncated", "bad_header", ...).
const char* status_word(tamrik::Status status);

std::vector<std::uint8_t> rgba_bytes(const tamrik::BmpImage& image);

// 64-bit FNV-1a of the bytes, as 16 hexadecimal digits.
std::string fnv1a_hex(const std::vector<std::uint8_t>& bytes);

}  // namespace tamrik_test
