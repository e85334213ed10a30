// A stream of unknown size read into memory as far as its header lets a
// reader use it: for the full decoder, and for read_bmp_bytes.

#include <algorithm>
#include <cstring>
#include <vector>

#include "decode/full_decoder.h"
#include "decode/read_rules.h"
#include "decode/rle_scan.h"
#include "decode/strict_reader.h"
#include "format/bmp_format.h"
#include "format/byte_order.h"
#include "format/stream_reads.h"
#include "support/allocation.h"
#include "support/completes.h"

namespace tamrik::detail {
namespace {

// The bytes that arrived, in a buffer that doubles as they come.
class Arrived {
public:
    explicit Arrived(std::FILE* stream) : stream_(stream) {}

    // Reads until `want` bytes are held or the stream ends; false when
    // memory runs out.
    bool fill(std::uint64_t want) {
        while (size_ < want && !ended_) {
            if (size_ == capacity_ && !grow(want)) return false;
            const std::size_t room = capacity_ - size_;
            const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(room, want - size_));
            const std::size_t got = read_available(data_.get() + size_, ask, stream_);
            size_ += got;
            if (got < ask) ended_ = true;
        }
        return true;
    }
    // As fill, for at most `step` more bytes than are held.
    bool fill_more(std::size_t step) { return fill(std::uint64_t{size_} + step); }

    const std::uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    bool ended() const { return ended_; }

private:
    bool grow(std::uint64_t want) {
        constexpr std::size_t first = std::size_t{64} << 10;
        const std::uint64_t doubled = std::max<std::uint64_t>(first, std::uint64_t{capacity_} * 2);
        const std::uint64_t target = std::min(doubled, want);
        if (target > SIZE_MAX) return false;
        RawArray<std::uint8_t> bigger = allocate_array<std::uint8_t>(static_cast<std::size_t>(target));
        if (!bigger) return false;
        if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = static_cast<std::size_t>(target);
        return true;
    }

    std::FILE* stream_;
    RawArray<std::uint8_t> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool ended_ = false;
};

// Reads what the decoder can use of the file: its headers, and then the
// pixel data that the header accepts (stored rows, or RLE data to its end).
bool read_usable_bytes(Arrived& bytes, const ReadOptions& options) {
    constexpr std::uint32_t size_field_end = file_header_size + 4;
    if (!bytes.fill(size_field_end)) return false;
    if (bytes.size() < size_field_end || get_le16(bytes.data()) != bmp_signature) return true;
    // The info header as far as it is read, and the masks that may follow.
    const std::uint32_t info_size = std::min(get_le32(bytes.data() + file_header_size), v5_info_header_size);
    if (!bytes.fill(std::uint64_t{file_header_size} + info_size + std::uint64_t{4} * 4)) return false;

    ByteSource held = ByteSource::memory(bytes.data(), bytes.size());
    ParsedHeader h;
    ReadInfo info;
    BitFieldsFormat fields{};
    if (parse_header(held, h, info) != Status::ok || accept_header(h, options, fields, info) != Status::ok) return true;
    if (!is_rle(h.compression())) return bytes.fill(h.off_bits + stored_data_bytes(h));

    if (!bytes.fill(h.off_bits)) return false;
    RleScan scan(h.height, h.compression() == bi_rle4);
    std::size_t scanned = static_cast<std::size_t>(std::min<std::uint64_t>(h.off_bits, bytes.size()));
    std::size_t step = std::size_t{64} << 10;
    for (;;) {
        scanned += scan.feed(bytes.data() + scanned, bytes.size() - scanned);
        if (scan.complete() || bytes.ended()) return true;
        if (!bytes.fill_more(step)) return false;
        step = std::min(step * 2, std::size_t{16} << 20);
    }
}

// The same for the strict reader, which takes no compressed data.
bool read_strictly_usable_bytes(Arrived& bytes, const ReadOptions& options) {
    if (!bytes.fill(headers_size)) return false;
    ByteSource held = ByteSource::memory(bytes.data(), bytes.size());
    return bytes.fill(strict_file_bytes(held, options));
}

}  // namespace

Status read_full_from_stream(BmpImage& image, std::FILE* stream, const ReadOptions& options, ReadInfo* info) {
    Arrived bytes(stream);
    if (!read_usable_bytes(bytes, options)) {
        if (info != nullptr) *info = ReadInfo{};
        return refuse(image, Status::out_of_memory);
    }
    ByteSource source = ByteSource::memory(bytes.data(), bytes.size());
    return read_full(image, source, options, info);
}

}  // namespace tamrik::detail

namespace tamrik {

Status read_bmp_bytes(std::FILE* stream, std::vector<std::uint8_t>& bytes, const ReadOptions& options) {
    bytes.clear();
    if (stream == nullptr) return Status::invalid_argument;
    detail::Arrived arrived(stream);
    // The file header and the longest info header, whatever the file turns
    // out to be, so that its headers can be shown as they stand.
    constexpr std::uint64_t leading_bytes = file_header_size + detail::v5_info_header_size;
    const bool read = arrived.fill(leading_bytes) &&
                      (options.formats == Formats::all ? detail::read_usable_bytes(arrived, options)
                                                       : detail::read_strictly_usable_bytes(arrived, options));
    if (!read || !detail::completes([&] { bytes.assign(arrived.data(), arrived.data() + arrived.size()); })) {
        bytes = std::vector<std::uint8_t>();
        return Status::out_of_memory;
    }
    return Status::ok;
}

}  // namespace tamrik
