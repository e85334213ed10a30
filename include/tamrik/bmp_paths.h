#pragma once

// Reading and writing by std::filesystem::path. On Windows the file is
// opened by its wide name, so any file name works.

#include <filesystem>

#include "tamrik/bmp_io.h"
#include "tamrik/export.h"

namespace tamrik {

TAMRIK_API Status read_bmp(BmpImage& image, const std::filesystem::path& path, const ReadOptions& options = {},
                           ReadInfo* info = nullptr);
TAMRIK_API Status write_bmp(const BmpImage& image, const std::filesystem::path& path, const WriteOptions& options = {},
                            WriteInfo* info = nullptr);

}  // namespace tamrik
