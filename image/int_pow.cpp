#include "image/int_pow.h"

namespace tamrik::detail {

std::int32_t int_pow(std::int32_t base, std::int32_t exponent) {
    // Unsigned arithmetic wraps by definition, and wrapping multiplication
    // is associative, so squaring gives the same bits as repeated
    // multiplication. The result is mapped back onto the signed range by
    // hand, free of implementation-defined conversions.
    std::uint32_t result = 1;
    std::uint32_t factor = static_cast<std::uint32_t>(base);
    for (std::int32_t e = exponent; e > 0; e >>= 1) {
        if (e & 1) result *= factor;
        factor *= factor;
    }
    if (result <= 0x7FFFFFFFu) return static_cast<std::int32_t>(result);
    return static_cast<std::int32_t>(static_cast<std::int64_t>(result) - 0x100000000LL);
}

}  // namespace tamrik::detail
