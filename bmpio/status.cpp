/*
 * Maps a status code to a fixed English text. The texts are string literals, so the pointer stays
 * valid and is not freed.
 */
#include "tamrik/status.h"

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
    // Reached only by a value outside the cases above; without a default label, compilers can warn
    // of an unhandled enumerator.
    return "unknown status";
}

}  // namespace tamrik
