#pragma once

// Hand-made BMP files for the reader's tests: the 54 header bytes from
// named fields, then whatever payload the test lays down.

#include <cstdint>

#include "test_bytes.h"

namespace tamrik_test {

struct BmpFixture {
    std::uint16_t type = 0x4D42;
    std::uint32_t file_size = 0;
    std::uint32_t off_bits = 54;
    std::uint32_t info_size = 40;
    std::int32_t width = 1;
    std::int32_t height = 1;
    std::uint16_t planes = 1;
    std::uint16_t bit_count = 24;
    std::uint32_t compression = 0;
    std::uint32_t size_image = 0;
    std::int32_t x_pels = 2835;
    std::int32_t y_pels = 1234;
    std::uint32_t colors_used = 0;
    std::uint32_t colors_important = 0;
    Bytes payload;  // from byte 54 on

    Bytes bytes() const;
};

}  // namespace tamrik_test
