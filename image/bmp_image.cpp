/*
 * Implements an image whose pixels lie in a separate block or, at 1 by 1, in a member of the
 * object itself; pixels_ points at whichever is in use, and swap and adopt_pixels rebuild it
 * whenever the storage changes. Resizing and copy_from get their memory before they touch the
 * image, so a failure returns false and leaves it as it was. Copies and moves work by filling a
 * second image and swapping. Choosing a bit depth resets the colour table to the standard one, so
 * custom colours must be set afterwards.
 */
#include "tamrik/bmp_image.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "image/bit_depths.h"
#include "image/int_pow.h"
#include "image/nearest_color.h"
#include "image/pixel_storage.h"
#include "image/standard_palettes.h"
#include "tamrik/resolution.h"

namespace tamrik {
namespace {

// Storage for width x height pixels; a 1 by 1 image needs none.
detail::PixelBlock allocate_pixels(std::int32_t width, std::int32_t height, bool& ok) {
    // A null result means success at 1 by 1 and failure at any other size, so ok carries the
    // difference.
    ok = true;
    if (width == 1 && height == 1) return nullptr;
    // The product is taken in 64 bits, since 65536 x 65536 = 2^32 would overflow 32. Both sides
    // must already be positive: a negative one would turn into a huge unsigned number.
    const std::uint64_t count = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    detail::PixelBlock storage;
    if (count <= std::numeric_limits<std::size_t>::max())
        storage = detail::allocate_pixel_block(static_cast<std::size_t>(count));
    ok = storage != nullptr;
    return storage;
}

}  // namespace

BmpImage::BmpImage() noexcept = default;

BmpImage::BmpImage(BmpImage& source) noexcept {
    set_bit_depth(source.bit_depth());
    set_size(source.width(), source.height());
    // Reading through the dpi accessors stores the default into an unset
    // source field; the copy then takes the exact pixels-per-metre values
    // rather than their round trip through whole dots per inch.
    source.horizontal_dpi();
    source.vertical_dpi();
    set_pels_per_meter(source.x_pels_per_meter(), source.y_pels_per_meter());
    // set_bit_depth has filled in the standard colours, which the source's own entries now
    // replace.
    if (has_palette_) palette_ = source.palette_;
    // The sizes differ only when set_size could not get memory; the copy then keeps just the pixel
    // at (0, 0).
    if (width_ == source.width_ && height_ == source.height_) {
        std::memcpy(pixels_, source.pixels_,
                    static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * sizeof(Pixel));
    } else {
        single_pixel_ = source.at(0, 0);
    }
    has_alpha_ = source.has_alpha_;
}

BmpImage::BmpImage(const BmpImage& source) noexcept {
    // Unlike the constructor above, this leaves an unset resolution at 0 in both images. A
    // constructor cannot return false, so when memory runs out it still takes over everything but
    // the size and the pixels after the first.
    if (copy_from(source)) return;
    bit_depth_ = source.bit_depth_;
    has_palette_ = source.has_palette_;
    palette_ = source.palette_;
    x_pels_per_meter_ = source.x_pels_per_meter_;
    y_pels_per_meter_ = source.y_pels_per_meter_;
    has_alpha_ = source.has_alpha_;
    single_pixel_ = source.at(0, 0);
}

BmpImage& BmpImage::operator=(const BmpImage& source) noexcept {
    // A failed copy is not reported here: the target keeps its old contents. Callers that need to
    // know use copy_from.
    if (&source != this) copy_from(source);
    return *this;
}

BmpImage::BmpImage(BmpImage&& other) noexcept { swap(other); }

BmpImage& BmpImage::operator=(BmpImage&& other) noexcept {
    // other is left as a default image, and the old contents of this one go away with taken.
    // Moving an image onto itself also works: the contents pass into taken and the swap brings
    // them back.
    BmpImage taken(std::move(other));
    swap(taken);
    return *this;
}

bool BmpImage::copy_from(const BmpImage& source) {
    if (&source == this) return true;
    BmpImage copy;
    // The white fill of set_size would be wasted, as the memcpy overwrites every pixel. Sizing
    // clears has_alpha_, so the flag has to be copied after this call.
    if (!copy.set_size_for_overwrite(source.width_, source.height_)) return false;
    std::memcpy(copy.pixels_, source.pixels_,
                static_cast<std::size_t>(source.width_) * static_cast<std::size_t>(source.height_) * sizeof(Pixel));
    copy.bit_depth_ = source.bit_depth_;
    copy.has_palette_ = source.has_palette_;
    copy.palette_ = source.palette_;
    copy.x_pels_per_meter_ = source.x_pels_per_meter_;
    copy.y_pels_per_meter_ = source.y_pels_per_meter_;
    copy.has_alpha_ = source.has_alpha_;
    swap(copy);
    return true;
}

void BmpImage::swap(BmpImage& other) noexcept {
    std::swap(bit_depth_, other.bit_depth_);
    std::swap(width_, other.width_);
    std::swap(height_, other.height_);
    // Must come before pixels_ is rebuilt, which depends on who owns which block.
    std::swap(storage_, other.storage_);
    std::swap(single_pixel_, other.single_pixel_);
    // A 1 by 1 image points into itself, so the pointers are rebuilt rather
    // than exchanged.
    pixels_ = storage_ ? storage_.get() : &single_pixel_;
    other.pixels_ = other.storage_ ? other.storage_.get() : &other.single_pixel_;
    std::swap(has_palette_, other.has_palette_);
    std::swap(palette_, other.palette_);
    std::swap(x_pels_per_meter_, other.x_pels_per_meter_);
    std::swap(y_pels_per_meter_, other.y_pels_per_meter_);
    std::swap(has_alpha_, other.has_alpha_);
}

// 32 bits count as 24, which gives 16777216; 2^32 would not fit the return type. Depths with a
// table give 2, 16 or 256.
std::int32_t BmpImage::color_count() const { return detail::int_pow(2, bit_depth_ == 32 ? 24 : bit_depth_); }

// Null storage selects the built-in pixel, so it may be passed only with a size of 1 by 1.
// has_alpha_ is left to the caller.
void BmpImage::adopt_pixels(detail::PixelBlock storage, std::int32_t width, std::int32_t height) {
    storage_ = std::move(storage);
    pixels_ = storage_ ? storage_.get() : &single_pixel_;
    width_ = width;
    height_ = height;
}

// The pixels hold no meaningful values afterwards, so the caller must write all of them.
bool BmpImage::set_size_for_overwrite(std::int32_t width, std::int32_t height) {
    if (width < 1 || height < 1) return false;
    // The same number of pixels fits the storage the image already has.
    if (storage_ && static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) ==
                        static_cast<std::uint64_t>(width_) * static_cast<std::uint64_t>(height_)) {
        // Going from 6 by 4 to 8 by 3 keeps the block of 24 pixels; the old values stay in it but
        // now belong to other positions.
        width_ = width;
        height_ = height;
        has_alpha_ = false;
        return true;
    }
    bool ok = false;
    detail::PixelBlock storage = allocate_pixels(width, height, ok);
    // Nothing has been assigned yet, so size, pixels and has_alpha_ are still the old ones.
    if (!ok) return false;
    adopt_pixels(std::move(storage), width, height);
    has_alpha_ = false;
    return true;
}

bool BmpImage::set_size(std::int32_t width, std::int32_t height) {
    if (!set_size_for_overwrite(width, height)) return false;
    std::fill_n(pixels_, static_cast<std::size_t>(width) * static_cast<std::size_t>(height), white_pixel);
    return true;
}

bool BmpImage::set_bit_depth(std::int32_t bit_depth) {
    if (!detail::is_valid_bit_depth(bit_depth)) return false;
    bit_depth_ = bit_depth;
    // Has to be set before fill_standard_palette, which does nothing without it. The table is
    // refilled even if the depth stays the same, while the pixels are not touched.
    has_palette_ = detail::has_color_table_at(bit_depth);
    fill_standard_palette();
    return true;
}

bool BmpImage::set_pixel(std::int32_t i, std::int32_t j, Pixel pixel) {
    if (i < 0 || i >= width_ || j < 0 || j >= height_) return false;
    at(i, j) = pixel;
    return true;
}

Pixel BmpImage::get_color(std::int32_t index) const {
    // White also stands for "no such entry", so the result alone does not tell a bad index from a
    // white one.
    if (!has_palette_ || index < 0 || index >= color_count()) return white_pixel;
    return palette_[static_cast<std::size_t>(index)];
}

bool BmpImage::set_color(std::int32_t index, Pixel pixel) {
    if (!has_palette_ || index < 0 || index >= color_count()) return false;
    palette_[static_cast<std::size_t>(index)] = pixel;
    return true;
}

bool BmpImage::fill_standard_palette() {
    const Pixel* standard = detail::standard_palette(bit_depth_);
    // Without a table the copy must not run: color_count() would be 65536 at 16 bits and more
    // above that.
    if (!standard || !has_palette_) return false;
    std::copy_n(standard, color_count(), palette_.begin());
    return true;
}

std::uint8_t BmpImage::closest_color_index(const Pixel& pixel) const {
    // Without a table every index offers the same white, so entry 0 wins.
    if (!has_palette_) return 0;
    detail::NearestColor nearest;
    const std::int32_t count = color_count();
    // An exact match ends the search, since nothing can be nearer than distance 0. A table has at
    // most 256 entries, so n fits in the byte.
    for (std::int32_t n = 0; n < count && nearest.distance() > 0; ++n) {
        nearest.offer(detail::color_distance(palette_[static_cast<std::size_t>(n)], pixel),
                      static_cast<std::uint8_t>(n));
    }
    return nearest.index();
}

void BmpImage::set_dpi(std::int32_t horizontal, std::int32_t vertical) {
    x_pels_per_meter_ = dpi_to_pels_per_meter(horizontal);
    y_pels_per_meter_ = dpi_to_pels_per_meter(vertical);
}

std::int32_t BmpImage::horizontal_dpi() {
    // 0 means unset. Reading stores the default for good, which is why this accessor is not const
    // and why the first copy constructor calls it.
    if (x_pels_per_meter_ == 0) x_pels_per_meter_ = default_pels_per_meter;
    return pels_per_meter_to_dpi(x_pels_per_meter_);
}

std::int32_t BmpImage::vertical_dpi() {
    if (y_pels_per_meter_ == 0) y_pels_per_meter_ = default_pels_per_meter;
    return pels_per_meter_to_dpi(y_pels_per_meter_);
}

void BmpImage::set_pels_per_meter(std::int32_t x, std::int32_t y) {
    // Stored as given, without rounding through dots per inch; a 0 makes the field unset again.
    x_pels_per_meter_ = x;
    y_pels_per_meter_ = y;
}

}  // namespace tamrik
