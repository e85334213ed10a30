#pragma once

#include <cstdint>

namespace tamrik {

// Four bytes in the order blue, green, red, alpha: the layout of a BMP
// colour-table entry, so tables are stored and loaded entry for entry.
struct Pixel {
    std::uint8_t blue;
    std::uint8_t green;
    std::uint8_t red;
    std::uint8_t alpha;

    // The pixel of the given red, green, blue (and alpha), whatever the
    // order of the fields in memory; opaque without an alpha.
    static constexpr Pixel rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 255) {
        return Pixel{blue, green, red, alpha};
    }
};

constexpr bool operator==(Pixel a, Pixel b) {
    return a.blue == b.blue && a.green == b.green && a.red == b.red && a.alpha == b.alpha;
}
constexpr bool operator!=(Pixel a, Pixel b) { return !(a == b); }

constexpr Pixel white_pixel{255, 255, 255, 0};
constexpr Pixel black_pixel{0, 0, 0, 0};

}  // namespace tamrik
