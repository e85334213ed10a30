// The writer's entries for a sink and an open stream, and the image's
// write_stream.

#include <cstdio>

#include "encode/bmp_encoder.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"

namespace tamrik {

Status write_bmp(const BmpImage& image, WriteSink sink, void* context, const WriteOptions& options) {
    if (sink == nullptr) return Status::invalid_argument;
    detail::BmpEncoder encoder;
    const Status prepared = encoder.prepare(image, options);
    if (prepared != Status::ok) return prepared;
    return encoder.emit(sink, context) ? Status::ok : Status::write_failed;
}

Status write_bmp(const BmpImage& image, std::FILE* stream, const WriteOptions& options) {
    if (stream == nullptr) return Status::invalid_argument;
    detail::BmpEncoder encoder;
    const Status prepared = encoder.prepare(image, options);
    if (prepared != Status::ok) return prepared;
    const bool written = encoder.emit(detail::stream_sink, stream);
    return std::fflush(stream) == 0 && written ? Status::ok : Status::write_failed;
}

bool BmpImage::write_stream(std::FILE* stream) const { return write_bmp(*this, stream) == Status::ok; }

}  // namespace tamrik
