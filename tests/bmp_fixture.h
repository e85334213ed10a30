#pragma once

// Hand-made BMP files for the readers' tests: the 54 header bytes from
// named fields, then whatever payload the test lays down; or a whole file
// laid out from its parts.

#include <cstdint>
#include <vector>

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

// A Windows file: file header, info header of info_size bytes, 40 or more
// (the fields after the first 40 zero, masks of a longer header at 40..55),
// then the masks that follow a 40-byte header, the table and the pixel data,
// with the offsets and sizes that these make.
struct FileFields {
    std::uint32_t info_size = 40;
    std::int32_t width = 1, height = 1;
    std::uint16_t bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t colors_used = 0;
    std::vector<std::uint32_t> masks;  // after a 40-byte header
    std::vector<std::uint32_t> table;  // entries as 0x00RRGGBB
    Bytes data;
};
Bytes build(const FileFields& fields);

// An RLE8 file of three colours: 0x102030, red and green.
FileFields rle8(std::int32_t width, std::int32_t height, Bytes data);

}  // namespace tamrik_test
