#pragma once

// The plumbing beneath the library's operations, for code that builds its
// own on them: block reads, byte reversal, the warning handler's delivery
// and a header check by path. <tamrik/bmp.h> does not include it.

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "tamrik/export.h"

namespace tamrik {

// One block read of item_count items of item_size bytes. False at once,
// reading nothing, when the stream's end-of-file indicator is already set;
// otherwise true when every item arrived. Every byte that arrives is stored.
TAMRIK_API bool safe_fread(void* buffer, std::size_t item_size, std::size_t item_count, std::FILE* stream);

// Byte reversal, for header records held in a big-endian host's order.
constexpr std::uint16_t flip_u16(std::uint16_t v) {
    return static_cast<std::uint16_t>((v >> 8) | (v << 8));
}
constexpr std::uint32_t flip_u32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0x0000FF00u) | ((v << 8) & 0x00FF0000u) | (v << 24);
}

// Hands text to the current warning handler (tamrik/warnings.h). Callers
// check warnings_enabled() first.
TAMRIK_API void deliver_warning(const char* text);
TAMRIK_API void deliver_warning(const char* text, std::size_t length);

// Opens the file and, if it opens, reads both headers; shows nothing.
TAMRIK_API void show_bitmap_info(const char* path);

}  // namespace tamrik
