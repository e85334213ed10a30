// The header inspection on a file of fuzzed bytes: every field the file
// holds in full comes from its bytes, every other keeps the record
// constructor's value, and nothing is judged.

#include <cstdint>

#include "format/header_codec.h"
#include "fuzz_support.h"
#include "tamrik/bmp_lowlevel.h"
#include "tamrik/header_inspection.h"

using namespace tamrik_fuzz;

namespace {

// The field of `width` bytes at `offset`, or `fallback` when the file ends
// before its last byte.
std::uint32_t field(const std::uint8_t* data, std::size_t size, std::size_t offset, std::size_t width,
                    std::uint32_t fallback) {
    // A field cut by the end of the file falls back as a whole: with 16 bytes, the four-byte field
    // at offset 14 gives fallback, not its two bytes present.
    if (offset + width > size) return fallback;
    std::uint32_t v = 0;
    // Assembles the value lowest byte first whatever the host's byte order: bytes 0x42, 0x4D give
    // 0x4D42.
    for (std::size_t k = 0; k < width; ++k) v |= static_cast<std::uint32_t>(data[offset + k]) << (8 * k);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = scratch_path("inspect.bmp");
    // The inspection functions take a path, so the bytes are written once, before the calls that
    // open it.
    write_file(path, data, size);

    // A default-constructed record supplies the expected value of each field the file is too short
    // to hold.
    const tamrik::BmpFileHeader constructed_file;
    const tamrik::BmpFileHeader file = tamrik::read_file_header(path.c_str());
    FUZZ_CHECK(file.bfType == field(data, size, 0, 2, constructed_file.bfType));
    FUZZ_CHECK(file.bfSize == field(data, size, 2, 4, constructed_file.bfSize));
    FUZZ_CHECK(file.bfReserved1 == field(data, size, 6, 2, constructed_file.bfReserved1));
    FUZZ_CHECK(file.bfReserved2 == field(data, size, 8, 2, constructed_file.bfReserved2));
    FUZZ_CHECK(file.bfOffBits == field(data, size, 10, 4, constructed_file.bfOffBits));

    const tamrik::BmpInfoHeader c;
    const tamrik::BmpInfoHeader info = tamrik::read_info_header(path.c_str());
    // Signed fields are compared as bit patterns, as field returns unsigned values: a height of -1
    // must match 0xFFFFFFFF.
    auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v); };
    // Offsets count from the start of the file, so this record begins at 14, right after the 14
    // bytes of the file header.
    FUZZ_CHECK(info.biSize == field(data, size, 14, 4, c.biSize));
    FUZZ_CHECK(u(info.biWidth) == field(data, size, 18, 4, u(c.biWidth)));
    FUZZ_CHECK(u(info.biHeight) == field(data, size, 22, 4, u(c.biHeight)));
    FUZZ_CHECK(info.biPlanes == field(data, size, 26, 2, c.biPlanes));
    FUZZ_CHECK(info.biBitCount == field(data, size, 28, 2, c.biBitCount));
    FUZZ_CHECK(info.biCompression == field(data, size, 30, 4, c.biCompression));
    FUZZ_CHECK(info.biSizeImage == field(data, size, 34, 4, c.biSizeImage));
    FUZZ_CHECK(u(info.biXPelsPerMeter) == field(data, size, 38, 4, u(c.biXPelsPerMeter)));
    FUZZ_CHECK(u(info.biYPelsPerMeter) == field(data, size, 42, 4, u(c.biYPelsPerMeter)));
    FUZZ_CHECK(info.biClrUsed == field(data, size, 46, 4, c.biClrUsed));
    FUZZ_CHECK(info.biClrImportant == field(data, size, 50, 4, c.biClrImportant));

    const int depth = tamrik::file_bit_depth(path.c_str());
    // Must agree with the record even for a short file, where both give the constructor's bit
    // count.
    FUZZ_CHECK(depth == info.biBitCount);
    FUZZ_CHECK(depth >= 0);
    // No result is compared here; the call only has to get through the same bytes.
    tamrik::show_bitmap_info(path.c_str());
    return 0;
}
