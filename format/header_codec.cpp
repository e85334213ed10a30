/*
 * Converts the two BMP headers between their structs and the file's little-endian bytes. One list
 * of fields and offsets per header drives encoding, decoding and byte swapping alike, so the three
 * cannot disagree about the layout. read_headers takes both headers in a single read and gives
 * each decoder its share of the bytes that arrived.
 */
#include "format/header_codec.h"

#include <type_traits>

#include "format/byte_order.h"
#include "tamrik/bmp_lowlevel.h"

namespace tamrik::detail {
namespace {

// The file layout of both headers: every field with its byte offset inside
// its header, in file order. Field widths are the fields' own sizes.
template <class Header, class Visit>
void for_each_field(Header& h, Visit&& visit, std::true_type /*file header*/) {
    // bfSize at 2 and bfOffBits at 10 lie off the 4-byte boundaries, so these offsets follow the
    // file, not the struct in memory.
    visit(h.bfType, 0);
    visit(h.bfSize, 2);
    visit(h.bfReserved1, 6);
    visit(h.bfReserved2, 8);
    visit(h.bfOffBits, 10);
}

template <class Header, class Visit>
void for_each_field(Header& h, Visit&& visit, std::false_type /*info header*/) {
    visit(h.biSize, 0);
    visit(h.biWidth, 4);
    visit(h.biHeight, 8);
    visit(h.biPlanes, 12);
    visit(h.biBitCount, 14);
    visit(h.biCompression, 16);
    visit(h.biSizeImage, 20);
    visit(h.biXPelsPerMeter, 24);
    visit(h.biYPelsPerMeter, 28);
    visit(h.biClrUsed, 32);
    visit(h.biClrImportant, 36);
}

template <class Header, class Visit>
void for_each_field(Header& h, Visit&& visit) {
    using IsFile = std::is_same<std::remove_const_t<Header>, BmpFileHeader>;
    // encode passes a const header, so const is stripped before the comparison; otherwise a const
    // BmpFileHeader would select the info header's list.
    for_each_field(h, visit, IsFile{});
}

template <class Header>
void encode(const Header& header, std::uint8_t* out) {
    for_each_field(header, [out](const auto& field, std::size_t offset) {
        if constexpr (sizeof(field) == 2) {
            put_le16(out + offset, field);
        } else {
            // A signed field goes out as its two's complement bits: -1 is stored as FF FF FF FF.
            put_le32(out + offset, static_cast<std::uint32_t>(field));
        }
    });
}

template <class T>
T from_le(const std::uint8_t* in) {
    if constexpr (sizeof(T) == 2) {
        return get_le16(in);
    } else if constexpr (std::is_signed_v<T>) {
        return as_int32(get_le32(in));
    } else {
        return get_le32(in);
    }
}

template <class Header>
bool decode(const std::uint8_t* in, std::size_t available, Header& header) {
    bool complete = true;
    for_each_field(header, [&](auto& field, std::size_t offset) {
        using T = std::remove_reference_t<decltype(field)>;
        // With 20 bytes available, biCompression (16 + 4) is still taken and biSizeImage (20 + 4)
        // is not. The visit goes on after a miss, so a false result can leave the header partly
        // updated.
        if (offset + sizeof(T) <= available) {
            field = from_le<T>(in + offset);
        } else {
            complete = false;
        }
    });
    return complete;
}

template <class Header>
void swap_fields(Header& header) {
    for_each_field(header, [](auto& field, std::size_t) {
        using T = std::remove_reference_t<decltype(field)>;
        if constexpr (sizeof(T) == 2) {
            field = flip_u16(field);
        } else if constexpr (std::is_signed_v<T>) {
            // Bytes are reversed in the unsigned form, so the sign bit moves like any other.
            field = as_int32(flip_u32(static_cast<std::uint32_t>(field)));
        } else {
            field = flip_u32(field);
        }
    });
}

}  // namespace

void encode_file_header(const BmpFileHeader& header, std::uint8_t out[file_header_size]) { encode(header, out); }
void encode_info_header(const BmpInfoHeader& header, std::uint8_t out[info_header_size]) { encode(header, out); }

bool decode_file_header(const std::uint8_t* in, std::size_t available, BmpFileHeader& header) {
    return decode(in, available, header);
}
bool decode_info_header(const std::uint8_t* in, std::size_t available, BmpInfoHeader& header) {
    return decode(in, available, header);
}

bool read_headers(ByteSource& source, BmpFileHeader& file, BmpInfoHeader& info) {
    std::uint8_t bytes[headers_size];
    const std::size_t got = source.read(bytes, headers_size);
    const bool file_complete = decode_file_header(bytes, got, file);
    // Bytes beyond got are uninitialised, so each decoder is told how many are real. With 20 read,
    // the info header gets 6, enough for biSize alone; below 14 the unsigned subtraction would
    // wrap, hence the test.
    const std::size_t info_bytes = got > file_header_size ? got - file_header_size : 0;
    const bool info_complete = decode_info_header(bytes + file_header_size, info_bytes, info);
    return file_complete && info_complete;
}

bool read_headers(std::FILE* stream, BmpFileHeader& file, BmpInfoHeader& info) {
    ByteSource source = ByteSource::stream(stream);
    return read_headers(source, file, info);
}

}  // namespace tamrik::detail

namespace tamrik {

void BmpFileHeader::swap_byte_order() { detail::swap_fields(*this); }
void BmpInfoHeader::swap_byte_order() { detail::swap_fields(*this); }

}  // namespace tamrik
