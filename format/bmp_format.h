#pragma once

// The BMP format's own numbers: header sizes, compression codes and the
// channel masks of the layouts the library writes and reads by default.

#include <cstdint>

#include "tamrik/bmp_headers.h"

namespace tamrik::detail {

// Info header sizes. OS/2 1.x has 12 bytes; OS/2 2.x 16 to 64 bytes, of
// which the Windows sizes below are read as Windows headers.
constexpr std::uint32_t os2_v1_header_size = 12;
constexpr std::uint32_t os2_v2_least_header_size = 16;
constexpr std::uint32_t os2_v2_largest_header_size = 64;
constexpr std::uint32_t v2_info_header_size = 52;  // the three masks inside the header
constexpr std::uint32_t v3_info_header_size = 56;  // and the alpha mask
constexpr std::uint32_t v4_info_header_size = 108;
constexpr std::uint32_t v5_info_header_size = 124;  // the longest whose fields mean anything

constexpr bool is_windows_header_size(std::uint32_t size) {
    return size == info_header_size || size == v2_info_header_size || size == v3_info_header_size ||
           size == v4_info_header_size || size >= v5_info_header_size;
}

// biCompression.
constexpr std::uint32_t bi_rgb = 0;  // none
constexpr std::uint32_t bi_rle8 = 1;
constexpr std::uint32_t bi_rle4 = 2;
constexpr std::uint32_t bi_bitfields = 3;  // three masks follow a 40-byte header
constexpr std::uint32_t bi_jpeg = 4;
constexpr std::uint32_t bi_png = 5;
constexpr std::uint32_t bi_alphabitfields = 6;
constexpr std::uint32_t bi_cmyk = 11;
constexpr std::uint32_t bi_cmyk_rle4 = 13;  // bi_cmyk .. bi_cmyk_rle4: the CMYK codes
// OS/2 2.x numbers two codes of its own.
constexpr std::uint32_t os2_huffman_1d = 3;  // where Windows has bit fields
constexpr std::uint32_t os2_rle24 = 4;       // where Windows has JPEG

constexpr bool is_rle(std::uint32_t compression) { return compression == bi_rle8 || compression == bi_rle4; }
// Masks give the channels: three (bit fields) or four (alpha bit fields).
constexpr bool has_bit_fields(std::uint32_t compression) {
    return compression == bi_bitfields || compression == bi_alphabitfields;
}
constexpr bool is_cmyk(std::uint32_t compression) { return compression >= bi_cmyk && compression <= bi_cmyk_rle4; }

// Colour-table entries: 4 bytes (blue, green, red, reserved); 3 in OS/2 1.x.
constexpr std::uint32_t entry_bytes = 4;
constexpr std::uint32_t os2_v1_entry_bytes = 3;
// The three 4-byte masks after a 40-byte header with bit fields.
constexpr std::uint32_t bit_field_mask_bytes = 12;

// Fields past the first 40 bytes of the longer Windows info headers, as
// byte offsets from the info header's start. The masks (red, green, blue,
// then alpha) lie where they follow a 40-byte header with bit fields.
constexpr std::uint32_t channel_mask_offsets[4] = {40, 44, 48, 52};  // V2 (52 bytes): three; V3 (56): alpha too
constexpr std::uint32_t color_space_type_offset = 56;                // V4 (108): bV4CSType
constexpr std::uint32_t rendering_intent_offset = 108;               // V5 (124): bV5Intent

// 16-bit pixels as written: 5 bits red, 6 green, 5 blue.
constexpr std::uint16_t red_mask_565 = 0xF800;
constexpr std::uint16_t green_mask_565 = 0x07E0;
constexpr std::uint16_t blue_mask_565 = 0x001F;
// 16-bit pixels without masks: 5 bits a channel, the top bit unused.
constexpr std::uint16_t red_mask_555 = 0x7C00;
constexpr std::uint16_t green_mask_555 = 0x03E0;
constexpr std::uint16_t blue_mask_555 = 0x001F;
// 32-bit pixels as blue, green, red, alpha bytes.
constexpr std::uint32_t red_mask_8888 = 0x00FF0000;
constexpr std::uint32_t green_mask_8888 = 0x0000FF00;
constexpr std::uint32_t blue_mask_8888 = 0x000000FF;
constexpr std::uint32_t alpha_mask_8888 = 0xFF000000;

// The colour space of a V5 header.
constexpr std::uint32_t lcs_srgb = 0x73524742;  // bV5CSType: 'sRGB'
constexpr std::uint32_t lcs_gm_images = 4;      // bV5Intent: perceptual

}  // namespace tamrik::detail
