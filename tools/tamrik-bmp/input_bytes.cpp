// Reading an input whole before it is decoded, so that the headers shown
// and the image decoded come from the same bytes, whatever the source.

#include <cerrno>
#include <cstdio>

#include "commands.h"
#include "tamrik/bmp_io.h"

namespace tamrik_cli {
namespace {

void read_all(std::FILE* stream, const tamrik::ReadOptions& options, InputBytes& in) {
    errno = 0;
    if (tamrik::read_bmp_bytes(stream, in.bytes, options) != tamrik::Status::ok) {
        in.failure = tamrik::describe(tamrik::Status::out_of_memory);
        return;
    }
    if (std::ferror(stream)) {
        const int error = errno;
        // A folder opens as a stream on POSIX systems and fails at the read.
        const char* what = error == EISDIR ? tamrik::describe(tamrik::Status::cannot_open) : "cannot read the file";
        in.failure = std::string(what) + ": " + system_error_text(error);
    }
}

}  // namespace

InputBytes read_input(const std::string& name, const tamrik::ReadOptions& options) {
    InputBytes in;
    const bool standard = name == standard_stream_name;
    errno = 0;
    std::FILE* stream = standard ? stdin : std::fopen(name.c_str(), "rb");
    if (stream == nullptr) {
        in.failure = std::string(tamrik::describe(tamrik::Status::cannot_open)) + ": " + system_error_text(errno);
        return in;
    }
    if (standard) use_binary_mode(stream);
    read_all(stream, options, in);
    if (!standard) std::fclose(stream);
    return in;
}

}  // namespace tamrik_cli

namespace tamrik_cli {

tamrik::ReadOptions read_options(bool strict, std::uint64_t pixel_limit) {
    tamrik::ReadOptions options;
    options.formats = strict ? tamrik::Formats::strict : tamrik::Formats::all;
    options.pixel_limit = pixel_limit;
    // A file cut short is read as far as it goes: info shows what it holds,
    // and convert reports it as ending early.
    options.allow_truncated = true;
    return options;
}

}  // namespace tamrik_cli
