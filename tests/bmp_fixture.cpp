#include "bmp_fixture.h"

namespace tamrik_test {

Bytes BmpFixture::bytes() const {
    Bytes out;
    put16(out, type);
    put32(out, file_size);
    put32(out, 0);
    put32(out, off_bits);
    put32(out, info_size);
    put32(out, static_cast<std::uint32_t>(width));
    put32(out, static_cast<std::uint32_t>(height));
    put16(out, planes);
    put16(out, bit_count);
    put32(out, compression);
    put32(out, size_image);
    put32(out, static_cast<std::uint32_t>(x_pels));
    put32(out, static_cast<std::uint32_t>(y_pels));
    put32(out, colors_used);
    put32(out, colors_important);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

}  // namespace tamrik_test
