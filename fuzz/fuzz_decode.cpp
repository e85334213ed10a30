// The full decoder (Formats::all) on fuzzed bytes from memory, held against
// the plain model in tests/reference_decoder: the same status, image,
// colour table, pixels, resolution and alpha flag. A header refused for
// announcing more data than the bytes hold is decoded again with
// allow_truncated.

#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "reference_decoder.h"
#include "tamrik/bmp_io.h"

using tamrik::BmpImage;
using tamrik::Pixel;
using namespace tamrik_fuzz;

namespace {

// Most inputs are cheap: a low pixel limit, and the full cap for inputs
// whose size is a multiple of 8.
std::uint64_t limit_for(std::size_t size) { return size % 8 == 0 ? pixel_cap : std::uint64_t{1} << 12; }

void make_earlier(BmpImage& image) {
    image.set_size(3, 2);
    image.set_bit_depth(32);
    image.at(2, 1) = Pixel{1, 2, 3, 4};
    image.set_pels_per_meter(111, 222);
}

tamrik::Status decode_and_check(const std::uint8_t* data, std::size_t size, bool allow_truncated) {
    const std::uint64_t limit = limit_for(size);
    const tamrik_test::ReferenceDecode e = tamrik_test::reference_decode(data, size, limit, allow_truncated);
    tamrik::ReadOptions options;
    options.formats = tamrik::Formats::all;
    options.pixel_limit = limit;
    options.allow_truncated = allow_truncated;
    BmpImage image;
    make_earlier(image);
    tamrik::ReadInfo info;
    const tamrik::Status status = tamrik::read_bmp(image, data, size, options, &info);
    check_invariants(image);
    FUZZ_CHECK(tamrik_test::compare_with_model(e, status, image, info).empty());
    if (status == tamrik::Status::not_bmp) {
        BmpImage earlier;
        make_earlier(earlier);
        FUZZ_CHECK(same_content(image, earlier));
        FUZZ_CHECK(image.x_pels_per_meter() == 111 && image.y_pels_per_meter() == 222);
        return status;
    }
    FUZZ_CHECK(image.x_pels_per_meter() == (e.resolution_read ? e.x_pels : 111));
    FUZZ_CHECK(image.y_pels_per_meter() == (e.resolution_read ? e.y_pels : 222));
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
