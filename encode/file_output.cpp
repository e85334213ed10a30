#include "encode/file_output.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>

#include "support/file_system.h"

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

}  // namespace

Status write_failure(Status status, WriteInfo& info, int error, const char* detail) {
    info.system_error = error;
    info.detail = detail != nullptr ? detail : detail_of(error);
    return status;
}

// The encoder's blocks go to the system as they are, each in one write at
// its place in the file: a buffer of the stream would only copy them and
// cut them where its own blocks end. A file of more than one block has its
// space taken first.
int emit_and_flush(BmpEncoder& encoder, std::FILE* stream) {
    std::setvbuf(stream, nullptr, _IONBF, 0);
    const bool reserved = encoder.file_bytes() > FileBlocks::block_bytes && reserve_space(stream, encoder.file_bytes());
    errno = 0;
    if (encoder.emit(stream_sink, stream) && std::fflush(stream) == 0) return 0;
    const int error = errno != 0 ? errno : EIO;
    if (reserved) release_unused_space(stream);
    return error;
}

template <class Char>
Status write_in_place(BmpEncoder& encoder, const Char* name, WriteInfo& info) {
    errno = 0;
    std::FILE* file = open_for_writing(name);
    if (file == nullptr) return write_failure(Status::cannot_open, info, errno);
    int error = emit_and_flush(encoder, file);
    errno = 0;
    if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    return error == 0 ? Status::ok : write_failure(Status::write_failed, info, error);
}

template <class Char>
Status write_named_file(const BmpImage& image, const Char* name, const WriteOptions& options, WriteInfo* info) {
    WriteInfo ignored;
    WriteInfo& out = info != nullptr ? *info : ignored;
    out = WriteInfo{};
    if (name == nullptr) return Status::invalid_argument;
    BmpEncoder encoder;
    const Status prepared = encoder.prepare(image, options);
    if (prepared != Status::ok) return prepared;
    return options.replace == Replace::atomic ? write_atomically(encoder, name, out)
                                              : write_in_place(encoder, name, out);
}

template Status write_named_file<char>(const BmpImage&, const char*, const WriteOptions&, WriteInfo*);
template Status write_in_place<char>(BmpEncoder&, const char*, WriteInfo&);
#ifdef _WIN32
template Status write_named_file<wchar_t>(const BmpImage&, const wchar_t*, const WriteOptions&, WriteInfo*);
template Status write_in_place<wchar_t>(BmpEncoder&, const wchar_t*, WriteInfo&);
#endif

}  // namespace tamrik::detail
