// The writer's entries that open a file by name: the encoder's bytes into a
// file written in place or replaced atomically (support/file_system.h).

#include <cerrno>
#include <cstdio>

#include "encode/bmp_encoder.h"
#include "encode/file_blocks.h"
#include "files/named_files.h"
#include "support/file_system.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"

namespace tamrik::detail {
namespace {

// The causes a caller can act on; other errors are left to system_error.
const char* detail_of(int error) {
    switch (error) {
        case EACCES:
        case EPERM: return "not writable";
        case EISDIR: return "is a folder";
        case ENOSPC: return "no space left on the device";
#ifdef EDQUOT
        case EDQUOT: return "the disk quota is used up";
#endif
        case EFBIG: return "larger than the file size limit";
        case EROFS: return "the file system is read-only";
        case ENOENT: return "the folder does not exist";
        case ENOTDIR: return "a folder of the path is a file";
        case ELOOP: return "too many symbolic links";
        case ENAMETOOLONG: return "the name is too long";
        case EIO: return "input/output error";
        default: return "";
    }
}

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
        out.detail = written.detail != nullptr ? written.detail : detail_of(written.error);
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
