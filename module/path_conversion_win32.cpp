// Windows and Windows CE, whose COREDLL.dll has the same conversions and
// _wfopen.
#if defined(_WIN32_WCE)
#include "support/coredll.h"
#else
#include <windows.h>
#endif

#include <cstdio>
#include <new>

#include "module/path_conversion.h"

namespace tamrik::detail {
namespace {

// Whether narrow, read back in the ANSI code page, is wide again: the name
// that the stream library opens is then the one the caller gave.
bool reads_back_as(const char* narrow, const vec2bmp_char* wide) {
    const int needed = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow, -1, nullptr, 0);
    if (needed <= 0) return false;
    std::unique_ptr<vec2bmp_char[]> back(new (std::nothrow) vec2bmp_char[static_cast<std::size_t>(needed)]);
    if (!back || MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow, -1, back.get(), needed) != needed)
        return false;
    for (int k = 0; k < needed; ++k) {
        if (back[k] != wide[k]) return false;
    }
    return true;
}

}  // namespace

NarrowPath::NarrowPath(const vec2bmp_char* wide) noexcept {
    if (wide == nullptr) return;
    is_null_ = false;
    // Anything short of a conversion shown to be exact opens by the wide name.
    wide_only_ = true;
    // No best-fit letters, and a report of any default character. Code pages
    // that take neither (UTF-8 among them) convert plainly; reading the name
    // back decides in every case.
    DWORD flags = WC_NO_BEST_FIT_CHARS;
    BOOL used_default = FALSE;
    BOOL* report = &used_default;
    int needed = WideCharToMultiByte(CP_ACP, flags, wide, -1, nullptr, 0, nullptr, report);
    if (needed <= 0) {
        flags = 0;
        report = nullptr;
        needed = WideCharToMultiByte(CP_ACP, flags, wide, -1, nullptr, 0, nullptr, report);
    }
    if (needed <= 0) return;
    buffer_.reset(new (std::nothrow) char[static_cast<std::size_t>(needed)]);
    if (!buffer_) return;
    if (WideCharToMultiByte(CP_ACP, flags, wide, -1, buffer_.get(), needed, nullptr, report) != needed) return;
    wide_only_ = used_default || !reads_back_as(buffer_.get(), wide);
}

std::FILE* open_path(const vec2bmp_char* wide, const NarrowPath& narrow, const char* mode) noexcept {
    if (!narrow.wide_only()) return narrow.c_str() != nullptr ? std::fopen(narrow.c_str(), mode) : nullptr;
    vec2bmp_char wide_mode[4] = {};
    for (int k = 0; k < 3 && mode[k] != '\0'; ++k) wide_mode[k] = static_cast<vec2bmp_char>(mode[k]);
    return _wfopen(wide, wide_mode);
}

}  // namespace tamrik::detail
