#pragma once

#include <cstdint>
#include <cstdio>

#include "decode/full_decoder_parts.h"
#include "decode/header_parser.h"
#include "format/byte_source.h"
#include "tamrik/bmp_io.h"

namespace tamrik::detail {

// Every BMP variant the library knows (ReadOptions::formats = all), from
// the source's position on: Windows and OS/2 headers, bottom-up and
// top-down rows, 1, 2, 4, 8, 16, 24 and 32 bits, RLE8, RLE4 and bit fields.
// Opaque pixels get alpha 255; pixels the file never sets get alpha 0 and
// the colour of entry 0 (black without a colour table). The image states
// of refusals are those of read_file. info may be null.
Status read_full(BmpImage& image, ByteSource& source, const ReadOptions& options, ReadInfo* info);

// The same on a stream of unknown size (a pipe, a FIFO, a socket): the
// bytes the decoder can use are read into memory first, growing with the
// data that arrives and never past what the header can use, and decoded
// as memory, so that the outcome is that of the same bytes from a file.
Status read_full_from_stream(BmpImage& image, std::FILE* stream, const ReadOptions& options, ReadInfo* info);

// ok, or the refusal of a parsed header before any pixel data is read;
// fields gets the masks of a 16- or 32-bit file.
Status accept_header(const ParsedHeader& header, const ReadOptions& options, BitFieldsFormat& fields, ReadInfo& info);

// The bytes of every stored row of an uncompressed file.
std::uint64_t stored_data_bytes(const ParsedHeader& header);

}  // namespace tamrik::detail
