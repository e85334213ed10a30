#pragma once

// What an operation of the library came to, one value for each cause.

#include <cstdint>
#include <string>

#include "tamrik/export.h"

namespace tamrik {

enum class Status : std::uint8_t {
    ok = 0,
    truncated,         // headers accepted, the data ended early: the image holds what it supplied
    cannot_open,       // the file or stream could not be opened
    not_bmp,           // no "BM" signature
    bad_header,        // headers cut short, or with impossible fields
    unsupported,       // a compression, depth or layout this reader does not take
    too_many_pixels,   // more pixels than the read limit allows
    out_of_memory,     // memory for the pixels or buffers could not be had
    write_failed,      // a write, flush, close or rename failed
    too_large,         // the file would not fit the 32-bit size fields of its header
    invalid_argument,  // a null path or buffer, a stride shorter than a row, a size below 1
};

// A short English text for the status, e.g. "unsupported format".
TAMRIK_API const char* describe(Status status) noexcept;

// The system's text for an errno value (WriteInfo::system_error), e.g.
// "Permission denied"; "" for 0. Safe to call from several threads.
TAMRIK_API std::string system_error_text(int error);

// The image holds a picture: ok, or truncated.
constexpr bool has_image(Status status) noexcept { return status == Status::ok || status == Status::truncated; }

}  // namespace tamrik
