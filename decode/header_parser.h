#pragma once

// One parser for the headers of every BMP variant: the 14-byte file header,
// then a Windows info header of 40, 52, 56, 108 or 124 bytes, an OS/2 1.x
// header of 12 bytes or an OS/2 2.x header of 16 to 64 bytes, and the masks
// that follow a 40-byte header with bit fields.

#include <cstdint>

#include "format/bmp_format.h"
#include "format/byte_source.h"
#include "tamrik/bmp_headers.h"
#include "tamrik/bmp_io.h"

namespace tamrik::detail {

using HeaderKind = InfoHeaderKind;

// info_40: the info header is read as 40 bytes whatever biSize says, and
// nothing after it (the strict reader's rule). any: biSize decides.
enum class HeaderRules : std::uint8_t { any, info_40 };

struct ParsedHeader {
    // The fields as the file holds them, widened to the 40-byte records; a
    // field that a short header lacks keeps the record's own value.
    BmpFileHeader file;
    BmpInfoHeader info;
    HeaderKind kind = HeaderKind::windows;
    std::int32_t width = 0;
    std::int32_t height = 0;  // rows, whatever their order
    bool top_down = false;
    // Red, green, blue, alpha; set only with bit-field compression.
    std::uint32_t masks[4] = {0, 0, 0, 0};
    std::uint32_t entry_bytes = detail::entry_bytes;  // 3 in OS/2 1.x files
    std::uint64_t table_start = 0;                    // where the colour table begins
    std::uint64_t position = 0;                       // bytes taken from the source
    std::uint64_t off_bits = 0;                       // where the pixel data begins
    std::uint32_t depth() const { return info.biBitCount; }
    std::uint32_t compression() const { return info.biCompression; }
};

// Reads and decodes the headers at the source's position. not_bmp without
// the signature (a signature cut short counts as present, as in read_file);
// bad_header, with its reason in info.detail, when a header is cut short or
// its size is none of the known ones. info gets the layout fields read.
Status parse_header(ByteSource& source, ParsedHeader& header, ReadInfo& info, HeaderRules rules = HeaderRules::any);

}  // namespace tamrik::detail
