// Running out of memory in a forked child under an address-space limit:
// copy_from and import_pixels report it and leave the image as it was, copy
// assignment leaves it as it was, and the copy constructors give a 1 by 1
// image with everything of the source but its other pixels.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "image_compare.h"
#include "tamrik/bmp.h"

using tamrik::BmpImage;
using namespace tamrik_test;

namespace {

// Each step runs in a forked child, so the lowered address-space limit ends with that child and
// later tests keep their memory. Everything large is allocated before the limit is set, then each
// copying operation is tried on the 2048 by 2048 source and compared with a small snapshot.
// Mismatches gather in one string, which the parent expects to be empty.
TEST(AddressSpaceLimit, CopiesAndImportOutOfMemory) {
    // Sanitizers reserve huge shadow ranges of address space, which such a limit would refuse.
    if (sanitized) GTEST_SKIP() << "an address-space limit does not combine with the sanitizers";
    const ChildRun run = run_in_child([]() -> std::string {
        constexpr std::int32_t side = 2048;  // 16 MiB of pixels
        BmpImage source;
        if (!source.set_size(side, side)) return "the source could not be allocated";
        const std::vector<std::uint8_t> rgba(4 * static_cast<std::size_t>(side) * side, 7);
        BmpImage image;
        image.set_size(3, 2);
        image.set_bit_depth(8);
        image.at(1, 1) = tamrik::Pixel::rgb(1, 2, 3, 4);
        image.set_pels_per_meter(10, 20);
        // The snapshot has to be taken before the limit, while even a small copy is sure to find
        // memory.
        BmpImage before;
        if (!before.copy_from(image)) return "the small copy failed";
        if (!limit_address_space(std::size_t{1} << 20)) return "setrlimit failed";

        std::string failures;
        if (image.copy_from(source)) failures += "copy_from gave true; ";
        if (!same_image(image, before)) failures += "copy_from changed the image; ";
        // The arguments are valid: 2048 rows of 4 * 2048 = 8192 bytes are exactly the 16777216
        // bytes of rgba, so only memory can make this fail.
        const tamrik::Status status =
            tamrik::import_pixels(image, tamrik::PixelFormat::rgba8, rgba.data(), side, side, 4 * side);
        if (status != tamrik::Status::out_of_memory)
            failures += std::string("import gave ") + tamrik::describe(status) + "; ";
        if (!same_image(image, before)) failures += "import changed the image; ";
        // The assignment's result is not checked, so the comparison alone shows a failure.
        image = std::as_const(source);
        if (!same_image(image, before)) failures += "copy assignment changed the image; ";

        // Distinct values make what each 1 by 1 copy took from the source recognisable.
        source.set_bit_depth(4);
        source.set_color(2, tamrik::Pixel::rgb(5, 6, 7, 8));
        source.at(0, 0) = tamrik::Pixel::rgb(9, 9, 9, 9);
        source.set_has_alpha(true);
        const BmpImage& const_source = source;
        // Built before from_modifiable, whose constructor gives the source itself the default
        // resolution of 3780.
        const BmpImage from_const(const_source);
        BmpImage from_modifiable(source);
        // The cast gives both list elements one pointer type, without which the list's type cannot
        // be deduced.
        for (const BmpImage* copy : {&from_const, static_cast<const BmpImage*>(&from_modifiable)}) {
            const char* form = copy == &from_const ? "const" : "modifiable";
            if (copy->width() != 1 || copy->height() != 1) failures += std::string(form) + " copy is not 1 by 1; ";
            if (copy->bit_depth() != 4 || copy->get_color(2) != tamrik::Pixel::rgb(5, 6, 7, 8) ||
                copy->get_pixel(0, 0) != tamrik::Pixel::rgb(9, 9, 9, 9) || !copy->has_alpha())
                failures += std::string(form) + " copy lacks the source's depth, table, pixel or alpha flag; ";
        }
        if (from_const.x_pels_per_meter() != 0) failures += "the const copy stored a resolution; ";
        if (from_modifiable.x_pels_per_meter() != 3780 || source.x_pels_per_meter() != 3780)
            failures += "the copy constructor did not take the default resolution; ";
        return failures;
    });
    EXPECT_TRUE(run.exited_normally) << run.failure;
    EXPECT_EQ(run.failure, "");
}

}  // namespace
