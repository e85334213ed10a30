/*
 * Decodes UTF-8 one code point at a time, checks it and appends one or two UTF-16 units.
 */
#include "utf16.h"

#include <cstdint>

// Empty input succeeds with empty output. On failure, out holds the units converted before the bad
// sequence.
bool utf8_to_utf16(const std::string& in, std::u16string& out) {
    out.clear();
    for (std::size_t k = 0; k < in.size();) {
        const auto lead = static_cast<unsigned char>(in[k]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        std::uint32_t min = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, code = lead & 0x1F, min = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0F, min = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07, min = 0x10000;
        } else {
            return false;
        }
        // The lead byte counts too: with one byte left and extra at 1, 1 <= 1 refuses, so in[k +
        // n] stays inside.
        if (in.size() - k <= extra) return false;
        for (std::size_t n = 1; n <= extra; ++n) {
            const auto cont = static_cast<unsigned char>(in[k + n]);
            if ((cont & 0xC0) != 0x80) return false;
            code = (code << 6) | (cont & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        // U+1F600 less 0x10000 is 0xF600, which splits into 0x3D and 0x200: D83D DE00.
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
        k += extra + 1;
    }
    return true;
}
