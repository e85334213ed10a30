/*
 * Turns UTF-16 paths into UTF-8 names and opens files by them. The constructor measures the path,
 * allocates once for the worst case, then walks the units, joining surrogate pairs before they are
 * encoded. open_path needs only the stored name, since wide_only_ stays false here.
 */
#include <cstdint>
#include <limits>
#include <new>
#include <string>

#include "module/path_conversion.h"

namespace tamrik::detail {
namespace {

// Writes code in 1 to 4 bytes and returns the position after them; the caller provides the room
// and the terminator. 0x20AC becomes E2 82 AC.
char* put_utf8(char* out, std::uint32_t code) {
    auto byte = [](std::uint32_t v) { return static_cast<char>(static_cast<unsigned char>(v)); };
    if (code < 0x80) {
        *out++ = byte(code);
    } else if (code < 0x800) {
        *out++ = byte(0xC0 | (code >> 6));
        *out++ = byte(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = byte(0xE0 | (code >> 12));
        *out++ = byte(0x80 | ((code >> 6) & 0x3F));
        *out++ = byte(0x80 | (code & 0x3F));
    } else {
        *out++ = byte(0xF0 | (code >> 18));
        *out++ = byte(0x80 | ((code >> 12) & 0x3F));
        *out++ = byte(0x80 | ((code >> 6) & 0x3F));
        *out++ = byte(0x80 | (code & 0x3F));
    }
    return out;
}

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

NarrowPath::NarrowPath(const vec2bmp_char* wide) noexcept {
    if (wide == nullptr) return;
    // Cleared before the steps that can fail, so a failed conversion reads as an empty name, not a
    // null path.
    is_null_ = false;
    const std::size_t n = std::char_traits<char16_t>::length(wide);
    // A UTF-16 unit becomes at most 3 UTF-8 bytes (a surrogate pair, two
    // units, becomes 4).
    if (n > (std::numeric_limits<std::size_t>::max() - 1) / 3) return;
    buffer_.reset(new (std::nothrow) char[3 * n + 1]);
    if (!buffer_) return;
    char* out = buffer_.get();
    for (std::size_t k = 0; k < n; ++k) {
        const char16_t c = wide[k];
        if (is_high_surrogate(c) && k + 1 < n && is_low_surrogate(wide[k + 1])) {
            // Each half carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            const std::uint32_t code = 0x10000 + ((static_cast<std::uint32_t>(c) - 0xD800) << 10) +
                                       (static_cast<std::uint32_t>(wide[k + 1]) - 0xDC00);
            out = put_utf8(out, code);
            // Skips the low half, which would otherwise add a '?' on the next pass.
            ++k;
        } else if (is_high_surrogate(c) || is_low_surrogate(c)) {
            *out++ = '?';  // an unpaired surrogate has no narrow form
        } else {
            out = put_utf8(out, c);
        }
    }
    *out = '\0';
}

std::FILE* open_path(const vec2bmp_char*, const NarrowPath& narrow, const char* mode) noexcept {
    // The empty name left by a failed conversion does reach fopen, which finds no such file and
    // returns null.
    return narrow.c_str() != nullptr ? std::fopen(narrow.c_str(), mode) : nullptr;
}

}  // namespace tamrik::detail
