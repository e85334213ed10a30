#pragma once

// Little-endian fields of the tests' byte fixtures, whatever the host's byte
// order: appended to a file being built, and read back.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tamrik_test {

using Bytes = std::vector<std::uint8_t>;

inline void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void put32(Bytes& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

inline std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
// At a byte offset of bytes; a field past the end throws std::out_of_range.
inline std::uint16_t le16(const Bytes& bytes, std::size_t offset) {
    static_cast<void>(bytes.at(offset + 1));
    return le16(bytes.data() + offset);
}
inline std::uint32_t le32(const Bytes& bytes, std::size_t offset) {
    static_cast<void>(bytes.at(offset + 3));
    return le32(bytes.data() + offset);
}

}  // namespace tamrik_test
