#pragma once

#include <cstdint>

#include "tamrik/pixel.h"

namespace tamrik::detail {

// The squared distance of two colours by blue, green and red; alpha plays
// no part.
constexpr std::int32_t color_distance(Pixel a, Pixel b) {
    const std::int32_t db = a.blue - b.blue, dg = a.green - b.green, dr = a.red - b.red;
    return db * db + dg * dg + dr * dr;
}

// The nearest of colour-table entries offered one at a time in index order:
// an entry wins only when it is nearer than every earlier one, so the lowest
// index wins ties. Chosen without a branch: which entry wins is as good as
// random.
class NearestColor {
public:
    void offer(std::int32_t distance, std::uint8_t index) {
        const bool nearer = distance < distance_;
        distance_ = nearer ? distance : distance_;
        index_ = nearer ? index : index_;
    }
    std::uint8_t index() const { return index_; }
    std::int32_t distance() const { return distance_; }

private:
    std::int32_t distance_ = 3 * 255 * 255 + 1;  // beyond every distance
    std::uint8_t index_ = 0;
};

}  // namespace tamrik::detail
