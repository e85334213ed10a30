#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "tamrik/export.h"
#include "tamrik/pixel.h"

namespace tamrik {

namespace detail {
// Releases a pixel block of the image's own allocator.
struct TAMRIK_API PixelBlockDeleter {
    std::size_t huge_bytes = 0;  // of a block on huge-page boundaries; 0 for an ordinary one
    void operator()(Pixel* pixels) const noexcept;
};
using PixelBlock = std::unique_ptr<Pixel[], PixelBlockDeleter>;
}  // namespace detail

// A view of an image's pixels in place: rows one after another, top row
// first, each width() pixels long, so that pixel (i, j) is element
// j x width() + i. Valid until the image is resized or destroyed.
template <class P>
class BasicPixelSpan {
public:
    constexpr BasicPixelSpan(P* data, std::size_t size) noexcept : data_(data), size_(size) {}
    constexpr P* data() const noexcept { return data_; }
    constexpr std::size_t size() const noexcept { return size_; }
    constexpr std::size_t size_bytes() const noexcept { return size_ * sizeof(Pixel); }
    constexpr P* begin() const noexcept { return data_; }
    constexpr P* end() const noexcept { return data_ + size_; }
    constexpr P& operator[](std::size_t n) const noexcept { return data_[n]; }

private:
    P* data_;
    std::size_t size_;
};
using PixelSpan = BasicPixelSpan<Pixel>;
using ConstPixelSpan = BasicPixelSpan<const Pixel>;

// An image of full-colour pixels with a bit depth (1, 4, 8, 16, 24 or 32),
// a colour table at 1, 4 and 8 bits and a resolution in pixels per metre.
// Always at least 1 by 1. Column i = 0 is the left edge, row j = 0 the top
// line. The bit depth decides only how the image is encoded in a file:
// changing it never converts pixels.
//
// Operations that can refuse return false and leave the image as it was,
// also when memory runs out. Nothing throws.
class TAMRIK_API BmpImage {
public:
    // 1 by 1, 24 bits, one white pixel with alpha 0, resolution unset.
    BmpImage() noexcept;
    // A deep copy: depth, size, colour table, pixels, resolution and alpha
    // flag. Reading the source's resolution stores the default 3780 pixels
    // per metre into a source field that is unset. If memory for the pixels
    // runs out, the copy keeps the source's depth, colour table, resolution
    // and alpha flag but stays 1 by 1 with the source's top-left pixel.
    BmpImage(BmpImage& source) noexcept;
    // The copy of a const image: everything as stored, the source untouched
    // (an unset resolution stays unset on both sides). Out of memory, the
    // same 1 by 1 copy as above.
    BmpImage(const BmpImage& source) noexcept;
    // Becomes an exact copy of source, as copy_from does; when memory for
    // the pixels runs out the image is left as it was (compare the sizes,
    // or call copy_from, to tell).
    BmpImage& operator=(const BmpImage& source) noexcept;
    // Takes other's contents; other becomes a new 1 by 1 image.
    BmpImage(BmpImage&& other) noexcept;
    BmpImage& operator=(BmpImage&& other) noexcept;
    ~BmpImage() = default;

    // Becomes an exact copy of source (depth, size, colour table, pixels,
    // resolution as stored and alpha flag); false, with the image as it was,
    // when memory for the pixels runs out.
    bool copy_from(const BmpImage& source);

    // Exchanges everything with other: depth, size, pixels, colour table,
    // resolution and alpha flag. Allocates nothing and cannot fail, so an
    // image can be built aside and then put in place.
    void swap(BmpImage& other) noexcept;

    std::int32_t bit_depth() const { return bit_depth_; }
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    // 2^bit depth, but 2^24 at 32 bits.
    std::int32_t color_count() const;
    bool has_color_table() const { return has_palette_; }

    // Whether the pixels' alpha carries information. Where it does not,
    // every pixel counts as opaque: export_pixels to rgba8 and bgra8 and
    // write_bmp with keep_alpha give alpha 255, whatever the pixels store.
    // True after import_pixels of rgba8 or bgra8 and after a read by the
    // full decoder of a file with an alpha channel or with pixels it leaves
    // unset (ReadInfo::has_alpha); false after every other read, every
    // other import, set_size, set_size_for_overwrite and rescale. Pixel
    // access, the copies between images and set_bit_depth leave it alone.
    bool has_alpha() const { return has_alpha_; }
    // For a picture drawn with alpha of its own, before it is exported or
    // written with keep_alpha.
    void set_has_alpha(bool carries_alpha) { has_alpha_ = carries_alpha; }

    // New size with every pixel white, alpha 0, and no alpha carried; false
    // for a side below 1.
    bool set_size(std::int32_t width, std::int32_t height);
    // set_size for a caller that writes every pixel before any is read:
    // the pixels are left unset (they hold whatever the storage held).
    bool set_size_for_overwrite(std::int32_t width, std::int32_t height);
    // False for a depth other than 1, 4, 8, 16, 24, 32. At 1, 4 and 8 bits
    // the colour table is (re)built from the standard colours.
    bool set_bit_depth(std::int32_t bit_depth);

    // The pixel at (i, j) with each coordinate clamped onto the image.
    Pixel& at(std::int32_t i, std::int32_t j) { return pixels_[clamped_index(i, j)]; }
    const Pixel& at(std::int32_t i, std::int32_t j) const { return pixels_[clamped_index(i, j)]; }
    Pixel get_pixel(std::int32_t i, std::int32_t j) const { return at(i, j); }
    // The width() pixels of row j (clamped), left edge first: row(j)[i] is
    // the pixel at (i, j).
    Pixel* row(std::int32_t j) { return &at(0, j); }
    const Pixel* row(std::int32_t j) const { return &at(0, j); }
    // Every pixel in place, row after row from the top (see BasicPixelSpan).
    PixelSpan pixels() { return {pixels_, pixel_count()}; }
    ConstPixelSpan pixels() const { return {pixels_, pixel_count()}; }
    // False, and nothing written, outside the image.
    bool set_pixel(std::int32_t i, std::int32_t j, Pixel pixel);

    // Colour-table entry; white with alpha 0 without a table or out of range.
    Pixel get_color(std::int32_t index) const;
    bool set_color(std::int32_t index, Pixel pixel);
    // Standard colours into the table; false at 16, 24 and 32 bits.
    bool fill_standard_palette();
    // The nearest colour-table entry by squared distance of blue, green and
    // red; the lowest index wins ties; 0 without a colour table.
    std::uint8_t closest_color_index(const Pixel& pixel) const;

    // Resolution in dots per inch, stored as pixels per metre.
    void set_dpi(std::int32_t horizontal, std::int32_t vertical);
    // Store the default 3780 into an unset (0) field first.
    std::int32_t horizontal_dpi();
    std::int32_t vertical_dpi();
    // Resolution in pixels per metre as stored; 0 means unset.
    std::int32_t x_pels_per_meter() const { return x_pels_per_meter_; }
    std::int32_t y_pels_per_meter() const { return y_pels_per_meter_; }
    void set_pels_per_meter(std::int32_t x, std::int32_t y);

    // Saves the image as a BMP file at its bit depth. False when the file
    // cannot be created, when its size does not fit the 32-bit fields of the
    // header (then no file is created or emptied), or when a write or the
    // close fails.
    bool write_file(const char* path) const;

    // Loads a BMP file under the strict rules (read_bmp with
    // Formats::strict): bottom-up rows of 1, 4, 8, 16, 24 or 32 bits,
    // uncompressed or (16 bits) with bit-field masks, and an info header of
    // 40 bytes or more (a shorter OS/2 one is refused). True once the headers
    // are accepted, also when the file ends early (rows not supplied stay
    // white). False when the file does not open (the image becomes 1 by 1 at
    // 1 bit), when it lacks the "BM" signature (the image is left alone) or
    // when the header is refused (1 by 1 at 1 bit, with the file's
    // resolution once that was read). A folder is a file that does not open.
    bool read_file(const char* path);
    // The same from an open stream positioned at the file's first byte; the
    // stream is left open. A null stream counts as a file that does not open.
    bool read_stream(std::FILE* stream);
    // write_file at an open stream's position; the stream stays open and is
    // flushed. False when a write or the flush fails, or the file would not
    // fit the header's size fields (then nothing is written).
    bool write_stream(std::FILE* stream) const;

private:
    std::size_t clamped_index(std::int32_t i, std::int32_t j) const {
        if (i >= width_) i = width_ - 1;
        if (i < 0) i = 0;
        if (j >= height_) j = height_ - 1;
        if (j < 0) j = 0;
        return static_cast<std::size_t>(j) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(i);
    }
    std::size_t pixel_count() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_); }
    void adopt_pixels(detail::PixelBlock storage, std::int32_t width, std::int32_t height);

    std::int32_t bit_depth_ = 24;
    std::int32_t width_ = 1;
    std::int32_t height_ = 1;
    // height_ rows of width_ pixels, top row first; a 1 by 1 image keeps
    // its pixel in single_pixel_ and allocates nothing.
    detail::PixelBlock storage_;
    Pixel single_pixel_ = white_pixel;
    Pixel* pixels_ = &single_pixel_;
    bool has_palette_ = false;
    std::array<Pixel, 256> palette_{};
    std::int32_t x_pels_per_meter_ = 0;
    std::int32_t y_pels_per_meter_ = 0;
    bool has_alpha_ = false;
};

}  // namespace tamrik
