/*
 * Gives a stdio stream and a block of memory one reading interface, told apart by whether file_ is
 * set. Reads and skips advance position_, from which remaining() is derived, while ended_ stops
 * further reading until a rewind to a mark that had not ended.
 */
#include "format/byte_source.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "format/stream_reads.h"

#if defined(_WIN32)
#include <io.h>
#include <sys/stat.h>
#include <sys/types.h>
#else
#include <sys/stat.h>
#endif

namespace tamrik::detail {
namespace {

// The size of a regular file behind the stream, or false.
bool regular_file_size(std::FILE* stream, std::uint64_t& size) {
#if defined(_WIN32)
    struct _stat64 st;
    if (_fstat64(_fileno(stream), &st) != 0 || (st.st_mode & _S_IFREG) == 0 || st.st_size < 0) return false;
#else
    struct stat st;
    if (fstat(fileno(stream), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return false;
#endif
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

}  // namespace

ByteSource ByteSource::stream(std::FILE* stream) noexcept {
    ByteSource source;
    source.file_ = stream;
    std::uint64_t size = 0;
    // Where ftell fails, as on a pipe, the size is not recorded and position_ is not taken from
    // the stream.
    const long start = std::ftell(stream);
    if (start >= 0 && regular_file_size(stream, size)) {
        source.size_known_ = true;
        source.size_ = size;
        // A stream may stand past its file's end; the clamp makes remaining() 0 there.
        source.position_ = std::min<std::uint64_t>(static_cast<std::uint64_t>(start), size);
    }
    source.ended_ = std::feof(stream) != 0;
    return source;
}

ByteSource ByteSource::memory(const std::uint8_t* data, std::size_t size) noexcept {
    ByteSource source;
    source.data_ = data;
    source.size_ = data != nullptr ? size : 0;
    source.size_known_ = true;
    return source;
}

std::uint64_t ByteSource::remaining() const noexcept {
    // A skip in memory can carry position_ past size_, so the difference is taken only when it
    // cannot wrap.
    if (ended_) return 0;
    return position_ < size_ ? size_ - position_ : 0;
}

std::size_t ByteSource::read(void* buffer, std::size_t count) noexcept {
    if (count == 0 || ended_) return 0;
    std::size_t got = 0;
    if (file_ != nullptr) {
        got = read_available(buffer, count, file_);
    } else {
        got = static_cast<std::size_t>(std::min<std::uint64_t>(count, remaining()));
        if (got > 0) std::memcpy(buffer, data_ + position_, got);
    }
    position_ += got;
    // A short read ends the source, for files and memory alike; later reads return 0 at once.
    if (got < count) ended_ = true;
    return got;
}

bool ByteSource::rewind(const Mark& mark) noexcept {
    bool sought = true;
    if (file_ != nullptr) {
        // Where long has 32 bits, a mark past 2 GiB cannot be passed to fseek and counts as a
        // failed seek.
        sought = mark.position <= static_cast<std::uint64_t>(LONG_MAX) &&
                 std::fseek(file_, static_cast<long>(mark.position), SEEK_SET) == 0;
    }
    position_ = mark.position;
    // A failed seek leaves the stream's place unknown, so the source is ended rather than read
    // from there.
    ended_ = mark.ended || !sought;
    return sought;
}

void ByteSource::skip(std::uint64_t count) noexcept {
    if (count == 0 || ended_) return;
    if (file_ != nullptr) {
        skip_bytes(count, file_);
        ended_ = std::feof(file_) != 0;
    }
    // The sum saturates instead of wrapping, so a huge count cannot bring position_ back into the
    // data.
    position_ = count > UINT64_MAX - position_ ? UINT64_MAX : position_ + count;
}

}  // namespace tamrik::detail
