#include "image/standard_palettes.h"

#include <array>

namespace tamrik::detail {
namespace {

constexpr Pixel rgb(int red, int green, int blue) {
    return Pixel{static_cast<std::uint8_t>(blue), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(red), 0};
}

constexpr std::array<Pixel, 2> palette_1 = {rgb(0, 0, 0), rgb(255, 255, 255)};

// Entries 0-7: 128 per set bit (bit 0 red, bit 1 green, bit 2 blue);
// entries 8-15: the same with 255; then entry 8 becomes light grey.
constexpr std::array<Pixel, 16> make_palette_4() {
    std::array<Pixel, 16> table{};
    for (int n = 0; n < 16; ++n) {
        const int level = n < 8 ? 128 : 255;
        const int bits = n & 7;
        table[n] = rgb((bits & 1) ? level : 0, (bits & 2) ? level : 0, (bits & 4) ? level : 0);
    }
    table[8] = rgb(192, 192, 192);
    return table;
}

struct Override {
    int entry, red, green, blue;
};

// The entries of the 8-bit table that replace the 3-3-2 rule.
constexpr Override palette_8_overrides[] = {
    {1, 128, 0, 0},       {2, 0, 128, 0},       {3, 128, 128, 0},   {4, 0, 0, 128},       {5, 128, 0, 128},
    {6, 0, 128, 128},     {7, 192, 192, 192},   {8, 192, 220, 192}, {9, 166, 202, 240},   {246, 255, 251, 240},
    {247, 160, 160, 164}, {248, 128, 128, 128}, {249, 255, 0, 0},   {250, 0, 255, 0},     {251, 255, 255, 0},
    {252, 0, 0, 255},     {253, 255, 0, 255},   {254, 0, 255, 255}, {255, 255, 255, 255},
};

// Entry number read from its high bit: 2 bits blue, 3 green, 3 red.
constexpr std::array<Pixel, 256> make_palette_8() {
    std::array<Pixel, 256> table{};
    for (int n = 0; n < 256; ++n) table[n] = rgb((n % 8) * 32, ((n / 8) % 8) * 32, (n / 64) * 64);
    for (const Override& o : palette_8_overrides) table[o.entry] = rgb(o.red, o.green, o.blue);
    return table;
}

constexpr std::array<Pixel, 16> palette_4 = make_palette_4();
constexpr std::array<Pixel, 256> palette_8 = make_palette_8();

}  // namespace

const Pixel* standard_palette(std::int32_t bit_depth) {
    switch (bit_depth) {
        case 1: return palette_1.data();
        case 4: return palette_4.data();
        case 8: return palette_8.data();
        default: return nullptr;
    }
}

}  // namespace tamrik::detail
