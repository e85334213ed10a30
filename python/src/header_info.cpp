#include "header_info.h"

#include <cerrno>
#include <cstdio>

namespace tamrik_python {
namespace {

// The file header, the longest info header the reader keeps (124 bytes) and
// the masks that may follow a 40-byte one.
constexpr std::size_t prefix_bytes = 14 + 124 + 16;

constexpr std::uint32_t bi_bitfields = 3;
constexpr std::uint32_t bi_alphabitfields = 6;
// Where the alpha mask lies from the start of the info header: in a header
// of 56 bytes or more, or fourth of the masks after a 40-byte header.
constexpr std::size_t alpha_mask_offset = 52;

std::uint32_t alpha_mask_of(const std::uint8_t* data, std::size_t size, const tamrik::BmpInfoHeader& h,
                            tamrik::InfoHeaderKind kind) {
    const bool bit_fields = h.biCompression == bi_bitfields || h.biCompression == bi_alphabitfields;
    const bool masked_depth = h.biBitCount == 16 || h.biBitCount == 32;
    const bool has_mask =
        h.biSize >= 56 || (h.biSize == tamrik::info_header_size && h.biCompression == bi_alphabitfields);
    const std::size_t at = tamrik::file_header_size + alpha_mask_offset;
    if (kind != tamrik::InfoHeaderKind::windows || !bit_fields || !masked_depth || !has_mask || size < at + 4) return 0;
    return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
           static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
}

}  // namespace

HeaderInfo read_header_info(const Source& source) {
    HeaderInfo result;
    // The reader judges the headers and refuses every image of more than one
    // pixel before it reads any pixel data; a 1 x 1 image is read whole.
    tamrik::ReadOptions options;
    options.pixel_limit = 1;
    options.allow_truncated = true;
    tamrik::BmpImage image;
    const tamrik::Status status = source.is_path()
                                      ? tamrik::read_bmp(image, source.path(), options, &result.read)
                                      : tamrik::read_bmp(image, source.data(), source.size(), options, &result.read);
    result.status =
        status == tamrik::Status::too_many_pixels || tamrik::has_image(status) ? tamrik::Status::ok : status;
    if (result.status != tamrik::Status::ok) return result;

    std::uint8_t prefix[prefix_bytes] = {};
    const std::uint8_t* data = source.data();
    std::size_t size = source.size();
    if (source.is_path()) {
        std::FILE* file = std::fopen(source.path(), "rb");
        if (file == nullptr) {
            result.status = tamrik::Status::cannot_open;
            result.read.system_error = errno;
            return result;
        }
        size = std::fread(prefix, 1, sizeof prefix, file);
        std::fclose(file);
        data = prefix;
    }
    result.file = tamrik::file_header_of(data, size);
    result.info = tamrik::info_header_of(data, size);
    result.kind = tamrik::info_header_kind(result.info.biSize);
    result.alpha_mask = alpha_mask_of(data, size, result.info, result.kind);
    return result;
}

}  // namespace tamrik_python
