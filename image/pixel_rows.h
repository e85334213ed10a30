#pragma once

#include <cstdint>

namespace tamrik::detail {

// n pixels of the image's byte order (blue, green, red, alpha) into 3-byte
// pixels and back. With swap_red_blue the 3-byte pixels are red, green,
// blue, else blue, green, red. Unpacking gives every pixel the alpha byte.
void pack_three_bytes(const std::uint8_t* bgra, std::int32_t n, std::uint8_t* out, bool swap_red_blue);
void unpack_three_bytes(const std::uint8_t* in, std::int32_t n, std::uint8_t* bgra, bool swap_red_blue,
                        std::uint8_t alpha = 0);

// The same one byte at a time; the forms above use them where the processor
// has no SSSE3 byte shuffle, and for the last pixels of a row.
void pack_three_bytes_portable(const std::uint8_t* bgra, std::int32_t n, std::uint8_t* out, bool swap_red_blue);
void unpack_three_bytes_portable(const std::uint8_t* in, std::int32_t n, std::uint8_t* bgra, bool swap_red_blue,
                                 std::uint8_t alpha = 0);

// How 4-byte pixels are copied. swap_red_blue: the first and third byte of
// every pixel trade places (blue, green, red, alpha <-> red, green, blue,
// alpha). opaque: the fourth byte becomes 255. streaming: the rows belong to
// more bytes than the caches hold, and are written past them where that
// pays.
struct FourByteCopy {
    bool swap_red_blue = false;
    bool opaque = false;
    bool streaming = false;
};

// n 4-byte pixels from in to out, which must not overlap.
void copy_four_bytes(const std::uint8_t* in, std::int32_t n, std::uint8_t* out, FourByteCopy how);
void copy_four_bytes_portable(const std::uint8_t* in, std::int32_t n, std::uint8_t* out, FourByteCopy how);

// Whether the forms above use the byte shuffle on this processor.
bool has_byte_shuffle();

}  // namespace tamrik::detail
