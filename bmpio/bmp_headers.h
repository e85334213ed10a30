#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tamrik {

constexpr std::uint16_t bmp_signature = 19778;  // "BM", little-endian
constexpr std::uint32_t file_header_size = 14;
constexpr std::uint32_t info_header_size = 40;
constexpr std::uint32_t headers_size = file_header_size + info_header_size;

// The 14-byte file header. Fields keep the published format's names; the
// constructor sets the signature and zeroes the rest.
struct BmpFileHeader {
    std::uint16_t bfType = bmp_signature;
    std::uint32_t bfSize = 0;
    std::uint16_t bfReserved1 = 0;
    std::uint16_t bfReserved2 = 0;
    std::uint32_t bfOffBits = 0;

    // Reverse every field's bytes (file order <-> big-endian host order).
    void swap_byte_order();
};

// The 40-byte info header. The constructor sets one plane, no compression
// and 3780 pixels per metre, and zeroes the rest.
struct BmpInfoHeader {
    std::uint32_t biSize = 0;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 0;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 3780;
    std::int32_t biYPelsPerMeter = 3780;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;

    void swap_byte_order();
};

// Field-by-field little-endian encoding, each field at its own width and
// offset, independent of the records' layout in memory.
void encode_file_header(const BmpFileHeader& header, std::uint8_t out[file_header_size]);
void encode_info_header(const BmpInfoHeader& header, std::uint8_t out[info_header_size]);

// Decoding of the first `available` bytes of a header: each field that lies
// wholly inside them takes the file's value, every other field keeps what
// it held. True when every field was complete.
bool decode_file_header(const std::uint8_t* in, std::size_t available, BmpFileHeader& header);
bool decode_info_header(const std::uint8_t* in, std::size_t available, BmpInfoHeader& header);

// Reads the 54 header bytes at the stream's position (nothing once its
// end-of-file indicator is set) and decodes them as above. True when all 54
// arrived.
bool read_headers(std::FILE* stream, BmpFileHeader& file, BmpInfoHeader& info);

}  // namespace tamrik
