/*
 * Resizes an image in place by bilinear interpolation, working out positions and weights anew for
 * each pixel. Source and target corners coincide, so target position i maps to i * (ow - 1) / (nw
 * - 1). The main loop blends four source pixels; the last column and last row blend two, and the
 * last corner is copied.
 */
#include "naive_rescale.h"

#include <cmath>

namespace bench {
namespace {

using tamrik::BmpImage;
using tamrik::Pixel;

// Drops the fraction instead of rounding: 127.9 becomes 127.
std::uint8_t channel(double v) { return static_cast<std::uint8_t>(static_cast<std::uint32_t>(v)); }

}  // namespace

// Only the percentage mode, the one the benchmark uses.
bool naive_rescale(BmpImage& image, char mode, std::int32_t size) {
    if (mode != 'P') return false;
    // The source is copied first, because image itself is resized and overwritten below.
    BmpImage work(image);
    const std::int32_t ow = work.width(), oh = work.height();
    std::int32_t nw = static_cast<std::int32_t>(std::floor(static_cast<double>(ow * size) * 0.01));
    std::int32_t nh = static_cast<std::int32_t>(std::floor(static_cast<double>(oh * size) * 0.01));
    if (nw < 1) nw = 1;
    if (nh < 1) nh = 1;
    image.set_size(nw, nh);
    image.set_bit_depth(24);
    // Stops before the last row, so with nh equal to 1 the division by nh - 1 is never reached.
    for (std::int32_t j = 0; j < nh - 1; ++j) {
        const double sy = (static_cast<double>(j) * (static_cast<double>(oh) - 1.0)) / (static_cast<double>(nh) - 1.0);
        const auto J = static_cast<std::int32_t>(std::floor(sy));
        const double v = sy - static_cast<double>(J);
        for (std::int32_t i = 0; i < nw - 1; ++i) {
            const double sx = (static_cast<double>(i) * (static_cast<double>(ow) - 1.0)) / (static_cast<double>(nw) - 1.0);
            const auto I = static_cast<std::int32_t>(std::floor(sx));
            const double u = sx - static_cast<double>(I);
            const Pixel a = work.at(I, J), b = work.at(I + 1, J), c = work.at(I, J + 1), d = work.at(I + 1, J + 1);
            const double uv = u * v;
            // The weights add up to 1: u = 0.25 and v = 0.5 give 0.375, 0.125, 0.375 and 0.125.
            const double wa = ((1.0 - u) - v) + uv, wb = u - uv, wc = v - uv, wd = uv;
            Pixel& out = image.at(i, j);
            out.red = channel(((b.red * wb + c.red * wc) + d.red * wd) + a.red * wa);
            out.green = channel(((b.green * wb + c.green * wc) + d.green * wd) + a.green * wa);
            // Blue is summed in another order than red and green. Rounding depends on the order
            // and channel truncates, so reordering the terms can change a result by one.
            out.blue = channel(((d.blue * wd + a.blue * wa) + b.blue * wb) + c.blue * wc);
        }
        const Pixel p0 = work.at(ow - 1, J), p1 = work.at(ow - 1, J + 1);
        Pixel& out = image.at(nw - 1, j);
        out.red = channel(p1.red * v + p0.red * (1.0 - v));
        out.green = channel(p1.green * v + p0.green * (1.0 - v));
        out.blue = channel(p1.blue * v + p0.blue * (1.0 - v));
    }
    for (std::int32_t i = 0; i < nw - 1; ++i) {
        const double sx = (static_cast<double>(i) * (static_cast<double>(ow) - 1.0)) / (static_cast<double>(nw) - 1.0);
        const auto I = static_cast<std::int32_t>(std::floor(sx));
        const double u = sx - static_cast<double>(I);
        const Pixel p0 = work.at(I, oh - 1), p1 = work.at(I + 1, oh - 1);
        Pixel& out = image.at(i, nh - 1);
        out.red = channel(p1.red * u + p0.red * (1.0 - u));
        out.green = channel(p1.green * u + p0.green * (1.0 - u));
        out.blue = channel(p1.blue * u + p0.blue * (1.0 - u));
    }
    image.at(nw - 1, nh - 1) = work.at(ow - 1, oh - 1);
    return true;
}

}  // namespace bench
