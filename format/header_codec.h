#pragma once

#include <cstdint>
#include <cstdio>

#include "format/byte_source.h"
#include "tamrik/bmp_headers.h"

namespace tamrik::detail {

// Field-by-field little-endian encoding, each field at its own width and
// offset, independent of the records' layout in memory.
void encode_file_header(const BmpFileHeader& header, std::uint8_t out[file_header_size]);
void encode_info_header(const BmpInfoHeader& header, std::uint8_t out[info_header_size]);

// Decoding of the first `available` bytes of a header: each field that lies
// wholly inside them takes the file's value, every other field keeps what
// it held. True when every field was complete.
bool decode_file_header(const std::uint8_t* in, std::size_t available, BmpFileHeader& header);
bool decode_info_header(const std::uint8_t* in, std::size_t available, BmpInfoHeader& header);

// Reads the 54 header bytes at the source's position and decodes them as
// above. True when all 54 arrived.
bool read_headers(ByteSource& source, BmpFileHeader& file, BmpInfoHeader& info);
// The same from a stream (nothing once its end-of-file indicator is set).
bool read_headers(std::FILE* stream, BmpFileHeader& file, BmpInfoHeader& info);

}  // namespace tamrik::detail
