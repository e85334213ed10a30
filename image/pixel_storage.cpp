#include "image/pixel_storage.h"

#include <limits>
#include <new>

namespace tamrik::detail {

PixelBlock allocate_pixel_block(std::size_t count) noexcept {
    if (count == 0 || count > std::numeric_limits<std::size_t>::max() / sizeof(Pixel)) return nullptr;
    return PixelBlock(static_cast<Pixel*>(::operator new(count * sizeof(Pixel), std::nothrow)));
}

void PixelBlockDeleter::operator()(Pixel* pixels) const noexcept { ::operator delete(pixels); }

}  // namespace tamrik::detail
