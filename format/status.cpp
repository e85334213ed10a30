/*
 * Turns a Status into fixed English text, and a system error number into the C library's own
 * message. The two functions share no state.
 */
#include "tamrik/status.h"

#include <cstring>
#include <string>

namespace tamrik {

const char* describe(Status status) noexcept {
    switch (status) {
        case Status::ok: return "ok";
        case Status::truncated: return "file ends early";
        case Status::cannot_open: return "cannot open the file";
        case Status::not_bmp: return "not a BMP file";
        case Status::bad_header: return "bad header";
        case Status::unsupported: return "unsupported format";
        case Status::too_many_pixels: return "more pixels than the read limit";
        case Status::out_of_memory: return "out of memory";
        case Status::write_failed: return "write failed";
        case Status::too_large: return "too large for a BMP file";
        case Status::invalid_argument: return "invalid argument";
    }
    // Reached only by a value outside the cases above; with no default label, compilers can warn
    // when a new enumerator lacks its text.
    return "unknown status";
}

namespace {

// strerror_r comes in two forms: the GNU one returns the text, the POSIX one
// fills the buffer and returns 0.
[[maybe_unused]] const char* text_of(const char* gnu, const char*) { return gnu; }
// The return type of strerror_r picks the overload at compile time, which leaves the other one
// unused.
[[maybe_unused]] const char* text_of(int posix, const char* buffer) { return posix == 0 ? buffer : ""; }

}  // namespace

std::string system_error_text(int error) {
    if (error == 0) return "";
    char buffer[256] = "";
#ifdef _WIN32
    return strerror_s(buffer, sizeof buffer, error) == 0 ? buffer : "";
#else
    // The GNU form may leave buffer untouched, so its returned pointer counts. The text is copied
    // into the string before buffer goes away.
    return text_of(strerror_r(error, buffer, sizeof buffer), buffer);
#endif
}

}  // namespace tamrik
