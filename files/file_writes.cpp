// The writer's entries that open a file by name: the encoder's bytes into a
// file written in place or replaced atomically (support/file_system.h).

#include <cerrno>
#include <cstdio>

#include "encode/bmp_encoder.h"
#include "encode/file_blocks.h"
#include "files/named_files.h"
#include "format/write_errors.h"
#include "support/file_system.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"

namespace tamrik::detail {
namespace {

// The encoder's blocks go to the system as they are, each in one write at
// its place in the file: a buffer of the stream would only copy them and
// cut them where its own blocks end. A file of more than one block has its
// space taken first.
int emit_and_flush(void* prepared, std::FILE* stream) {
    BmpEncoder& encoder = *static_cast<BmpEncoder*>(prepared);
    std::setvbuf(stream, nullptr, _IONBF, 0);
    const bool reserved = encoder.file_bytes() > FileBlocks::block_bytes && reserve_space(stream, encoder.file_bytes());
    errno = 0;
    if (encoder.emit(stream_sink, stream) && std::fflush(stream) == 0) return 0;
    const int error = errno != 0 ? errno : EIO;
    if (reserved) release_unused_space(stream);
    return error;
}

}  // namespace

template <class Char>
Status write_named_file(const BmpImage& image, const Char* name, const WriteOptions& options, WriteInfo* info) {
    WriteInfo ignored;
    WriteInfo& out = info != nullptr ? *info : ignored;
    out = WriteInfo{};
    if (name == nullptr) return Status::invalid_argument;
    BmpEncoder encoder;
    const Status prepared = encoder.prepare(image, options);
    if (prepared != Status::ok) return prepared;
    const FileWrite written = options.replace == Replace::atomic ? write_atomically(name, emit_and_flush, &encoder)
                                                                 : write_in_place(name, emit_and_flush, &encoder);
    if (written.status != Status::ok) {
        out.system_error = written.error;
        out.detail = written.detail != nullptr ? written.detail : write_error_detail(written.error);
    }
    return written.status;
}

template Status write_named_file<char>(const BmpImage&, const char*, const WriteOptions&, WriteInfo*);
#ifdef _WIN32
template Status write_named_file<wchar_t>(const BmpImage&, const wchar_t*, const WriteOptions&, WriteInfo*);
#endif

}  // namespace tamrik::detail

namespace tamrik {

Status write_bmp(const BmpImage& image, const char* path, const WriteOptions& options, WriteInfo* info) {
    return detail::write_named_file(image, path, options, info);
}

bool BmpImage::write_file(const char* path) const { return write_bmp(*this, path) == Status::ok; }

}  // namespace tamrik
