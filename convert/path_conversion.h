#pragma once

#include <memory>

#include "tamrik/vec2bmp.h"

namespace tamrik {

// A wide path as the narrow name that the stream library opens: UTF-8 on
// POSIX systems, the ANSI code page on Windows. A null path stays null;
// characters without a narrow form become '?'; a conversion that fails
// (memory, the platform's converter) gives the empty path.
class NarrowPath {
public:
    explicit NarrowPath(const vec2bmp_char* wide) noexcept;
    const char* c_str() const noexcept {
        if (is_null_) return nullptr;
        return buffer_ ? buffer_.get() : "";
    }

private:
    bool is_null_ = true;
    std::unique_ptr<char[]> buffer_;
};

}  // namespace tamrik
