// The in-memory form of the writer, in a file of its own so that programs
// writing only files (the module) do not take in std::vector's allocation.

#include <cstdint>
#include <vector>

#include "encode/bmp_encoder.h"
#include "support/completes.h"
#include "tamrik/bmp_io.h"

namespace tamrik {
namespace {

// Appends within the capacity reserved for the whole file, so it never
// allocates.
bool append_sink(void* out, const std::uint8_t* data, std::size_t size) {
    auto& bytes = *static_cast<std::vector<std::uint8_t>*>(out);
    bytes.insert(bytes.end(), data, data + size);
    return true;
}

}  // namespace

Status write_bmp(const BmpImage& image, std::vector<std::uint8_t>& out, const WriteOptions& options, WriteInfo* info) {
    // Nothing past the encoder's preparation fails but the reservation: no
    // cause beyond the status.
    if (info != nullptr) *info = WriteInfo{};
    out.clear();
    detail::BmpEncoder encoder;
    const Status prepared = encoder.prepare(image, options);
    if (prepared != Status::ok) return prepared;
    // bad_alloc, or length_error where size_t is 32 bits.
    if (!detail::completes([&] { out.reserve(encoder.file_bytes()); })) return Status::out_of_memory;
    encoder.emit(append_sink, &out);
    return Status::ok;
}

Status write_bmp(const BmpImage& image, std::vector<std::uint8_t>& out, const WriteOptions& options) {
    return write_bmp(image, out, options, nullptr);
}

}  // namespace tamrik
