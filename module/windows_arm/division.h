// Division for ARM Windows, whose processors need not have a divide
// instruction: the compiler calls __rt_udiv and __rt_sdiv, and for 64 bits
// __rt_udiv64 and __rt_sdiv64 (runtime.cpp), which divide here by shifting
// and subtracting. Plain code, so the tests
// check it on every machine.
#pragma once

#include <cstdint>

namespace tamrik::detail {

struct Division {
    std::uint32_t quotient;
    std::uint32_t remainder;
};

// divisor != 0: the compiler checks for zero before it calls a helper.
constexpr Division divide_unsigned(std::uint32_t dividend, std::uint32_t divisor) noexcept {
    Division result{0, 0};
    std::uint64_t remainder = 0;  // one bit wider than any divisor
    for (int bit = 31; bit >= 0; --bit) {
        remainder = (remainder << 1) | ((dividend >> bit) & 1u);
        if (remainder >= divisor) {
            remainder -= divisor;
            result.quotient |= std::uint32_t{1} << bit;
        }
    }
    result.remainder = static_cast<std::uint32_t>(remainder);
    return result;
}

// Truncates toward zero; the remainder takes the dividend's sign. Both
// results are two's complement bit patterns: INT32_MIN / -1 gives INT32_MIN,
// remainder 0, as a divide instruction does.
constexpr Division divide_signed(std::int32_t dividend, std::int32_t divisor) noexcept {
    const auto magnitude = [](std::int32_t v) {
        const auto bits = static_cast<std::uint32_t>(v);
        return v < 0 ? 0u - bits : bits;
    };
    Division result = divide_unsigned(magnitude(dividend), magnitude(divisor));
    if ((dividend < 0) != (divisor < 0)) result.quotient = 0u - result.quotient;
    if (dividend < 0) result.remainder = 0u - result.remainder;
    return result;
}

// The helpers' result as the caller reads it: quotient in r0, remainder in
// r1, that is a 64-bit value with the quotient in its low half.
constexpr std::uint64_t in_registers(Division d) noexcept { return (std::uint64_t{d.remainder} << 32) | d.quotient; }

struct Division64 {
    std::uint64_t quotient;
    std::uint64_t remainder;
};

// divisor != 0. The bit shifted out of the remainder counts as its 65th.
constexpr Division64 divide_unsigned_64(std::uint64_t dividend, std::uint64_t divisor) noexcept {
    Division64 result{0, 0};
    for (int bit = 63; bit >= 0; --bit) {
        const bool carry = (result.remainder >> 63) != 0;
        result.remainder = (result.remainder << 1) | ((dividend >> bit) & 1u);
        if (carry || result.remainder >= divisor) {
            result.remainder -= divisor;
            result.quotient |= std::uint64_t{1} << bit;
        }
    }
    return result;
}

// As divide_signed, at 64 bits: INT64_MIN / -1 gives INT64_MIN, remainder 0.
constexpr Division64 divide_signed_64(std::int64_t dividend, std::int64_t divisor) noexcept {
    const auto magnitude = [](std::int64_t v) {
        const auto bits = static_cast<std::uint64_t>(v);
        return v < 0 ? 0u - bits : bits;
    };
    Division64 result = divide_unsigned_64(magnitude(dividend), magnitude(divisor));
    if ((dividend < 0) != (divisor < 0)) result.quotient = 0u - result.quotient;
    if (dividend < 0) result.remainder = 0u - result.remainder;
    return result;
}

}  // namespace tamrik::detail
