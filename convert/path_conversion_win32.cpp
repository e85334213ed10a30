#include <windows.h>

#include <cwchar>
#include <new>

#include "convert/path_conversion.h"

namespace tamrik {

NarrowPath::NarrowPath(const vec2bmp_char* wide) noexcept {
    if (wide == nullptr) return;
    is_null_ = false;
    // The converter reports the size it needs, so the buffer fits any code
    // page, multi-byte ones included.
    const int needed = WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return;
    buffer_.reset(new (std::nothrow) char[static_cast<std::size_t>(needed)]);
    if (!buffer_) return;
    buffer_[0] = '\0';
    if (WideCharToMultiByte(CP_ACP, 0, wide, -1, buffer_.get(), needed, nullptr, nullptr) == 0) {
        buffer_[0] = '\0';  // a failed conversion may leave part of a name behind
    }
}

}  // namespace tamrik
