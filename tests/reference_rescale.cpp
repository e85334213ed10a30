// The plain model of rescale's pixels.

#include "reference_rescale.h"

#include <cmath>

namespace tamrik_test {

// Works row by row: each pixel but the row's last blends four source neighbours, the last blends
// two, and after the loop the bottom row does the same, ending in a copied corner. Target index k
// maps to k * (o - 1) / (n - 1), so the first and last samples of both images coincide. The last
// column and row stand apart because one fraction is zero there.
tamrik::BmpImage reference_rescale(tamrik::BmpImage& input, std::int32_t nw, std::int32_t nh) {
    tamrik::BmpImage work(input);
    tamrik::BmpImage out;
    out.set_size(nw, nh);
    const std::int32_t ow = work.width(), oh = work.height();
    auto byte = [](double v) { return static_cast<std::uint8_t>(static_cast<std::uint32_t>(v)); };
    // Splits the source position into index and fraction: k = 3, o = 3, n = 5 gives 6 / 4 = 1.5,
    // so whole is 1 and 0.5 is returned. n = 1 would divide by zero, but the loops stop before n -
    // 1 and so make no call then.
    auto position = [](std::int32_t k, std::int32_t o, std::int32_t n, std::int32_t& whole) {
        const double s = (static_cast<double>(k) * (static_cast<double>(o) - 1.0)) / (static_cast<double>(n) - 1.0);
        whole = static_cast<std::int32_t>(std::floor(s));
        return s - static_cast<double>(whole);
    };
    for (std::int32_t j = 0; j < nh - 1; ++j) {
        std::int32_t J = 0;
        const double v = position(j, oh, nh, J);
        for (std::int32_t i = 0; i < nw - 1; ++i) {
            std::int32_t I = 0;
            const double u = position(i, ow, nw, I);
            const tamrik::Pixel a = work.at(I, J), b = work.at(I + 1, J), c = work.at(I, J + 1),
                                d = work.at(I + 1, J + 1);
            const double uv = u * v, wa = ((1.0 - u) - v) + uv, wb = u - uv, wc = v - uv, wd = uv;
            tamrik::Pixel& p = out.at(i, j);
            p.red = byte(((b.red * wb + c.red * wc) + d.red * wd) + a.red * wa);
            p.green = byte(((b.green * wb + c.green * wc) + d.green * wd) + a.green * wa);
            // Blue adds its terms in another order than red and green. Rounding depends on that
            // order and byte() truncates, so a last-bit difference can change the result by one.
            p.blue = byte(((d.blue * wd + a.blue * wa) + b.blue * wb) + c.blue * wc);
        }
        const tamrik::Pixel p0 = work.at(ow - 1, J), p1 = work.at(ow - 1, J + 1);
        tamrik::Pixel& p = out.at(nw - 1, j);
        p.red = byte(p1.red * v + p0.red * (1.0 - v));
        p.green = byte(p1.green * v + p0.green * (1.0 - v));
        p.blue = byte(p1.blue * v + p0.blue * (1.0 - v));
    }
    for (std::int32_t i = 0; i < nw - 1; ++i) {
        std::int32_t I = 0;
        const double u = position(i, ow, nw, I);
        const tamrik::Pixel p0 = work.at(I, oh - 1), p1 = work.at(I + 1, oh - 1);
        tamrik::Pixel& p = out.at(i, nh - 1);
        p.red = byte(p1.red * u + p0.red * (1.0 - u));
        p.green = byte(p1.green * u + p0.green * (1.0 - u));
        p.blue = byte(p1.blue * u + p0.blue * (1.0 - u));
    }
    out.at(nw - 1, nh - 1) = work.at(ow - 1, oh - 1);
    return out;
}

}  // namespace tamrik_test
