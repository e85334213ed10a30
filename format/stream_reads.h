#pragma once

#include <cstdint>
#include <cstdio>

namespace tamrik::detail {

// The bytes that one block read delivers into buffer, up to count; none when
// the end-of-file indicator is already set (as safe_fread).
std::size_t read_available(void* buffer, std::size_t count, std::FILE* stream);

// Passes over count bytes with the effect of reading and discarding them:
// by seeking where the stream allows it, else in small chunks, so that no
// count, however large, allocates memory.
void skip_bytes(std::uint64_t count, std::FILE* stream);

}  // namespace tamrik::detail
