/*
 * Reads the headers of a bitmap file by path, opening and closing the file within each call, so no
 * stream outlives it.
 */
#include "tamrik/header_inspection.h"

#include <cstdio>

#include "bmpio/header_codec.h"
#include "tamrik/bmp_lowlevel.h"

namespace tamrik {
namespace {

// Passing a null pointer to fopen is undefined, so a null path is turned into the same null stream
// as a failed open.
std::FILE* open_for_reading(const char* path) { return path != nullptr ? std::fopen(path, "rb") : nullptr; }

}  // namespace

BmpFileHeader read_file_header(const char* path) {
    BmpFileHeader file;
    std::FILE* stream = open_for_reading(path);
    if (stream == nullptr) {
        // Zero can't be mistaken for the "BM" signature of a bitmap file.
        file.bfType = 0;
        return file;
    }
    BmpInfoHeader ignored;
    read_headers(stream, file, ignored);
    std::fclose(stream);
    return file;
}

BmpInfoHeader read_info_header(const char* path) {
    BmpInfoHeader info;
    std::FILE* stream = open_for_reading(path);
    if (stream == nullptr) return info;
    BmpFileHeader ignored;
    read_headers(stream, ignored, info);
    std::fclose(stream);
    return info;
}

int file_bit_depth(const char* path) { return read_info_header(path).biBitCount; }

void show_bitmap_info(const char* path) {
    std::FILE* stream = open_for_reading(path);
    if (stream == nullptr) return;
    std::fclose(stream);
    read_file_header(path);
    read_info_header(path);
}

}  // namespace tamrik
