// The entries of the reader for an open stream and a block of memory, and
// the image's read_stream over them.

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "decode/full_decoder.h"
#include "decode/read_rules.h"
#include "decode/refusals.h"
#include "decode/strict_reader.h"
#include "format/byte_source.h"
#include "support/file_system.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"

namespace tamrik {
namespace {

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
    return refuse(image, Status::cannot_open);
}

}  // namespace detail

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

bool BmpImage::read_stream(std::FILE* stream) { return has_image(read_bmp(*this, stream, detail::strict_options())); }

namespace {

std::atomic<std::uint64_t> pixel_limit{default_read_pixel_limit};

}  // namespace

std::uint64_t read_pixel_limit() { return pixel_limit.load(std::memory_order_relaxed); }

void set_read_pixel_limit(std::uint64_t pixels) { pixel_limit.store(pixels, std::memory_order_relaxed); }

}  // namespace tamrik
