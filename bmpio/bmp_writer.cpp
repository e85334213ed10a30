#include <cstdio>
#include <exception>
#include <vector>

#include "bmpio/bmp_encoder.h"
#include "bmpio/file_output.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"

namespace tamrik {
namespace {

// Appends within the capacity reserved for the whole file, so it never
// allocates.
bool append_sink(void* out, const std::uint8_t* data, std::size_t size) {
    auto& bytes = *static_cast<std::vector<std::uint8_t>*>(out);
    bytes.insert(bytes.end(), data, data + size);
    return true;
}

}  // namespace

Status write_bmp(const BmpImage& image, const char* path, const WriteOptions& options) {
    return detail::write_named_file(image, path, options);
}

Status write_bmp(const BmpImage& image, std::vector<std::uint8_t>& out, const WriteOptions& options) {
    out.clear();
    detail::BmpEncoder encoder;
    const Status prepared = encoder.prepare(image, options);
    if (prepared != Status::ok) return prepared;
    try {
        out.reserve(encoder.file_bytes());
    } catch (const std::exception&) {  // bad_alloc, or length_error where size_t is 32 bits
        return Status::out_of_memory;
    }
    encoder.emit(append_sink, &out);
    return Status::ok;
}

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

bool BmpImage::write_file(const char* path) const { return write_bmp(*this, path) == Status::ok; }

bool BmpImage::write_stream(std::FILE* stream) const { return write_bmp(*this, stream) == Status::ok; }

}  // namespace tamrik
