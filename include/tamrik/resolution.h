#pragma once

#include <cstdint>

#include "tamrik/export.h"

namespace tamrik {

// 96 dots per inch; written to files whose image leaves the resolution unset.
constexpr std::int32_t default_pels_per_meter = 3780;

// Dots per inch to pixels per metre (x 39.37007874015748) and back
// (x 0.0254), in double precision, truncated toward zero.
TAMRIK_API std::int32_t dpi_to_pels_per_meter(std::int32_t dpi);
TAMRIK_API std::int32_t pels_per_meter_to_dpi(std::int32_t pels_per_meter);

}  // namespace tamrik
