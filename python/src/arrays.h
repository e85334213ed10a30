#pragma once

// Picture arrays of uint8: H x W (grey), H x W x 1 (grey), H x W x 3 and
// H x W x 4, seen through the buffer protocol (numpy arrays and every other
// exporter), and new numpy arrays over memory of our own.

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <nanobind/nanobind.h>
#include <string>
#include <vector>

namespace tamrik_python {

// numpy's C interface, once, when the module is imported.
void import_numpy();

// A block for new pixels (std::malloc: std::free releases it), in huge
// pages where the system has them and the block is large.
std::uint8_t* allocate_pixels(std::size_t bytes);
// Asks for huge pages under a large block of fresh memory.
void advise_huge_pages(std::uint8_t* block, std::size_t bytes);

// Bytes for count x size, or 0 where the product does not fit a size_t.
std::size_t checked_bytes(std::size_t count, std::size_t size);

class PixelArray {
public:
    enum class Access { read, write };
    // Under the interpreter lock. TypeError for an object without the
    // buffer protocol, ValueError for another shape or item type, an empty
    // array, sides beyond 32 bits, and (write) a read-only array. `what`
    // names the argument in the messages.
    PixelArray(nanobind::handle object, Access access, const char* what);
    ~PixelArray();
    PixelArray(const PixelArray&) = delete;
    PixelArray& operator=(const PixelArray&) = delete;

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    int channels() const { return channels_; }
    // The shape as the caller sees it, for messages: "(480, 640, 3)".
    std::string shape_text() const;

    // Each row's pixels lie next to each other, and the rows follow at a
    // positive stride: the layout that pixel buffers take as they are.
    bool has_row_layout() const { return row_layout_; }
    std::uint8_t* rows() const { return static_cast<std::uint8_t*>(view_.buf); }
    std::size_t row_stride() const { return row_stride_; }

    // The pixels copied into rows of width x channels bytes, one after
    // another, from any layout; false when the memory cannot be had. Needs
    // no interpreter lock.
    bool copy_rows(std::vector<std::uint8_t>& out) const;

private:
    Py_buffer view_{};
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    int channels_ = 0;
    bool row_layout_ = false;
    std::size_t row_stride_ = 0;
};

// A new numpy array of shape height x width (channels 1) or height x
// width x channels over pixels from allocate_pixels, which it frees.
nanobind::object numpy_array(std::uint8_t* pixels, std::int32_t width, std::int32_t height, int channels);

}  // namespace tamrik_python
