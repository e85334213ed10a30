// tamrik-bmp info: what the reader makes of each file, and its headers as
// they stand.

#include <cstdio>

#include "commands.h"
#include "tamrik/bmp.h"

namespace tamrik_cli {
namespace {

void print_headers(const char* path) {
    const tamrik::BmpFileHeader file = tamrik::read_file_header(path);
    const tamrik::BmpInfoHeader info = tamrik::read_info_header(path);
    std::printf("  bfType 0x%04X  bfSize %u  bfOffBits %u\n", static_cast<unsigned>(file.bfType),
                static_cast<unsigned>(file.bfSize), static_cast<unsigned>(file.bfOffBits));
    std::printf("  biSize %u  biWidth %ld  biHeight %ld  biPlanes %u  biBitCount %u  biCompression %u\n",
                static_cast<unsigned>(info.biSize), static_cast<long>(info.biWidth), static_cast<long>(info.biHeight),
                static_cast<unsigned>(info.biPlanes), static_cast<unsigned>(info.biBitCount),
                static_cast<unsigned>(info.biCompression));
    std::printf("  biSizeImage %u  biXPelsPerMeter %ld  biYPelsPerMeter %ld  biClrUsed %u  biClrImportant %u\n",
                static_cast<unsigned>(info.biSizeImage), static_cast<long>(info.biXPelsPerMeter),
                static_cast<long>(info.biYPelsPerMeter), static_cast<unsigned>(info.biClrUsed),
                static_cast<unsigned>(info.biClrImportant));
}

}  // namespace

int info(const std::vector<std::string>& files, bool all_formats) {
    tamrik::ReadOptions options;
    options.formats = all_formats ? tamrik::Formats::all : tamrik::Formats::strict;
    int result = exit_ok;
    for (const std::string& path : files) {
        tamrik::BmpImage image;
        tamrik::ReadInfo read;
        const tamrik::Status status = tamrik::read_bmp(image, path.c_str(), options, &read);
        const std::string why = read_reason(status, read);
        std::printf("%s: %s\n", path.c_str(), why.c_str());
        if (status != tamrik::Status::cannot_open) print_headers(path.c_str());
        if (tamrik::has_image(status))
            std::printf("  image %ld x %ld, %ld bits%s\n", static_cast<long>(image.width()),
                        static_cast<long>(image.height()), static_cast<long>(image.bit_depth()),
                        read.has_alpha ? ", alpha kept" : "");
        if (status != tamrik::Status::ok) result = failure(path, why);
    }
    std::fflush(stdout);
    return result;
}

}  // namespace tamrik_cli
