#pragma once

#include <cstdio>
#include <memory>

#include "tamrik/vec2bmp.h"

namespace tamrik::detail {

// A wide path as the narrow name that the stream library opens: UTF-8 on
// POSIX systems (an unpaired surrogate becomes '?'), the ANSI code page on
// Windows. A null path stays null. On Windows a name that the code page
// does not spell exactly, character for character, has no narrow form
// (best-fit letters could turn a distinct name into another one, or into
// separators and dots): it is wide_only and opened by the wide name itself.
class NarrowPath {
public:
    explicit NarrowPath(const vec2bmp_char* wide) noexcept;
    // Null for a null or a wide_only path; the empty path when the UTF-8
    // name finds no memory.
    const char* c_str() const noexcept {
        if (is_null_ || wide_only_) return nullptr;
        return buffer_ ? buffer_.get() : "";
    }
    bool wide_only() const noexcept { return wide_only_; }

private:
    bool is_null_ = true;
    bool wide_only_ = false;
    std::unique_ptr<char[]> buffer_;
};

// Opens the file at wide (converted to narrow) with a stream mode, "rb" or
// "wb": by the narrow name, or by the wide name when only that is exact.
// Null when it does not open or for a null path.
std::FILE* open_path(const vec2bmp_char* wide, const NarrowPath& narrow, const char* mode) noexcept;

}  // namespace tamrik::detail
