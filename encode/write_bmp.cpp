// The writer's entries for a sink and an open stream, and the image's
// write_stream.

#include <cerrno>
#include <cstdio>

#include "encode/bmp_encoder.h"
#include "format/write_errors.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"

namespace tamrik {

// Info is cleared before the first check, so a caller that reuses one finds no cause left from an
// earlier call. The sink gets bytes only after prepare has returned ok.
Status write_bmp(const BmpImage& image, WriteSink sink, void* context, const WriteOptions& options, WriteInfo* info) {
    if (info != nullptr) *info = WriteInfo{};
    if (sink == nullptr) return Status::invalid_argument;
    detail::BmpEncoder encoder;
    const Status prepared = encoder.prepare(image, options);
    if (prepared != Status::ok) return prepared;
    if (encoder.emit(sink, context)) return Status::ok;
    if (info != nullptr) info->detail = "the sink stopped the write";
    return Status::write_failed;
}

// Success needs both the emit and the flush, since bytes still in the stream's buffer can fail on
// their way out. The stream is not closed here.
Status write_bmp(const BmpImage& image, std::FILE* stream, const WriteOptions& options, WriteInfo* info) {
    if (info != nullptr) *info = WriteInfo{};
    if (stream == nullptr) return Status::invalid_argument;
    detail::BmpEncoder encoder;
    const Status prepared = encoder.prepare(image, options);
    if (prepared != Status::ok) return prepared;
    errno = 0;
    const bool written = encoder.emit(detail::stream_sink, stream);
    // The cause is the first failure's: the flush of a failed stream may set
    // another errno value.
    int error = written ? 0 : errno;
    // The flush stands first in the condition below and so runs even after a failed emit; errno is
    // zeroed again so that a leftover value is not taken for the flush's.
    errno = 0;
    if (std::fflush(stream) == 0 && written) return Status::ok;
    // Error is still 0 when only the flush failed, or when emit failed without setting errno; EIO
    // stands in if the flush set nothing either.
    if (error == 0) error = errno != 0 ? errno : EIO;
    if (info != nullptr) {
        info->system_error = error;
        info->detail = detail::write_error_detail(error);
    }
    return Status::write_failed;
}

Status write_bmp(const BmpImage& image, WriteSink sink, void* context, const WriteOptions& options) {
    return write_bmp(image, sink, context, options, nullptr);
}

Status write_bmp(const BmpImage& image, std::FILE* stream, const WriteOptions& options) {
    return write_bmp(image, stream, options, nullptr);
}

bool BmpImage::write_stream(std::FILE* stream) const { return write_bmp(*this, stream) == Status::ok; }

}  // namespace tamrik
