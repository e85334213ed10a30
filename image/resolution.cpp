#include "tamrik/resolution.h"

#include <limits>

namespace tamrik {

std::int32_t dpi_to_pels_per_meter(std::int32_t dpi) {
    const double pels = static_cast<double>(dpi) * 39.37007874015748;
    // Past about 54.5 million dpi the product leaves the 32-bit range, where
    // a plain conversion is undefined; such values saturate instead.
    if (pels >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (pels <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(pels);
}

std::int32_t pels_per_meter_to_dpi(std::int32_t pels_per_meter) {
    return static_cast<std::int32_t>(static_cast<double>(pels_per_meter) * 0.0254);
}

}  // namespace tamrik
