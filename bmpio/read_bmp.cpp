// The entries of the reader: a path, an open stream, a block of memory, and
// the bool operations of the image over them.

#include <cstdio>

#include "bmpio/byte_source.h"
#include "bmpio/full_decoder.h"
#include "bmpio/strict_reader.h"
#include "image/allocation.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"

namespace tamrik {
namespace {

// The reader cannot know a file's size in advance: a buffer that serves
// large files in few system calls and costs little for small ones.
constexpr std::size_t read_buffer_bytes = std::size_t{64} << 10;

// The state a file that does not open leaves: 1 by 1 at 1 bit.
Status cannot_open(BmpImage& image, ReadInfo* info) {
    if (info != nullptr) *info = ReadInfo{};
    image.set_bit_depth(1);
    image.set_size(1, 1);
    return Status::cannot_open;
}

Status decode(BmpImage& image, detail::ByteSource& source, const ReadOptions& options, ReadInfo* info) {
    ReadInfo local;
    ReadInfo& out = info != nullptr ? *info : local;
    out = ReadInfo{};
    if (options.formats == Formats::all) return detail::read_full(image, source, options, &out);
    return detail::read_strict(image, source, options, out);
}

}  // namespace

Status read_bmp(BmpImage& image, const char* path, const ReadOptions& options, ReadInfo* info) {
    std::FILE* stream = path != nullptr ? std::fopen(path, "rb") : nullptr;
    if (stream == nullptr) return cannot_open(image, info);
    RawArray<char> buffer = allocate_array<char>(read_buffer_bytes);
    if (buffer) std::setvbuf(stream, buffer.get(), _IOFBF, read_buffer_bytes);
    const Status status = read_bmp(image, stream, options, info);
    std::fclose(stream);
    return status;
}

Status read_bmp(BmpImage& image, std::FILE* stream, const ReadOptions& options, ReadInfo* info) {
    if (stream == nullptr) return cannot_open(image, info);
    detail::ByteSource source = detail::ByteSource::stream(stream);
    return decode(image, source, options, info);
}

Status read_bmp(BmpImage& image, const std::uint8_t* data, std::size_t size, const ReadOptions& options,
                ReadInfo* info) {
    // No bytes at all read as an empty file; a size without the bytes as a
    // file that does not open.
    if (data == nullptr && size > 0) return cannot_open(image, info);
    detail::ByteSource source = detail::ByteSource::memory(data, size);
    return decode(image, source, options, info);
}

bool BmpImage::read_file(const char* path) { return has_image(read_bmp(*this, path)); }

bool BmpImage::read_stream(std::FILE* stream) { return has_image(read_bmp(*this, stream)); }

}  // namespace tamrik
