#pragma once

// The binding's one decode: every read of pixels goes through decode(),
// so that it is the one place that turns a source into rows of a format.

#include <cstddef>
#include <cstdint>

#include "sources.h"
#include "tamrik/bmp.h"

namespace tamrik_python {

// The layouts of read(mode=...); automatic is rgba where the image carries
// alpha and rgb elsewhere.
enum class Mode : std::uint8_t { automatic, rgb, rgba, bgr, bgra, gray };

constexpr int channels_of(tamrik::PixelFormat format) { return static_cast<int>(tamrik::bytes_per_pixel(format)); }

// A caller's rows to decode into: height rows of width pixels, row j at
// data + j x stride.
struct PixelTarget {
    std::uint8_t* data = nullptr;
    std::size_t stride = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct Decoded {
    // ok or truncated with the pixels in place; otherwise the read's
    // refusal, or invalid_argument with target_mismatch when the image is
    // not of the target's size (nothing written), or out_of_memory.
    tamrik::Status status = tamrik::Status::ok;
    tamrik::ReadInfo info;
    bool target_mismatch = false;
    tamrik::PixelFormat format = tamrik::PixelFormat::rgb8;
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Without a target: a block of height x width x channels bytes from
    // allocate_pixels, the caller's to free (std::free).
    std::uint8_t* pixels = nullptr;
};

// Needs no interpreter lock. A target goes with a mode other than
// automatic.
Decoded decode(const Source& source, const tamrik::ReadOptions& options, Mode mode, const PixelTarget* target);

}  // namespace tamrik_python
