// Reading and writing by std::filesystem::path, in a file of its own so
// that code without them never pulls in <filesystem>.

#include <cerrno>  // IWYU pragma: keep (the Windows form)
#include <cstdio>  // IWYU pragma: keep (the Windows form)

#include "decode/read_rules.h"  // IWYU pragma: keep (the Windows form)
#include "files/named_files.h"
#include "support/file_system.h"  // IWYU pragma: keep (the Windows form)
#include "tamrik/bmp_paths.h"

namespace tamrik {

// A path's own name is narrow on POSIX systems and wide on Windows, where the
// stream library's narrow names reach only the files of the ANSI code page.
Status read_bmp(BmpImage& image, const std::filesystem::path& path, const ReadOptions& options, ReadInfo* info) {
#ifdef _WIN32
    errno = 0;
    std::FILE* stream = detail::open_for_reading(path.c_str());
    if (stream == nullptr) return detail::cannot_open(image, info, errno, detail::names_folder(path.c_str()));
    return detail::read_opened(image, stream, options, info);
#else
    return read_bmp(image, path.c_str(), options, info);
#endif
}

// The path's own name: narrow on POSIX systems, wide on Windows.
Status write_bmp(const BmpImage& image, const std::filesystem::path& path, const WriteOptions& options,
                 WriteInfo* info) {
    return detail::write_named_file(image, path.c_str(), options, info);
}

}  // namespace tamrik
