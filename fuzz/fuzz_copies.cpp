// Pixel and region copies with fuzzed bounds between fuzzed images, or
// within one image. A few copies run one after another; after each, both
// images must equal a plain model of the documented clipping and clamping
// rules, worked out on arrays of pixels.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "tamrik/copies.h"
#include "tamrik/grayscale_palette.h"

using tamrik::BmpImage;
using tamrik::Pixel;
using namespace tamrik_fuzz;

namespace {

struct Model {
    std::int64_t width, height;
    std::vector<Pixel> pixels;  // column i, row j at i * height + j

    explicit Model(const BmpImage& image) : width(image.width()), height(image.height()) {
        for (std::int32_t i = 0; i < image.width(); ++i)
            for (std::int32_t j = 0; j < image.height(); ++j) pixels.push_back(image.get_pixel(i, j));
    }
    // Clamps a position outside the image to the nearest edge pixel: with width 5, column 9
    // becomes 4 and column -3 becomes 0. The result is a reference, so reads and writes follow the
    // same rule.
    Pixel& at(std::int64_t i, std::int64_t j) {
        i = std::min(i, width - 1);
        i = std::max<std::int64_t>(i, 0);
        j = std::min(j, height - 1);
        j = std::max<std::int64_t>(j, 0);
        return pixels[static_cast<std::size_t>(i * height + j)];
    }
    // Height needs no comparison of its own: equal widths and equally many pixels imply equal
    // heights, as no image here is empty.
    bool equals(const BmpImage& image) const { return Model(image).pixels == pixels && width == image.width(); }
};

// Alpha takes no part in the match, so pixels that differ from colour only in alpha are left out
// too.
bool transparent(Pixel p, Pixel colour) {
    return p.red == colour.red && p.green == colour.green && p.blue == colour.blue;
}

// The source pixel is copied by value before the write, since source and target may be the same
// model. A copied pixel keeps its alpha.
void model_pixel(Model& source, std::int64_t si, std::int64_t sj, Model& target, std::int64_t ti, std::int64_t tj,
                 const Pixel* unless) {
    const Pixel p = source.at(si, sj);
    if (unless != nullptr && transparent(p, *unless)) return;
    target.at(ti, tj) = p;
}

// Rows may come in either order, but left > right copies nothing. Clipping to the source comes
// first, so the first column kept lands on tc. With left 2, right 7, tc 5 and a target 8 wide, 5 +
// 5 >= 8 cuts right to 2 + 8 - 5 - 1 = 4, and columns 2 to 4 go to 5 to 7. A negative tc is not
// clipped: at clamps those columns onto column 0, where the last one written stays. The 64-bit
// arithmetic keeps extreme 32-bit bounds from overflowing.
void model_region(Model& source, std::int64_t left, std::int64_t right, std::int64_t row_a, std::int64_t row_b,
                  Model& target, std::int64_t tc, std::int64_t tr, const Pixel* unless) {
    std::int64_t first = std::min(row_a, row_b), last = std::max(row_a, row_b);
    if (right >= source.width) right = source.width - 1;
    if (left < 0) left = 0;
    if (last >= source.height) last = source.height - 1;
    if (first < 0) first = 0;
    if (right - left + tc >= target.width) right = left + target.width - tc - 1;
    if (last - first + tr >= target.height) last = first + target.height - tr - 1;
    // The order, rows upwards and columns upwards within each, matters when a region overlaps
    // itself in one image: later steps read pixels that earlier ones wrote.
    for (std::int64_t j = first; j <= last; ++j)
        for (std::int64_t i = left; i <= right; ++i)
            model_pixel(source, i, j, target, tc + (i - left), tr + (j - first), unless);
}

void check_grey_ramp(BmpImage& image) {
    const bool table = image.has_color_table();
    FUZZ_CHECK(tamrik::make_grayscale_palette(image) == table);
    if (!table) return;
    const std::int32_t n = image.color_count();
    // The ramp runs from black to white in equal steps: 16 entries give step 17, and entry 15 is
    // 15 * 17 = 255.
    const std::int32_t step = n == 2 ? 255 : 255 / (n - 1);
    for (std::int32_t k = 0; k < n; ++k) {
        const auto grey = static_cast<std::uint8_t>(k * step);
        FUZZ_CHECK(image.get_color(k) == (Pixel{grey, grey, grey, 0}));
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in(data, size);
    const std::int32_t depths[] = {1, 4, 8, 16, 24, 32};
    // One value per statement: the bytes are taken in the same order by
    // every compiler, so saved inputs replay alike.
    BmpImage images[2];
    for (BmpImage& image : images) {
        const std::int32_t width = in.byte() % 16 + 1;
        const std::int32_t height = in.byte() % 16 + 1;
        fill_image(image, in, width, height, depths[in.byte() % 6]);
    }
    BmpImage& first = images[0];
    BmpImage& second = images[1];
    const bool within_one = in.flag();
    // The read-only forms; the others forward to them.
    const BmpImage& source = first;
    BmpImage& target = within_one ? first : second;
    // Both models are taken before the first copy and from then on change only through the model
    // functions, so a wrong pixel cannot slip into the expectation.
    Model model_first(first), model_second(second);
    Model& model_source = model_first;
    Model& model_target = within_one ? model_first : model_second;

    for (int step = in.byte() % 4 + 1; step > 0; --step) {
        const std::uint8_t op = in.byte() % 4;
        Pixel colour = in.pixel();
        // A colour made of free bytes would seldom match a pixel, leaving the skipping branch
        // nearly untested.
        if (in.flag()) {  // a colour that occurs
            const std::int32_t i = in.coordinate();
            const std::int32_t j = in.coordinate();
            colour = source.get_pixel(i, j);
        }
        // Odd operations skip a colour, even ones copy everything; 0 and 1 copy a pixel, 2 and 3 a
        // region.
        const Pixel* unless = op % 2 == 1 ? &colour : nullptr;
        if (op < 2) {
            // Declarators in one declaration are evaluated left to right, unlike function
            // arguments, so the bytes are still taken in a fixed order.
            const std::int32_t si = in.coordinate(), sj = in.coordinate(), ti = in.coordinate(), tj = in.coordinate();
            if (unless) {
                tamrik::copy_pixel_unless(source, si, sj, target, ti, tj, colour);
            } else {
                tamrik::copy_pixel(source, si, sj, target, ti, tj);
            }
            model_pixel(model_source, si, sj, model_target, ti, tj, unless);
        } else {
            const std::int32_t left = in.coordinate(), right = in.coordinate(), row_a = in.coordinate(),
                               row_b = in.coordinate(), tc = in.coordinate(), tr = in.coordinate();
            if (unless) {
                tamrik::copy_region_unless(source, left, right, row_a, row_b, target, tc, tr, colour);
            } else {
                tamrik::copy_region(source, left, right, row_a, row_b, target, tc, tr);
            }
            model_region(model_source, left, right, row_a, row_b, model_target, tc, tr, unless);
        }
        // Both images are checked after each step, so a write to the wrong image shows at the step
        // that made it.
        check_invariants(first);
        check_invariants(second);
        FUZZ_CHECK(model_first.equals(first));
        FUZZ_CHECK(model_second.equals(second));
    }
    // Comes last because it changes the colour table, which the models do not follow.
    if (in.flag()) check_grey_ramp(target);
    return 0;
}
