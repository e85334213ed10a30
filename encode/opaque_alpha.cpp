#include "encode/opaque_alpha.h"

#include <cstring>

namespace tamrik::detail {

void make_opaque(std::uint8_t* pixels, std::size_t count) noexcept {
    // Whole words, so that the compiler can take several pixels a step; the
    // mask is built from bytes and so holds on hosts of either byte order.
    static constexpr std::uint8_t alpha_byte[4] = {0, 0, 0, 255};
    std::uint32_t mask;
    std::memcpy(&mask, alpha_byte, 4);
    for (std::size_t k = 0; k < count; ++k, pixels += 4) {
        std::uint32_t word;
        std::memcpy(&word, pixels, 4);
        word |= mask;
        std::memcpy(pixels, &word, 4);
    }
}

}  // namespace tamrik::detail
