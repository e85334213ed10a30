// Reading an input whole before it is decoded, so that the headers shown
// and the image decoded come from the same bytes, whatever the source.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <new>

#include "commands.h"
#include "tamrik/bmp_io.h"
#include "tamrik/header_inspection.h"

namespace tamrik_cli {
namespace {

constexpr std::size_t chunk_bytes = std::size_t{64} << 10;
// The file header and the longest info header: all that is needed of a
// file that turns out not to be a BMP file.
constexpr std::size_t leading_bytes = 14 + 124;
// Everything before the pixel data where bfOffBits points inside it: the
// headers, masks and the largest colour table.
constexpr std::uint64_t most_prologue_bytes = leading_bytes + 16 + 4 * 256;
// Bytes of data a decode can use for each pixel and each row, at most: 4
// for a 32-bit pixel or a one-pixel RLE delta, 2 for an RLE run, and a
// row's padding or end-of-line code.
constexpr std::uint64_t most_bytes_per_pixel = 4;
constexpr std::uint64_t most_bytes_per_row = 4;

// Appends up to `count` bytes; false once the stream gave fewer.
bool append(std::FILE* stream, std::vector<std::uint8_t>& bytes, std::size_t count) {
    const std::size_t old = bytes.size();
    bytes.resize(old + count);
    const std::size_t got = std::fread(bytes.data() + old, 1, count, stream);
    bytes.resize(old + got);
    return got == count;
}

std::uint64_t magnitude(std::int32_t v) {
    return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// How many bytes any decode of a file that begins with `leading` can use:
// none past the headers when it is no BMP file or announces no pixels or
// more than the read limit allows, which is refused before the data.
std::uint64_t useful_bytes(const std::vector<std::uint8_t>& leading) {
    if (leading.size() < 2 || leading[0] != 'B' || leading[1] != 'M') return leading.size();
    const tamrik::BmpFileHeader file = tamrik::file_header_of(leading.data(), leading.size());
    const tamrik::BmpInfoHeader info = tamrik::info_header_of(leading.data(), leading.size());
    const std::uint64_t rows = magnitude(info.biHeight);
    const std::uint64_t pixels = magnitude(info.biWidth) * rows;
    if (pixels == 0 || pixels > tamrik::read_pixel_limit()) return leading.size();
    return std::max<std::uint64_t>(file.bfOffBits, most_prologue_bytes) + most_bytes_per_pixel * pixels +
           most_bytes_per_row * rows;
}

void read_all(std::FILE* stream, InputBytes& in) {
    errno = 0;
    if (append(stream, in.bytes, leading_bytes)) {
        const std::uint64_t limit = useful_bytes(in.bytes);
        while (in.bytes.size() < limit) {
            const std::size_t want =
                static_cast<std::size_t>(std::min<std::uint64_t>(chunk_bytes, limit - in.bytes.size()));
            if (!append(stream, in.bytes, want)) break;
        }
    }
    if (std::ferror(stream)) {
        const int error = errno;
        // A folder opens as a stream on POSIX systems and fails at the read.
        const char* what = error == EISDIR ? tamrik::describe(tamrik::Status::cannot_open) : "cannot read the file";
        in.failure = std::string(what) + ": " + system_error_text(error);
    }
}

}  // namespace

InputBytes read_input(const std::string& name) {
    InputBytes in;
    const bool standard = name == standard_stream_name;
    errno = 0;
    std::FILE* stream = standard ? stdin : std::fopen(name.c_str(), "rb");
    if (stream == nullptr) {
        in.failure = std::string(tamrik::describe(tamrik::Status::cannot_open)) + ": " + system_error_text(errno);
        return in;
    }
    if (standard) use_binary_mode(stream);
    try {
        read_all(stream, in);
    } catch (const std::bad_alloc&) {
        in.bytes = {};
        in.failure = tamrik::describe(tamrik::Status::out_of_memory);
    }
    if (!standard) std::fclose(stream);
    return in;
}

}  // namespace tamrik_cli

namespace tamrik_cli {

tamrik::ReadOptions read_options(bool strict) {
    tamrik::ReadOptions options;
    options.formats = strict ? tamrik::Formats::strict : tamrik::Formats::all;
    // A file cut short is read as far as it goes: info shows what it holds,
    // and convert reports it as ending early.
    options.allow_truncated = true;
    return options;
}

}  // namespace tamrik_cli
