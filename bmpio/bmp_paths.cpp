#include "tamrik/bmp_paths.h"

#include <cstdio>

#include "bmpio/file_output.h"
#include "bmpio/file_system.h"

namespace tamrik {

// A path's own name is narrow on POSIX systems and wide on Windows, where the
// stream library's narrow names reach only the files of the ANSI code page.
Status read_bmp(BmpImage& image, const std::filesystem::path& path, const ReadOptions& options, ReadInfo* info) {
#ifdef _WIN32
    std::FILE* stream = detail::open_for_reading(path.c_str());
    if (stream == nullptr) {
        image.read_stream(nullptr);  // the image state of a file that does not open
        return Status::cannot_open;
    }
    const Status status = read_bmp(image, stream, options, info);
    std::fclose(stream);
    return status;
#else
    return read_bmp(image, path.c_str(), options, info);
#endif
}

Status write_bmp(const BmpImage& image, const std::filesystem::path& path, const WriteOptions& options) {
    return detail::write_named_file(image, path.c_str(), options);
}

}  // namespace tamrik
