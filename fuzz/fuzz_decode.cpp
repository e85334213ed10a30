// The full decoder (Formats::all, the default) on fuzzed bytes from memory,
// held against the plain model in tests/reference_read: the same status,
// image, colour table, pixels, resolution and alpha flag; and from a stream
// of unknown size (a memory stream, read into memory first as a pipe is),
// the same outcome. A header refused for announcing more data than the
// bytes hold is decoded again with allow_truncated.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "reference_read.h"
#include "tamrik/bmp_io.h"

using tamrik::BmpImage;
using tamrik::Pixel;
using namespace tamrik_fuzz;

namespace {

// The reserved byte at offset 6 picks the pixel limit.
std::uint64_t limit_for(const std::uint8_t* data, std::size_t size) { return pixel_cap_for(size > 6 ? data[6] : 0); }

void make_earlier(BmpImage& image) {
    image.set_size(3, 2);
    image.set_bit_depth(32);
    image.at(2, 1) = Pixel{1, 2, 3, 4};
    image.set_pels_per_meter(111, 222);
}

tamrik::Status decode_and_check(const std::uint8_t* data, std::size_t size, bool allow_truncated) {
    const std::uint64_t limit = limit_for(data, size);
    tamrik::ReadOptions options;
    options.formats = tamrik::Formats::all;
    options.pixel_limit = limit;
    options.allow_truncated = allow_truncated;
    const tamrik_test::ReferenceRead e = tamrik_test::reference_read(data, size, options);
    BmpImage image;
    make_earlier(image);
    tamrik::ReadInfo info;
    const tamrik::Status status = tamrik::read_bmp(image, data, size, options, &info);
    check_invariants(image);
    BmpImage earlier;
    make_earlier(earlier);
    FUZZ_CHECK(tamrik_test::read_difference(e, earlier, status, image, &info).empty());
#if defined(__unix__)
    // fmemopen takes no empty buffer on every C library.
    if (size > 0) {
        std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
        FUZZ_CHECK(stream != nullptr);
        BmpImage streamed;
        make_earlier(streamed);
        tamrik::ReadInfo streamed_info;
        FUZZ_CHECK(tamrik::read_bmp(streamed, stream, options, &streamed_info) == status);
        std::fclose(stream);
        FUZZ_CHECK(same_content(streamed, image));
        FUZZ_CHECK(std::strcmp(streamed_info.detail, info.detail) == 0);
        FUZZ_CHECK(streamed.x_pels_per_meter() == image.x_pels_per_meter());
    }
#endif
    if (status == tamrik::Status::not_bmp) {
        BmpImage earlier;
        make_earlier(earlier);
        FUZZ_CHECK(same_content(image, earlier));
        FUZZ_CHECK(image.x_pels_per_meter() == 111 && image.y_pels_per_meter() == 222);
        return status;
    }
    FUZZ_CHECK(image.x_pels_per_meter() == (e.takes_resolution ? e.x_pels : 111));
    FUZZ_CHECK(image.y_pels_per_meter() == (e.takes_resolution ? e.y_pels : 222));
    if (!tamrik::has_image(status)) {
        BmpImage refused;
        refused.set_bit_depth(1);
        FUZZ_CHECK(same_content(image, refused));
        FUZZ_CHECK(*info.detail != '\0' || status == tamrik::Status::too_many_pixels);
    }
    return status;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (decode_and_check(data, size, false) == tamrik::Status::bad_header) decode_and_check(data, size, true);
    return 0;
}
