#include "format/stream_reads.h"

#include <climits>

#include "tamrik/bmp_lowlevel.h"  // IWYU pragma: keep (declares safe_fread for export)

namespace tamrik::detail {

std::size_t read_available(void* buffer, std::size_t count, std::FILE* stream) {
    if (count == 0 || std::feof(stream)) return 0;
    return std::fread(buffer, 1, count, stream);
}

void skip_bytes(std::uint64_t count, std::FILE* stream) {
    if (count == 0 || std::feof(stream)) return;
    // A seek past the end succeeds and leaves later reads with nothing,
    // just as reading to the end would.
    if (count <= static_cast<std::uint64_t>(LONG_MAX) && std::fseek(stream, static_cast<long>(count), SEEK_CUR) == 0) {
        return;
    }
    unsigned char chunk[4096];
    while (count > 0) {
        const std::size_t want = count < sizeof chunk ? static_cast<std::size_t>(count) : sizeof chunk;
        const std::size_t got = std::fread(chunk, 1, want, stream);
        // A short read means the end or an error, so going on could loop without progress.
        if (got < want) return;
        count -= got;
    }
}

}  // namespace tamrik::detail

namespace tamrik {

bool safe_fread(void* buffer, std::size_t item_size, std::size_t item_count, std::FILE* stream) {
    if (std::feof(stream)) return false;
    if (item_size == 0 || item_count == 0) return true;
    // Whole items are counted: one cut short by the end of the file gives false, though some bytes
    // may already be in buffer.
    return std::fread(buffer, item_size, item_count, stream) >= item_count;
}

}  // namespace tamrik
