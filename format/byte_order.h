/*
 * Turns integers into little-endian bytes and back by shifts alone, so buffers need no alignment.
 * The caller must provide the two or four bytes that each call touches.
 */
#pragma once

#include <cstdint>

#include "tamrik/bmp_headers.h"

namespace tamrik::detail {

// The two's complement reading of 32 bits, without an
// implementation-defined conversion.
constexpr std::int32_t as_int32(std::uint32_t v) {
    // For 0xFFFFFFFE the second branch computes 4294967294 - 4294967296 = -2 in 64 bits, which
    // fits the result type.
    return v <= 0x7FFFFFFFu ? static_cast<std::int32_t>(v)
                            : static_cast<std::int32_t>(static_cast<std::int64_t>(v) - 0x100000000LL);
}

// Little-endian stores and loads, whatever the host's byte order.
inline void put_le16(std::uint8_t* out, std::uint16_t v) {
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put_le32(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
    out[2] = static_cast<std::uint8_t>(v >> 16);
    out[3] = static_cast<std::uint8_t>(v >> 24);
}
inline std::uint16_t get_le16(const std::uint8_t* in) { return static_cast<std::uint16_t>(in[0] | (in[1] << 8)); }
inline std::uint32_t get_le32(const std::uint8_t* in) {
    // Each byte is widened before its shift: as a plain int, a byte of 0x80 or more shifted by 24
    // would not fit.
    return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
           (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

}  // namespace tamrik::detail
