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

// The depths whose images and files have a colour table: 1, 4 and 8 bits.
constexpr bool has_color_table_at(std::int32_t depth) { return depth == 1 || depth == 4 || depth == 8; }

// Entries of the colour table at a depth (2^depth); 0 at depths without one.
constexpr std::int32_t color_table_entries(std::int32_t depth) { return has_color_table_at(depth) ? 1 << depth : 0; }

}  // namespace tamrik::detail
