#pragma once

#include <cstdint>

namespace tamrik::detail {

// base raised to exponent in 32-bit arithmetic, wrapping on overflow;
// 1 for an exponent of 0 or less.
std::int32_t int_pow(std::int32_t base, std::int32_t exponent);

}  // namespace tamrik::detail
