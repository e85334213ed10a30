// The entries of the reader: a path, an open stream, a block of memory, and
// the bool operations of the image over them.

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "decode/full_decoder.h"
#include "decode/read_opening.h"
#include "decode/refusals.h"
#include "decode/strict_reader.h"
#include "format/byte_source.h"
#include "support/allocation.h"
#include "support/file_system.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"

namespace tamrik {
namespace {

// The reader cannot know a file's size in advance: a buffer that serves
// large files in few system calls and costs little for small ones.
constexpr std::size_t read_buffer_bytes = std::size_t{64} << 10;

// The strict rules, for the operations of the image.
constexpr ReadOptions strict_options() {
    ReadOptions options;
    options.formats = Formats::strict;
    return options;
}

Status decode(BmpImage& image, detail::ByteSource& source, const ReadOptions& options, ReadInfo* info) {
    ReadInfo local;
    ReadInfo& out = info != nullptr ? *info : local;
    out = ReadInfo{};
    if (options.formats == Formats::all) return detail::read_full(image, source, options, &out);
    return detail::read_strict(image, source, options, out);
}

}  // namespace

namespace detail {

Status cannot_open(BmpImage& image, ReadInfo* info, int system_error, bool folder) {
    if (info != nullptr) {
        *info = ReadInfo{};
        if (folder) refuse_for(*info, refusal::folder);
        info->system_error = folder ? EISDIR : system_error;
    }
    image.set_bit_depth(1);
    image.set_size(1, 1);
    return Status::cannot_open;
}

Status read_opened(BmpImage& image, std::FILE* stream, const ReadOptions& options, ReadInfo* info) {
    RawArray<char> buffer = allocate_array<char>(read_buffer_bytes);
    if (buffer) std::setvbuf(stream, buffer.get(), _IOFBF, read_buffer_bytes);
    const Status status = read_bmp(image, stream, options, info);
    std::fclose(stream);
    return status;
}

}  // namespace detail

Status read_bmp(BmpImage& image, const char* path, const ReadOptions& options, ReadInfo* info) {
    if (path == nullptr) return detail::cannot_open(image, info, EINVAL, false);
    errno = 0;
    std::FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) return detail::cannot_open(image, info, errno, detail::names_folder(path));
    return detail::read_opened(image, stream, options, info);
}

Status read_bmp(BmpImage& image, std::FILE* stream, const ReadOptions& options, ReadInfo* info) {
    if (stream == nullptr) return detail::cannot_open(image, info, EINVAL, false);
    if (detail::is_folder(stream)) return detail::cannot_open(image, info, 0, true);
    detail::ByteSource source = detail::ByteSource::stream(stream);
    if (options.formats == Formats::all && !source.known()) {
        return detail::read_full_from_stream(image, stream, options, info);
    }
    return decode(image, source, options, info);
}

Status read_bmp(BmpImage& image, const std::uint8_t* data, std::size_t size, const ReadOptions& options,
                ReadInfo* info) {
    // No bytes at all read as an empty file; a size without the bytes as a
    // file that does not open.
    if (data == nullptr && size > 0) return detail::cannot_open(image, info, EINVAL, false);
    detail::ByteSource source = detail::ByteSource::memory(data, size);
    return decode(image, source, options, info);
}

bool BmpImage::read_file(const char* path) { return has_image(read_bmp(*this, path, strict_options())); }

bool BmpImage::read_stream(std::FILE* stream) { return has_image(read_bmp(*this, stream, strict_options())); }

namespace {

std::atomic<std::uint64_t> pixel_limit{default_read_pixel_limit};

}  // namespace

std::uint64_t read_pixel_limit() { return pixel_limit.load(std::memory_order_relaxed); }

void set_read_pixel_limit(std::uint64_t pixels) { pixel_limit.store(pixels, std::memory_order_relaxed); }

}  // namespace tamrik
