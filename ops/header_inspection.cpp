/*
 * Reads the headers of a BMP from a path or from bytes in memory. The path readers have
 * detail::read_headers fill both headers and return one; the memory functions decode directly,
 * bounded by the given size. Failure has no separate signal, so callers see it only in the header
 * returned.
 */
#include "tamrik/header_inspection.h"

#include <algorithm>
#include <cstdio>

#include "format/byte_order.h"
#include "format/header_codec.h"
#include "format/os2_headers.h"
#include "tamrik/bmp_lowlevel.h"

namespace tamrik {
namespace {

std::FILE* open_for_reading(const char* path) { return path != nullptr ? std::fopen(path, "rb") : nullptr; }

}  // namespace

BmpFileHeader read_file_header(const char* path) {
    BmpFileHeader file;
    std::FILE* stream = open_for_reading(path);
    if (stream == nullptr) {
        // A path that is null or cannot be opened gives bfType 0.
        file.bfType = 0;
        return file;
    }
    BmpInfoHeader ignored;
    detail::read_headers(stream, file, ignored);
    std::fclose(stream);
    return file;
}

BmpInfoHeader read_info_header(const char* path) {
    BmpInfoHeader info;
    std::FILE* stream = open_for_reading(path);
    if (stream == nullptr) return info;
    BmpFileHeader ignored;
    detail::read_headers(stream, ignored, info);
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

BmpFileHeader file_header_of(const std::uint8_t* data, std::size_t size) noexcept {
    BmpFileHeader file;
    if (data != nullptr) detail::decode_file_header(data, std::min<std::size_t>(size, file_header_size), file);
    return file;
}

BmpInfoHeader info_header_of(const std::uint8_t* data, std::size_t size) noexcept {
    BmpInfoHeader info;
    if (data == nullptr || size <= file_header_size) return info;
    const std::uint8_t* in = data + file_header_size;
    const std::size_t available = size - file_header_size;
    // The size field must be whole before it is read, since it selects the layout.
    if (available < 4) return info;
    const std::uint32_t header_size = detail::get_le32(in);
    switch (info_header_kind(header_size)) {
        case InfoHeaderKind::os2_v1:
            info.biSize = header_size;
            // A truncated v1 header keeps only biSize; the other layouts decode whatever part is
            // present.
            if (available >= detail::os2_v1_header_size) detail::decode_os2_v1(in, info);
            break;
        case InfoHeaderKind::os2_v2:
            detail::decode_info_header(in, std::min<std::size_t>(available, header_size), info);
            break;
        // The declared size is ignored here: a 124-byte header is decoded only up to
        // info_header_size.
        default: detail::decode_info_header(in, std::min<std::size_t>(available, info_header_size), info);
    }
    return info;
}

}  // namespace tamrik
