// The reader's entries that open a file by name.

#include <cerrno>
#include <cstdio>

#include "decode/read_rules.h"
#include "files/named_files.h"
#include "support/allocation.h"
#include "support/file_system.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"

namespace tamrik::detail {
namespace {

// The reader cannot know a file's size in advance: a buffer that serves
// large files in few system calls and costs little for small ones.
constexpr std::size_t read_buffer_bytes = std::size_t{64} << 10;

}  // namespace

Status read_opened(BmpImage& image, std::FILE* stream, const ReadOptions& options, ReadInfo* info) {
    RawArray<char> buffer = allocate_array<char>(read_buffer_bytes);
    if (buffer) std::setvbuf(stream, buffer.get(), _IOFBF, read_buffer_bytes);
    const Status status = read_bmp(image, stream, options, info);
    std::fclose(stream);
    return status;
}

}  // namespace tamrik::detail

namespace tamrik {

Status read_bmp(BmpImage& image, const char* path, const ReadOptions& options, ReadInfo* info) {
    if (path == nullptr) return detail::cannot_open(image, info, EINVAL, false);
    errno = 0;
    std::FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) return detail::cannot_open(image, info, errno, detail::names_folder(path));
    return detail::read_opened(image, stream, options, info);
}

bool BmpImage::read_file(const char* path) { return has_image(read_bmp(*this, path, detail::strict_options())); }

}  // namespace tamrik
