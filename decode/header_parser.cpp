#include "decode/header_parser.h"

#include <algorithm>
#include <cstdint>

#include "decode/refusals.h"
#include "format/byte_order.h"
#include "format/header_codec.h"
#include "format/os2_headers.h"

namespace tamrik::detail {

Status parse_header(ByteSource& source, ParsedHeader& h, ReadInfo& info, HeaderRules rules) {
    std::uint8_t bytes[file_header_size + v5_info_header_size] = {};
    std::size_t got = source.read(bytes, file_header_size + 4);
    const bool file_complete = decode_file_header(bytes, got, h.file);
    if (h.file.bfType != bmp_signature) return Status::not_bmp;
    if (!file_complete || got < file_header_size + 4) return refuse_for(info, refusal::header_cut_short);
    h.info.biSize = get_le32(bytes + file_header_size);
    info.header_size = h.info.biSize;
    const std::uint32_t size = rules == HeaderRules::info_40 ? info_header_size : h.info.biSize;

    h.kind = info_header_kind(size);
    if (h.kind == HeaderKind::unknown) return refuse_for(info, refusal::unknown_header_size);

    const std::uint32_t kept = std::min(size, v5_info_header_size);
    std::uint8_t* const in = bytes + file_header_size;
    const std::size_t rest = source.read(in + 4, kept - 4);
    if (rest < kept - 4) return refuse_for(info, refusal::header_cut_short);
    source.skip(size - kept);
    h.position = std::uint64_t{file_header_size} + size;

    if (h.kind == HeaderKind::os2_v1) {
        decode_os2_v1(in, h.info);
        h.entry_bytes = os2_v1_entry_bytes;
    } else {
        // OS/2 2.x shares the first 40 bytes' layout; its shorter headers
        // stop after any field, and the fields left out keep their defaults.
        const std::uint32_t biSize = h.info.biSize;
        decode_info_header(in, std::min(kept, info_header_size), h.info);
        h.info.biSize = biSize;
    }
    h.width = h.info.biWidth;
    h.top_down = h.info.biHeight < 0;
    // The most negative height has no positive counterpart: it stays
    // negative and is refused as a size below 1.
    h.height = h.top_down && h.info.biHeight != INT32_MIN ? -h.info.biHeight : h.info.biHeight;
    info.bit_depth = h.info.biBitCount;
    info.compression = h.info.biCompression;
    info.top_down = h.top_down;

    if (rules == HeaderRules::any && h.kind == HeaderKind::windows && has_bit_fields(h.info.biCompression)) {
        const std::uint32_t count = h.info.biCompression == bi_alphabitfields ? 4 : 3;
        if (size >= v2_info_header_size) {
            for (std::uint32_t c = 0; c < 3; ++c) h.masks[c] = get_le32(in + channel_mask_offsets[c]);
            if (size >= v3_info_header_size) h.masks[3] = get_le32(in + channel_mask_offsets[3]);
        } else {
            // A 40-byte header is followed by the masks: bytes past its end
            // laid out as the longer headers' fields.
            std::uint8_t* const masks = in + info_header_size;
            if (source.read(masks, std::size_t{4} * count) < std::size_t{4} * count)
                return refuse_for(info, refusal::masks_cut_short);
            for (std::uint32_t c = 0; c < count; ++c) h.masks[c] = get_le32(in + channel_mask_offsets[c]);
            h.position += std::uint64_t{4} * count;
        }
    }
    h.table_start = h.position;
    h.off_bits = h.file.bfOffBits;
    return Status::ok;
}

}  // namespace tamrik::detail
