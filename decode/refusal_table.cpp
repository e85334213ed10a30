// Which layouts each reader refuses, and why: one row for each header kind,
// compression and depth class that a reader judges in its own way.

#include <iterator>

#include "decode/refusals.h"
#include "format/bmp_format.h"

namespace tamrik::detail::layout {
namespace {

namespace r = refusal;

// The flags are bits, so this is 511 without 32, or 479: every depth class but 24 bits,
// other_depth included. Together with the d24 row above it, the JPEG rows leave no depth without a
// verdict.
constexpr std::uint16_t all_but_24 = any_depth & ~d24;

// clang-format off
constexpr Rule table[] = {
    // kinds   compressions      depths                          strict reader                 full decoder
    {os2_short, any_compression,  any_depth,                      &r::short_os2_header,         nullptr},
    {os2_v2,    bit_fields,       any_depth,                      nullptr,                      &r::huffman_1d},
    {os2_v2,    jpeg,             any_depth,                      nullptr,                      &r::rle24},
    {any_kind,  rgb,              image_depths,                   &r::reads,                    &r::reads},
    {any_kind,  rgb,              d2,                             &r::two_bits,                 &r::reads},
    {any_kind,  rgb,              d64,                            &r::sixty_four_bits,          &r::sixty_four_bits},
    {any_kind,  rgb,              other_depth,                    &r::impossible_bits,          &r::impossible_bits},
    {any_kind,  rle8,             d8,                             &r::rle8,                     &r::reads},
    {any_kind,  rle8,             d1 | d2 | d4 | d16 | d24 | d32, &r::rle8_unhinted,            &r::rle8_depth},
    {any_kind,  rle8,             d64,                            &r::rle8_unhinted,            &r::sixty_four_bits},
    {any_kind,  rle8,             other_depth,                    &r::rle8_unhinted,            &r::impossible_bits},
    {any_kind,  rle4,             d4,                             &r::rle4,                     &r::reads},
    {any_kind,  rle4,             d1 | d2 | d8 | d16 | d24 | d32, &r::rle4_unhinted,            &r::rle4_depth},
    {any_kind,  rle4,             d64,                            &r::rle4_unhinted,            &r::sixty_four_bits},
    {any_kind,  rle4,             other_depth,                    &r::rle4_unhinted,            &r::impossible_bits},
    {any_kind,  bit_fields,       d16,                            &r::reads,                    &r::reads},
    {any_kind,  bit_fields,       d32,                            &r::bit_fields_32,            &r::reads},
    {any_kind,  bit_fields,       d24,                            &r::bit_fields_24,            &r::bit_fields_24},
    {any_kind,  bit_fields,       d1,                             &r::huffman_1d,               &r::huffman_1d},
    {any_kind,  bit_fields,       d2 | d4 | d8,                   &r::bit_fields_not_16,        &r::bit_fields_palette_depth},
    {any_kind,  bit_fields,       d64,                            &r::bit_fields_not_16,        &r::sixty_four_bits},
    {any_kind,  bit_fields,       other_depth,                    &r::bit_fields_not_16,        &r::impossible_bits},
    {any_kind,  jpeg,             d24,                            &r::rle24,                    &r::jpeg},
    {any_kind,  jpeg,             all_but_24,                     &r::jpeg,                     &r::jpeg},
    {any_kind,  png,              any_depth,                      &r::png,                      &r::png},
    {any_kind,  alpha_bit_fields, d16 | d32,                      &r::alpha_bit_fields,         &r::reads},
    {any_kind,  alpha_bit_fields, d24,                            &r::alpha_bit_fields_unhinted, &r::bit_fields_24},
    {any_kind,  alpha_bit_fields, d1 | d2 | d4 | d8,              &r::alpha_bit_fields_unhinted, &r::bit_fields_palette_depth},
    {any_kind,  alpha_bit_fields, d64,                            &r::alpha_bit_fields_unhinted, &r::sixty_four_bits},
    {any_kind,  alpha_bit_fields, other_depth,                    &r::alpha_bit_fields_unhinted, &r::impossible_bits},
    {any_kind,  cmyk,             any_depth,                      &r::cmyk,                     &r::cmyk},
    {any_kind,  unknown,          any_depth,                      &r::unknown_compression,      &r::unknown_compression},
};
// clang-format on

}  // namespace

// Gives each header size exactly one kind bit, so that a row's kinds can be tested with a mask.
// The order of the tests matters only from 40 bytes up, where Windows and OS/2 2.x sizes share a
// range.
Kind kind_of(std::uint32_t header_size) {
    if (header_size == os2_v1_header_size) return os2_v1;
    if (header_size >= os2_v2_least_header_size && header_size < info_header_size) return os2_v2_short;
    // Windows sizes win inside the shared range: 52 is windows although it lies between 40 and 64,
    // while 64 itself is os2_v2_long.
    if (!is_windows_header_size(header_size) && header_size >= info_header_size &&
        header_size <= os2_v2_largest_header_size) {
        return os2_v2_long;
    }
    // Also takes sizes that fit no known header, such as 200, so the result does not prove that
    // the size is a valid one.
    return windows;
}

// Classes by number alone, without the header kind: 3 becomes bit_fields and 4 becomes jpeg even
// in an OS/2 2.x header, where they mean Huffman 1D and RLE24. The table's os2_v2 rows make that
// distinction for the full decoder.
Compression compression_of(std::uint32_t compression) {
    switch (compression) {
        case bi_rgb: return rgb;
        case bi_rle8: return rle8;
        case bi_rle4: return rle4;
        case bi_bitfields: return bit_fields;
        case bi_jpeg: return jpeg;
        case bi_png: return png;
        case bi_alphabitfields: return alpha_bit_fields;
        default: return is_cmyk(compression) ? cmyk : unknown;
    }
}

// The results are flags, not bit counts: 24 gives d24, whose value is 32, and 32 gives d32, whose
// value is 64. A count of 0 or 5 gives other_depth.
Depth depth_of(std::uint32_t bit_count) {
    switch (bit_count) {
        case 1: return d1;
        case 2: return d2;
        case 4: return d4;
        case 8: return d8;
        case 16: return d16;
        case 24: return d24;
        case 32: return d32;
        case 64: return d64;
        default: return other_depth;
    }
}

// The pointers stay valid for the whole run, as the table is a constant with static storage; end
// is one past the last row.
Rules rules() { return Rules{std::begin(table), std::end(table)}; }

// Reduces the header to three single-bit classes and scans the rows from the top, so a special row
// must stand above the general one it overrides. With a 64-byte header, compression 4 and 24 bits,
// the full decoder stops at the os2_v2 jpeg row with rle24. The strict reader finds null there and
// goes on to the any_kind jpeg row for d24, which also gives it rle24.
Refusal verdict(Reader reader, std::uint32_t header_size, std::uint32_t compression, std::uint32_t bit_count) {
    const Kind kind = kind_of(header_size);
    const Compression c = compression_of(compression);
    const Depth depth = depth_of(bit_count);
    for (const Rule& rule : table) {
        // A row applies only when all three masks contain the header's class; one that misses is
        // enough to pass it over.
        if ((rule.kinds & kind) == 0 || (rule.compressions & c) == 0 || (rule.depths & depth) == 0) continue;
        const Refusal* found = reader == Reader::strict ? rule.strict : rule.full;
        if (found == nullptr) continue;
        // short_os2_header is a marker recognised by its address, and its own texts are empty. Its
        // row admits only os2_short kinds, which keeps header_size below 40 and so inside the
        // array of texts that os2_header indexes; 12 yields the text that begins "12-byte OS/2
        // header".
        return found == &refusal::short_os2_header ? os2_header(header_size) : *found;
    }
    return refusal::reads;  // every key has a row; not reached
}

}  // namespace tamrik::detail::layout
