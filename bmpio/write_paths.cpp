#include "bmpio/file_output.h"
#include "tamrik/bmp_paths.h"

namespace tamrik {

// The path's own name: narrow on POSIX systems, wide on Windows.
Status write_bmp(const BmpImage& image, const std::filesystem::path& path, const WriteOptions& options,
                 WriteInfo* info) {
    return detail::write_named_file(image, path.c_str(), options, info);
}

}  // namespace tamrik
