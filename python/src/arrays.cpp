/*
 * Carries pixel data between Python arrays and native memory. PixelArray holds a view of a Python
 * object's buffer for its own lifetime, accepts only uint8 images and records whether the rows can
 * be read in place; copy_rows packs any accepted layout into adjacent bytes. In the other
 * direction, a block from allocate_pixels is handed to numpy_array, which ties its release to the
 * new array. import_numpy must have succeeded before numpy_array is called. Rejected input sets a
 * Python exception and throws nb::python_error, while copy_rows reports failure by returning
 * false.
 */
#include "arrays.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

// Both macros steer numpy/arrayobject.h and so must be defined before it is included.
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL tamrik_bmp_numpy_api
#include <numpy/arrayobject.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace nb = nanobind;

namespace tamrik_python {
namespace {

// Skips one byte-order mark, which means nothing for single bytes, then accepts exactly "B": "<B"
// passes, while signed "b", bool "?" and a repeat such as "3B" do not.
bool is_uint8_format(const char* format) {
    if (format == nullptr) return true;  // unsigned bytes
    if (*format == '@' || *format == '=' || *format == '<' || *format == '>' || *format == '!') ++format;
    return std::strcmp(format, "B") == 0;
}

}  // namespace

// Fills the table of function pointers through which the PyArray_ calls go; on failure the Python
// error is already set.
void import_numpy() {
    if (_import_array() < 0) throw nb::python_error();
}

void advise_huge_pages(std::uint8_t* block, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // A large block in fresh pages costs a page fault every 4 KiB on its
    // first touch; in huge pages, one every 2 MiB (as numpy's own arrays).
    constexpr std::size_t page = 4096;
    constexpr std::size_t large = std::size_t{4} << 20;
    if (block != nullptr && bytes >= large) {
        // The start is rounded up and the end down to whole pages, because madvise needs an
        // aligned start and neighbouring data should not be touched. A block of at least 4 MiB
        // still leaves a range after this. The result is ignored since this is only a hint.
        const std::uintptr_t start = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
        const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
#else
    (void)block;
    (void)bytes;
#endif
}

// Uses malloc because numpy_array releases the block with std::free. Returns null when memory runs
// out, which advise_huge_pages tolerates.
std::uint8_t* allocate_pixels(std::size_t bytes) {
    auto* pixels = static_cast<std::uint8_t*>(std::malloc(bytes));
    advise_huge_pages(pixels, bytes);
    return pixels;
}

// Returns 0 for overflow, so a caller with nonzero factors can tell failure from a size. A 0 also
// carries through a chained call, as in copy_rows.
std::size_t checked_bytes(std::size_t count, std::size_t size) {
    std::size_t bytes = 0;
    return __builtin_mul_overflow(count, size, &bytes) ? 0 : bytes;
}

// The checks run in order of dependence: buffer support, the view itself, item type and
// dimensions, then side lengths. A constructor that throws gets no destructor call, so failures
// after PyObject_GetBuffer must release the view themselves.
PixelArray::PixelArray(nb::handle object, Access access, const char* what) {
    if (!PyObject_CheckBuffer(object.ptr())) {
        PyErr_Format(PyExc_TypeError, "%s must be a uint8 array, not %.200s", what, Py_TYPE(object.ptr())->tp_name);
        throw nb::python_error();
    }
    // Both flag sets request shape, strides and format, which the code below reads; PyBUF_RECORDS
    // also demands writable memory.
    const int flags = access == Access::write ? PyBUF_RECORDS : PyBUF_RECORDS_RO;
    if (PyObject_GetBuffer(object.ptr(), &view_, flags) != 0) {
        // Only a BufferError on a write request is reworded as a ValueError; other errors pass
        // through unchanged.
        if (access == Access::write && PyErr_ExceptionMatches(PyExc_BufferError)) {
            PyErr_Clear();
            PyErr_Format(PyExc_ValueError, "%s must be a writable array", what);
        }
        throw nb::python_error();
    }
    const bool grey = view_.ndim == 2;
    // A third dimension of 1 is accepted too and gives channels_ = 1, just like a plain H x W
    // array.
    const bool colour = view_.ndim == 3 && (view_.shape[2] == 1 || view_.shape[2] == 3 || view_.shape[2] == 4);
    if (!is_uint8_format(view_.format) || view_.itemsize != 1 || (!grey && !colour)) {
        const std::string dims =
            view_.ndim >= 1 && view_.ndim <= 3 ? shape_text() : std::to_string(view_.ndim) + " dimensions";
        PyBuffer_Release(&view_);
        PyErr_Format(PyExc_ValueError, "%s must be a uint8 array of H x W, H x W x 3 or H x W x 4, not %s of item '%s'",
                     what, dims.c_str(), view_.format != nullptr ? view_.format : "B");
        throw nb::python_error();
    }
    constexpr Py_ssize_t side_limit = std::numeric_limits<std::int32_t>::max();
    if (view_.shape[0] < 1 || view_.shape[1] < 1 || view_.shape[0] > side_limit || view_.shape[1] > side_limit) {
        // shape_text reads view_, so the text is made before the release.
        const std::string dims = shape_text();
        PyBuffer_Release(&view_);
        PyErr_Format(PyExc_ValueError, "%s has shape %s: an image has 1 to 2^31 - 1 rows and columns", what,
                     dims.c_str());
        throw nb::python_error();
    }
    height_ = static_cast<std::int32_t>(view_.shape[0]);
    width_ = static_cast<std::int32_t>(view_.shape[1]);
    channels_ = grey ? 1 : static_cast<int>(view_.shape[2]);
    const Py_ssize_t row_bytes = static_cast<Py_ssize_t>(width_) * channels_;
    // An RGB view that takes every second row passes: at width 10 its row stride is 60, at least
    // the 30 bytes of a row. One mirrored left to right has a pixel stride of -3 and fails, and
    // one flipped top to bottom fails on its negative row stride.
    const bool pixels_adjacent = grey ? view_.strides[1] == 1 : view_.strides[2] == 1 && view_.strides[1] == channels_;
    row_layout_ = pixels_adjacent && (height_ == 1 || view_.strides[0] >= row_bytes);
    // The stride of a single row is never used, but must be at least a row.
    if (row_layout_) row_stride_ = static_cast<std::size_t>(height_ == 1 ? row_bytes : view_.strides[0]);
}

PixelArray::~PixelArray() { PyBuffer_Release(&view_); }

// Written like a Python tuple, including the comma of a single dimension: "(480, 640, 3)" or
// "(5,)".
std::string PixelArray::shape_text() const {
    std::string text = "(";
    for (int k = 0; k < view_.ndim; ++k) text += (k > 0 ? ", " : "") + std::to_string(view_.shape[k]);
    return text + (view_.ndim == 1 ? ",)" : ")");
}

bool PixelArray::copy_rows(std::vector<std::uint8_t>& out) const {
    const std::size_t w = static_cast<std::size_t>(width_), h = static_cast<std::size_t>(height_);
    const std::size_t c = static_cast<std::size_t>(channels_);
    const std::size_t bytes = checked_bytes(checked_bytes(w, h), c);
    // The constructor guarantees sides of at least 1, so 0 can only mean overflow.
    if (bytes == 0) return false;
    try {
        out.resize(bytes);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const auto* base = static_cast<const std::uint8_t*>(view_.buf);
    // A two-dimensional view has no strides[2]; its single channel is always at offset 0.
    const Py_ssize_t channel_step = view_.ndim == 3 ? view_.strides[2] : 0;
    std::uint8_t* to = out.data();
    for (std::size_t j = 0; j < h; ++j) {
        // Indices are cast to a signed type because strides may be negative, where the walk goes
        // backwards from view_.buf.
        const std::uint8_t* row = base + static_cast<Py_ssize_t>(j) * view_.strides[0];
        for (std::size_t i = 0; i < w; ++i) {
            const std::uint8_t* pixel = row + static_cast<Py_ssize_t>(i) * view_.strides[1];
            for (std::size_t k = 0; k < c; ++k) *to++ = pixel[static_cast<Py_ssize_t>(k) * channel_step];
        }
    }
    return true;
}

// Takes over pixels, which must come from malloc, without copying them. One channel gives an H x W
// array, others H x W x channels.
nb::object numpy_array(std::uint8_t* pixels, std::int32_t width, std::int32_t height, int channels) {
    // The array made below does not free memory it was given, so this capsule does when its last
    // reference goes.
    PyObject* owner =
        PyCapsule_New(pixels, nullptr, [](PyObject* capsule) { std::free(PyCapsule_GetPointer(capsule, nullptr)); });
    if (owner == nullptr) {
        std::free(pixels);
        throw nb::python_error();
    }
    npy_intp shape[3] = {height, width, channels};
    nb::object array = nb::steal(PyArray_SimpleNewFromData(channels == 1 ? 2 : 3, shape, NPY_UINT8, pixels));
    // Once this succeeds the array holds the reference to owner, so the pixels live as long as the
    // array does.
    if (!array.is_valid() || PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(array.ptr()), owner) != 0) {
        Py_DECREF(owner);
        throw nb::python_error();
    }
    return array;
}

}  // namespace tamrik_python
