#pragma once

#include <cstdint>

namespace tamrik::detail {

// The depths of an image and of the files the writer and reader take.
constexpr std::int32_t valid_bit_depths[] = {1, 4, 8, 16, 24, 32};

constexpr bool is_valid_bit_depth(std::int32_t depth) {
    for (const std::int32_t d : valid_bit_depths) {
        if (d == depth) return true;
    }
    return false;
}

}  // namespace tamrik::detail
