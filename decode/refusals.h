#pragma once

// Every reason a reader gives for a file it does not read: the status and
// the text of ReadInfo::detail. The strict reader's text for a layout that
// the full decoder reads says so.

#include <array>
#include <cstdint>

#include "format/bmp_format.h"
#include "tamrik/bmp_io.h"

namespace tamrik::detail {

struct Refusal {
    Status status;
    const char* detail;         // the full decoder's text
    const char* strict_detail;  // the strict reader's
};

#define TAMRIK_REFUSAL(name, status, text) inline constexpr Refusal name{Status::status, text, text};
#define TAMRIK_REFUSAL_READ_BY_ALL(name, status, text) \
    inline constexpr Refusal name{Status::status, text, text "; read with Formats::all"};

namespace refusal {
TAMRIK_REFUSAL(header_cut_short, bad_header, "header cut short")
TAMRIK_REFUSAL(unknown_header_size, bad_header, "unknown info header size")
TAMRIK_REFUSAL(masks_cut_short, bad_header, "bit-field masks cut short")
TAMRIK_REFUSAL_READ_BY_ALL(rle8, unsupported, "RLE8 compression")
TAMRIK_REFUSAL_READ_BY_ALL(rle4, unsupported, "RLE4 compression")
TAMRIK_REFUSAL(rle24, unsupported, "RLE24 compression")
TAMRIK_REFUSAL(jpeg, unsupported, "JPEG compression")
TAMRIK_REFUSAL(png, unsupported, "PNG compression")
TAMRIK_REFUSAL(cmyk, unsupported, "CMYK compression")
TAMRIK_REFUSAL(huffman_1d, unsupported, "Huffman 1D compression")
TAMRIK_REFUSAL(unknown_compression, unsupported, "unknown compression")
TAMRIK_REFUSAL_READ_BY_ALL(alpha_bit_fields, unsupported, "alpha bit fields")
TAMRIK_REFUSAL(bit_fields_24, unsupported, "bit fields at 24 bits")
TAMRIK_REFUSAL_READ_BY_ALL(bit_fields_32, unsupported, "bit fields at 32 bits")
TAMRIK_REFUSAL(bit_fields_not_16, unsupported, "bit fields at a depth other than 16 bits")
TAMRIK_REFUSAL(bit_fields_palette_depth, bad_header, "bit fields at a palette depth")
TAMRIK_REFUSAL(mask_too_wide, bad_header, "bit-field mask wider than the pixel")
TAMRIK_REFUSAL(mask_not_contiguous, bad_header, "bit-field mask not contiguous")
TAMRIK_REFUSAL(rle8_depth, bad_header, "RLE8 at a depth other than 8 bits")
TAMRIK_REFUSAL(rle4_depth, bad_header, "RLE4 at a depth other than 4 bits")
TAMRIK_REFUSAL_READ_BY_ALL(two_bits, unsupported, "2 bits per pixel")
TAMRIK_REFUSAL(sixty_four_bits, unsupported, "64 bits per pixel")
TAMRIK_REFUSAL(impossible_bits, bad_header, "impossible bits per pixel")
TAMRIK_REFUSAL(width_below_1, bad_header, "width below 1")
TAMRIK_REFUSAL(height_0, bad_header, "height 0")
TAMRIK_REFUSAL(height_below_1, bad_header, "height below 1")
TAMRIK_REFUSAL_READ_BY_ALL(top_down, unsupported, "top-down rows")
TAMRIK_REFUSAL(data_inside_headers, bad_header, "pixel data inside the headers")
TAMRIK_REFUSAL(data_short, bad_header, "pixel data shorter than the header announces")
TAMRIK_REFUSAL(rle_data_short, bad_header, "RLE data ends before its end of bitmap")
TAMRIK_REFUSAL(too_many_pixels, too_many_pixels, "")
TAMRIK_REFUSAL(out_of_memory, out_of_memory, "")
TAMRIK_REFUSAL(cannot_open, cannot_open, "")
TAMRIK_REFUSAL(folder, cannot_open, "is a folder")
}  // namespace refusal

#undef TAMRIK_REFUSAL
#undef TAMRIK_REFUSAL_READ_BY_ALL

// A layout the full decoder reads only at some depths, refused at another:
// the strict reader's text gives no hint.
constexpr Refusal without_hint(const Refusal& reason) { return Refusal{reason.status, reason.detail, reason.detail}; }

namespace refusal {
inline constexpr Refusal rle8_unhinted = without_hint(rle8);
inline constexpr Refusal rle4_unhinted = without_hint(rle4);
inline constexpr Refusal alpha_bit_fields_unhinted = without_hint(alpha_bit_fields);
// A layout that a reader reads: no refusal.
inline constexpr Refusal reads{Status::ok, "", ""};
// The strict reader's refusal of an OS/2 header shorter than 40 bytes, which
// names the header's size (os2_header below).
inline constexpr Refusal short_os2_header{Status::unsupported, "", ""};
}  // namespace refusal

// The strict reader's refusal of an OS/2 info header (12 bytes, or 16 to
// 39), whose fields lie elsewhere than the 40-byte header's: "N-byte OS/2
// header; read with Formats::all".
struct Os2HeaderText {
    char text[48];
};
constexpr std::array<Os2HeaderText, info_header_size> os2_header_texts() {
    std::array<Os2HeaderText, info_header_size> texts{};
    constexpr char tail[] = "-byte OS/2 header; read with Formats::all";
    for (std::uint32_t n = 10; n < info_header_size; ++n) {
        char* out = texts[n].text;
        *out++ = static_cast<char>('0' + n / 10);
        *out++ = static_cast<char>('0' + n % 10);
        for (const char c : tail) *out++ = c;
    }
    return texts;
}
inline constexpr std::array<Os2HeaderText, info_header_size> os2_header_text = os2_header_texts();

inline Refusal os2_header(std::uint32_t size) {
    return Refusal{Status::unsupported, os2_header_text[size].text, os2_header_text[size].text};
}

// The one table of what each reader makes of a layout: the header kind (by
// the info header's size), the compression and the bit depth. Each reader
// takes the first row that matches its header as it parsed it and has a
// verdict in its column; a null verdict leaves the layout to later rows.
// The width, height and row order are judged afterwards, by each reader.
namespace layout {
// Header kinds: Windows (and, for the strict reader, any other size it
// reads as 40 bytes), OS/2 1.x, OS/2 2.x shorter than 40 bytes and the
// longer OS/2 2.x headers.
enum Kind : std::uint8_t { windows = 1, os2_v1 = 2, os2_v2_short = 4, os2_v2_long = 8 };
constexpr std::uint8_t os2_short = os2_v1 | os2_v2_short;  // the fields lie elsewhere than in a 40-byte header
constexpr std::uint8_t os2_v2 = os2_v2_short | os2_v2_long;
constexpr std::uint8_t any_kind = windows | os2_v1 | os2_v2;
// Compressions by biCompression (OS/2 2.x numbers 3 Huffman 1D and 4 RLE24).
enum Compression : std::uint16_t {
    rgb = 1,
    rle8 = 2,
    rle4 = 4,
    bit_fields = 8,
    jpeg = 16,
    png = 32,
    alpha_bit_fields = 64,
    cmyk = 128,
    unknown = 256,
};
constexpr std::uint16_t any_compression = 511;
// Depths by biBitCount; other_depth is every count not named.
enum Depth : std::uint16_t {
    d1 = 1,
    d2 = 2,
    d4 = 4,
    d8 = 8,
    d16 = 16,
    d24 = 32,
    d32 = 64,
    d64 = 128,
    other_depth = 256,
};
constexpr std::uint16_t any_depth = 511;
constexpr std::uint16_t image_depths = d1 | d4 | d8 | d16 | d24 | d32;

struct Rule {
    std::uint8_t kinds;
    std::uint16_t compressions;
    std::uint16_t depths;
    const Refusal* strict;  // the strict reader's verdict, or null
    const Refusal* full;    // the full decoder's
};

Kind kind_of(std::uint32_t header_size);
Compression compression_of(std::uint32_t compression);
Depth depth_of(std::uint32_t bit_count);

// The table, top row first.
struct Rules {
    const Rule* begin;
    const Rule* end;
};
Rules rules();

enum class Reader : std::uint8_t { strict, full };
// The verdict of the table for a header as the reader parsed it; reads
// when it reads the layout. For the strict reader a short OS/2 header's
// refusal names its size.
Refusal verdict(Reader reader, std::uint32_t header_size, std::uint32_t compression, std::uint32_t bit_count);
}  // namespace layout

// The refusal's status, with its text in info (the full decoder's text).
inline Status refuse_for(ReadInfo& info, const Refusal& reason) {
    info.detail = reason.detail;
    return reason.status;
}
// The same with the strict reader's text.
inline Status refuse_strictly(ReadInfo& info, const Refusal& reason) {
    info.detail = reason.strict_detail;
    return reason.status;
}

}  // namespace tamrik::detail
