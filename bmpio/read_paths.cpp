#include <cstdio>

#include "bmpio/file_system.h"
#include "tamrik/bmp_paths.h"

namespace tamrik {

// A path's own name is narrow on POSIX systems and wide on Windows, where the
// stream library's narrow names reach only the files of the ANSI code page.
Status read_bmp(BmpImage& image, const std::filesystem::path& path, const ReadOptions& options, ReadInfo* info) {
#ifdef _WIN32
    // A stream that did not open is read as a file that does not open.
    std::FILE* stream = detail::open_for_reading(path.c_str());
    const Status status = read_bmp(image, stream, options, info);
    if (stream != nullptr) std::fclose(stream);
    return status;
#else
    return read_bmp(image, path.c_str(), options, info);
#endif
}

}  // namespace tamrik
