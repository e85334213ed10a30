// What the corpus manifest records of a decode.

#include "decode_digest.h"

#include <cstdio>

namespace tamrik_test {

const char* status_word(tamrik::Status status) {
    using tamrik::Status;
    switch (status) {
        case Status::ok: return "ok";
        case Status::truncated: return "truncated";
        case Status::cannot_open: return "cannot_open";
        case Status::not_bmp: return "not_bmp";
        case Status::bad_header: return "bad_header";
        case Status::unsupported: return "unsupported";
        case Status::too_many_pixels: return "too_many_pixels";
        case Status::out_of_memory: return "out_of_memory";
        case Status::write_failed: return "write_failed";
        case Status::too_large: return "too_large";
        case Status::invalid_argument: return "invalid_argument";
    }
    // Reached only by a value outside the cases above. With no default label in the switch,
    // compilers can warn when an enumerator lacks a case.
    return "unknown";
}

std::vector<std::uint8_t> rgba_bytes(const tamrik::BmpImage& image) {
    std::vector<std::uint8_t> out;
    // Each factor is widened before the multiplication, so the product is not formed in 32 bits.
    out.reserve(static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()) * 4);
    for (std::int32_t j = 0; j < image.height(); ++j) {
        for (std::int32_t i = 0; i < image.width(); ++i) {
            const tamrik::Pixel p = image.get_pixel(i, j);
            // Channels are appended by name, so the bytes do not depend on the member order of
            // Pixel. Changing this order would change the hashes.
            out.insert(out.end(), {p.red, p.green, p.blue, p.alpha});
        }
    }
    return out;
}

std::string fnv1a_hex(const std::vector<std::uint8_t>& bytes) {
    std::uint64_t h = 14695981039346656037ull;
    for (const std::uint8_t b : bytes) {
        // FNV-1a XORs first and multiplies second; the other order is FNV-1 and gives different
        // hashes. Empty input leaves the starting value, cbf29ce484222325.
        h ^= b;
        h *= 1099511628211ull;
    }
    // Sixteen digits and the terminating null.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
    return text;
}

}  // namespace tamrik_test
