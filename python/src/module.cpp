// tamrik_bmp._core: the library's reading, writing and rescaling for the
// Python package, which wraps these functions in its own (tamrik_bmp/).
// Arguments arrive as the package passes them, positionally; the
// interpreter lock is released while pixels are decoded, encoded or
// rescaled.

#include <Python.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <nanobind/nanobind.h>
#include <nanobind/stl/string.h>
#include <optional>
#include <string>
#include <vector>

#include "arrays.h"
#include "decode.h"
#include "encode.h"
#include "errors.h"
#include "header_info.h"
#include "sources.h"
#include "tamrik/bmp.h"

namespace nb = nanobind;

namespace tamrik_python {
namespace {

using Malloced = std::unique_ptr<std::uint8_t, decltype(&std::free)>;

// Another type than str compares as false without raising, so callers can test whatever object
// they were given and name it in their own message. The comparison is exact: 'RGB' is not 'rgb'.
bool text_is(nb::handle value, const char* text) {
    return PyUnicode_Check(value.ptr()) && PyUnicode_CompareWithASCIIString(value.ptr(), text) == 0;
}

[[noreturn]] void raise_value_error(const std::string& message) { throw nb::value_error(message.c_str()); }

// Runs the object's own __repr__, so the interpreter lock must be held.
std::string repr_text(nb::handle value) { return nb::cast<std::string>(nb::repr(value)); }

// A whole number (int, numpy integers: anything with __index__) in
// [low, high]; TypeError for another type, ValueError out of the range.
long long whole_number(nb::handle value, const char* what, long long low, long long high) {
    nb::object index = nb::steal(PyNumber_Index(value.ptr()));
    if (!index.is_valid()) {
        // The TypeError of PyNumber_Index is replaced by one that names the argument.
        PyErr_Clear();
        PyErr_Format(PyExc_TypeError, "%s must be a whole number, not %.200s", what, Py_TYPE(value.ptr())->tp_name);
        throw nb::python_error();
    }
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
    // On overflow n is -1, which can lie inside the range: 2**70 as a thread count would pass as
    // -1 if overflow were not tested too.
    if (overflow != 0 || n < low || n > high) {
        raise_value_error(std::string(what) + " must lie from " + std::to_string(low) + " to " + std::to_string(high) +
                          ", not " + repr_text(value));
    }
    return n;
}

// The range is that of int, so the cast keeps the value; what zero or a negative count means is
// left to the library.
int thread_count(nb::handle value) { return static_cast<int>(whole_number(value, "threads", INT_MIN, INT_MAX)); }

Mode mode_of(nb::handle mode) {
    if (mode.is_none()) return Mode::automatic;
    static constexpr struct {
        const char* name;
        Mode mode;
    } modes[] = {
        {"rgb", Mode::rgb}, {"rgba", Mode::rgba}, {"bgr", Mode::bgr}, {"bgra", Mode::bgra}, {"gray", Mode::gray}};
    for (const auto& m : modes) {
        if (text_is(mode, m.name)) return m.mode;
    }
    raise_value_error("mode must be None, 'rgb', 'rgba', 'bgr', 'bgra' or 'gray', not " + repr_text(mode));
}

// Automatic has no channel count before the image is read and gives 0, so read_array settles that
// case before it compares.
int channels_of_mode(Mode mode) {
    switch (mode) {
        case Mode::rgb:
        case Mode::bgr: return 3;
        case Mode::rgba:
        case Mode::bgra: return 4;
        case Mode::gray: return 1;
        case Mode::automatic: break;
    }
    return 0;
}

// Relies on PixelArray letting through 1, 3 or 4 channels; whatever is neither 1 nor 3 is taken as
// rgba.
Mode mode_for_channels(int channels) { return channels == 1 ? Mode::gray : channels == 3 ? Mode::rgb : Mode::rgba; }

tamrik::ReadOptions read_options(nb::handle formats, nb::handle pixel_limit, bool allow_truncated, nb::handle threads) {
    tamrik::ReadOptions options;
    if (text_is(formats, "all")) {
        options.formats = tamrik::Formats::all;
    } else if (text_is(formats, "strict")) {
        options.formats = tamrik::Formats::strict;
    } else {
        raise_value_error("formats must be 'all' or 'strict', not " + repr_text(formats));
    }
    if (pixel_limit.is_none()) {
        // None lifts the limit: no pixel count can exceed the largest 64-bit value.
        options.pixel_limit = UINT64_MAX;
    } else {
        options.pixel_limit = static_cast<std::uint64_t>(whole_number(pixel_limit, "pixel_limit", 1, LLONG_MAX));
    }
    options.allow_truncated = allow_truncated;
    options.threads = thread_count(threads);
    return options;
}

// Checks the arguments under the interpreter lock, decodes without it, and takes the lock back to
// turn the outcome into an array, a warning or an exception. With out the pixels are written
// straight into the caller's array, and that same object is returned.
nb::object read_array(nb::handle source_object, nb::handle mode_object, nb::handle formats, nb::handle pixel_limit,
                      nb::handle allow_truncated, nb::handle out, nb::handle threads) {
    Mode mode = mode_of(mode_object);
    const int truncated_allowed = PyObject_IsTrue(allow_truncated.ptr());
    // A negative answer means that the object's own truth test raised; its exception is passed on.
    if (truncated_allowed < 0) throw nb::python_error();
    const tamrik::ReadOptions options = read_options(formats, pixel_limit, truncated_allowed == 1, threads);
    const Source source(source_object);
    std::optional<PixelArray> out_array;
    PixelTarget target;
    if (!out.is_none()) {
        out_array.emplace(out, PixelArray::Access::write, "out");
        if (!out_array->has_row_layout()) {
            raise_value_error("out must hold each row's pixels next to each other (rows at any positive stride)");
        }
        if (mode == Mode::automatic) {
            // decode needs a definite mode for a target, so the array's channels choose it: shape
            // (480, 640, 3) reads as rgb, whether or not the image has alpha.
            mode = mode_for_channels(out_array->channels());
        } else if (channels_of_mode(mode) != out_array->channels()) {
            raise_value_error("out has shape " + out_array->shape_text() + ", where mode " + repr_text(mode_object) +
                              " gives " + std::to_string(channels_of_mode(mode)) + " channels");
        }
        target = PixelTarget{out_array->rows(), out_array->row_stride(), out_array->width(), out_array->height()};
        const auto* first = target.data;
        // One past the last pixel byte, without the gap after the last row: 2 rows of 4 rgb pixels
        // at stride 16 end at 16 + 12 = 28. PixelArray refuses empty arrays, so height - 1 does
        // not wrap.
        const auto* last = first + (static_cast<std::size_t>(target.height) - 1) * target.stride +
                           static_cast<std::size_t>(target.width) * static_cast<std::size_t>(out_array->channels());
        // Two half-open ranges overlap when each starts before the other ends; ranges that merely
        // touch pass. With shared memory, the decode would overwrite the file bytes it is still
        // reading.
        if (!source.is_path() && first < source.data() + source.size() && source.data() < last) {
            raise_value_error("out must not share memory with the source");
        }
    }

    Decoded decoded;
    {
        // The lock must be back before the code below touches Python objects, so the scope ends
        // right after the decode.
        nb::gil_scoped_release unlocked;
        decoded = decode(source, options, mode, out_array ? &target : nullptr);
    }
    // Owns the block from here on, so an exception below, such as a warning turned into an error,
    // frees it. With a target it holds null, and nothing is freed.
    Malloced pixels(decoded.pixels, &std::free);
    // Tested before the status: decode reports the mismatch as invalid_argument, which would
    // otherwise be raised as a BmpError without the two shapes.
    if (decoded.target_mismatch) {
        raise_value_error("out has shape " + out_array->shape_text() + ", where the image is " +
                          std::to_string(decoded.height) + " x " + std::to_string(decoded.width));
    }
    const nb::handle name = source.is_path() ? source.name() : nb::handle();
    if (!tamrik::has_image(decoded.status)) raise_read_error(decoded.status, decoded.info, name);
    // A warnings filter can make this throw; an out array has been written by then.
    if (decoded.status == tamrik::Status::truncated) warn_truncated(decoded.info, name);
    if (out_array) return nb::borrow(out);
    // release() gives the block up to the new array, which frees it, so pixels must not free it as
    // well.
    return numpy_array(pixels.release(), decoded.width, decoded.height, channels_of(decoded.format));
}

// Gives the headers as plain tuples. The order of the fields is the interface to the package, so a
// change here needs the same change there.
nb::tuple read_info(nb::handle source_object) {
    const Source source(source_object);
    HeaderInfo h;
    {
        nb::gil_scoped_release unlocked;
        h = read_header_info(source);
    }
    if (h.status != tamrik::Status::ok)
        raise_read_error(h.status, h.read, source.is_path() ? source.name() : nb::handle());
    const tamrik::BmpFileHeader& f = h.file;
    const tamrik::BmpInfoHeader& i = h.info;
    // Indexed by the value of InfoHeaderKind, so the words must stand in the order of its
    // enumerators.
    static const char* const kinds[] = {"windows", "os2_v1", "os2_v2", "unknown"};
    nb::tuple file_fields = nb::make_tuple(f.bfType, f.bfSize, f.bfReserved1, f.bfReserved2, f.bfOffBits);
    nb::tuple info_fields =
        nb::make_tuple(i.biSize, i.biWidth, i.biHeight, i.biPlanes, i.biBitCount, i.biCompression, i.biSizeImage,
                       i.biXPelsPerMeter, i.biYPelsPerMeter, i.biClrUsed, i.biClrImportant);
    return nb::make_tuple(file_fields, info_fields, kinds[static_cast<int>(h.kind)], h.alpha_mask,
                          tamrik::pels_per_meter_to_dpi(i.biXPelsPerMeter),
                          tamrik::pels_per_meter_to_dpi(i.biYPelsPerMeter));
}

// The same choice as mode_for_channels, as a format of the library: 1 gives gray8, 3 gives rgb8
// and the 4 that remains gives rgba8.
tamrik::PixelFormat format_for_channels(int channels) {
    return channels == 1   ? tamrik::PixelFormat::gray8
           : channels == 3 ? tamrik::PixelFormat::rgb8
                           : tamrik::PixelFormat::rgba8;
}

// The array's rows as the library takes them: in place, or copied where
// the array's layout is another (columns or channels apart, rows upward).
PixelRows rows_of(const PixelArray& array, std::vector<std::uint8_t>& copy) {
    // The result owns no memory: data points into the array or into copy, and both must outlive
    // its use.
    PixelRows rows;
    rows.width = array.width();
    rows.height = array.height();
    rows.format = format_for_channels(array.channels());
    if (array.has_row_layout()) {
        rows.data = array.rows();
        rows.stride = array.row_stride();
    } else {
        // This runs without the interpreter lock; the caller's gil_scoped_release takes the lock
        // back as the exception leaves its scope.
        if (!array.copy_rows(copy)) throw std::bad_alloc();
        rows.data = copy.data();
        rows.stride = static_cast<std::size_t>(array.width()) * static_cast<std::size_t>(array.channels());
    }
    return rows;
}

// A bytes object of a file's size, made (under the interpreter lock) when
// the writer's first bytes give the size; filled without the lock, as
// nothing else sees it before it is returned.
struct BytesBlock {
    nb::object object;
    static std::uint8_t* allocate(void* owner, std::size_t size) {
        // The size field can say up to 4294967295, more than Py_ssize_t holds on a 32-bit system;
        // the cast below would turn that negative.
        if (size > static_cast<std::size_t>(PY_SSIZE_T_MAX)) return nullptr;
        nb::gil_scoped_acquire locked;
        // A null source leaves the bytes uninitialised. encode answers ok for memory once the
        // block is full, so unfilled bytes do not reach Python.
        PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
        if (bytes == nullptr) {
            // The null return already reports the failure: it comes back as out_of_memory and is
            // raised as MemoryError. A Python error left pending would get in the way of that.
            PyErr_Clear();
            return nullptr;
        }
        // The owner keeps the reference while the writer fills the memory through the bare
        // pointer. The assignment changes Python references and so belongs under the lock.
        static_cast<BytesBlock*>(owner)->object = nb::steal(bytes);
        auto* data = reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(bytes));
        advise_huge_pages(data, size);
        return data;
    }
};

std::int32_t dpi_value(nb::handle value) { return static_cast<std::int32_t>(whole_number(value, "dpi", 1, INT32_MAX)); }

// Settles depth, alpha, resolution and replacement first, then encodes without the interpreter
// lock. The order matters: the default of keep_alpha depends on the depth chosen before it.
nb::object encode_array(nb::handle array_object, nb::handle path_object, nb::handle depth_object,
                        nb::handle keep_alpha_object, nb::handle replace, nb::handle dpi, nb::handle threads) {
    const PixelArray array(array_object, PixelArray::Access::read, "array");
    EncodeOptions options;
    const int keep_alpha_true = keep_alpha_object.is_none() ? 0 : PyObject_IsTrue(keep_alpha_object.ptr());
    if (keep_alpha_true < 0) throw nb::python_error();
    const bool keep_alpha_asked = keep_alpha_true == 1;
    if (depth_object.is_none()) {
        // A grey array gives 8 bits even when keep_alpha is asked for, and the check below then
        // refuses it. An rgb array gives 24, or 32 with keep_alpha; an rgba array gives 32.
        options.depth = array.channels() == 1 ? 8 : array.channels() == 4 || keep_alpha_asked ? 32 : 24;
    } else {
        const long long depth = whole_number(depth_object, "depth", 1, 32);
        // The range check above still lets through values such as 2 or 31.
        if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32) {
            raise_value_error("depth must be None, 1, 4, 8, 16, 24 or 32, not " + repr_text(depth_object));
        }
        options.depth = static_cast<std::int32_t>(depth);
    }
    if (keep_alpha_object.is_none()) {
        // Left to itself, alpha is kept where both sides have it: an rgba array at depth 24 loses
        // its alpha without an error, while an explicit keep_alpha at that depth raises.
        options.write.keep_alpha = array.channels() == 4 && options.depth == 32;
    } else {
        options.write.keep_alpha = keep_alpha_asked;
        if (keep_alpha_asked && options.depth != 32) {
            raise_value_error("keep_alpha writes 32-bit files, not depth " + std::to_string(options.depth));
        }
    }
    // Set for a grey array at any depth; encode uses it at 8 bits and below.
    options.grey_table = array.channels() == 1;
    if (!dpi.is_none()) {
        // Two items must be there before they are fetched, as PyTuple_GET_ITEM checks neither the
        // type nor the index. The items are borrowed from the tuple.
        if (!PyTuple_Check(dpi.ptr()) || PyTuple_GET_SIZE(dpi.ptr()) != 2) {
            raise_value_error("dpi must be None, a number or a pair of numbers, not " + repr_text(dpi));
        }
        options.dpi_x = dpi_value(PyTuple_GET_ITEM(dpi.ptr(), 0));
        options.dpi_y = dpi_value(PyTuple_GET_ITEM(dpi.ptr(), 1));
    }
    options.write.threads = thread_count(threads);
    std::string path;
    if (!path_object.is_none()) {
        // replace matters for a file on disk; when encoding to memory its value is not looked at.
        if (text_is(replace, "atomic")) {
            options.write.replace = tamrik::Replace::atomic;
        } else if (text_is(replace, "direct")) {
            options.write.replace = tamrik::Replace::direct;
        } else {
            raise_value_error("replace must be 'atomic' or 'direct', not " + repr_text(replace));
        }
        path = file_name(path_object);
    }

    std::vector<std::uint8_t> copy;
    // Declared outside the unlocked scope, so that the bytes object is released with the lock held
    // if the encode fails. It must also outlive block, which keeps its address as the owner.
    BytesBlock bytes;
    FileBlock block(&BytesBlock::allocate, &bytes);
    tamrik::WriteInfo info;
    tamrik::Status status;
    {
        nb::gil_scoped_release unlocked;
        const PixelRows rows = rows_of(array, copy);
        // path is our own string, so its characters stay valid while other Python threads run.
        status = encode(rows, options, path_object.is_none() ? nullptr : path.c_str(), &block, &info);
    }
    // When encoding to memory path_object is None, and the exception carries None as its file
    // name.
    if (status != tamrik::Status::ok) raise_write_error(status, info, path_object);
    return path_object.is_none() ? bytes.object : nb::none();
}

// Imports the array into an image, resizes it and exports it in the same format, so the result has
// as many channels as the input. The pixel work runs without the interpreter lock, and its
// failures are kept in plain variables to be raised once the lock is back.
nb::object rescale_array(nb::handle array_object, nb::handle mode_object, nb::handle size_object, nb::handle threads) {
    const PixelArray array(array_object, PixelArray::Access::read, "array");
    char mode = 0;
    // Whole strings are compared, so 'PW' matches nothing and mode stays 0. The letter goes to
    // rescale in the case it was given.
    for (const char* m : {"P", "W", "H", "F", "p", "w", "h", "f"}) {
        if (text_is(mode_object, m)) mode = *m;
    }
    if (mode == 0) raise_value_error("mode must be 'P', 'W', 'H' or 'F', not " + repr_text(mode_object));
    // The range is that of the 32-bit size rescale takes, so the later cast keeps the value;
    // whether the size makes sense is for rescale to judge.
    const long long size = whole_number(size_object, "size", INT32_MIN, INT32_MAX);
    const int thread_number = thread_count(threads);

    std::vector<std::uint8_t> copy;
    tamrik::Status status = tamrik::Status::ok;
    bool rescaled = false;
    std::uint8_t* pixels = nullptr;
    tamrik::BmpImage image;
    const tamrik::PixelFormat format = format_for_channels(array.channels());
    {
        nb::gil_scoped_release unlocked;
        const PixelRows rows = rows_of(array, copy);
        status = tamrik::import_pixels(image, format, rows.data, rows.width, rows.height, rows.stride);
        if (status == tamrik::Status::ok) {
            tamrik::RescaleOptions options;
            options.threads = thread_number;
            rescaled = tamrik::rescale(image, mode, static_cast<std::int32_t>(size), options);
        }
        if (rescaled) {
            // The image has its new size by now: 100 x 50 in rgb gives a stride of 300 and 15000
            // bytes. A product that does not fit gives 0, and pixels stays null.
            const std::size_t stride =
                checked_bytes(static_cast<std::size_t>(image.width()), static_cast<std::size_t>(array.channels()));
            const std::size_t bytes = checked_bytes(stride, static_cast<std::size_t>(image.height()));
            pixels = bytes != 0 ? allocate_pixels(bytes) : nullptr;
            if (pixels != nullptr) tamrik::export_pixels(image, format, pixels, stride);
        }
    }
    // Memory can run out in the import or for the result's block; the second shows as a rescale
    // that succeeded with no pixels.
    if (status == tamrik::Status::out_of_memory || (rescaled && pixels == nullptr)) throw std::bad_alloc();
    if (!rescaled) {
        raise_value_error("rescale " + repr_text(mode_object) + " " + std::to_string(size) + " of a " +
                          array.shape_text() +
                          " array: the new size does not fit 32 bits, or its pixels cannot be had");
    }
    return numpy_array(pixels, image.width(), image.height(), array.channels());
}

// For bench/python: the seconds a call of the binding's decode (or encode
// to memory) takes without the interpreter's part, the average of count;
// its pixels or file go into memory from allocate_pixels.
double decode_seconds(nb::handle source_object, nb::handle mode_object, nb::handle count_object) {
    const Mode mode = mode_of(mode_object);
    const long long count = whole_number(count_object, "count", 1, LLONG_MAX);
    const Source source(source_object);
    // Destroyed before source, as locals go in reverse order, so the lock is back when source is
    // released. The return value is worked out before that, and waiting for the lock is not timed.
    nb::gil_scoped_release unlocked;
    const auto start = std::chrono::steady_clock::now();
    // Without a target automatic is allowed, and each run's block is freed within the measured
    // time. A refused read leaves null, which free ignores.
    for (long long k = 0; k < count; ++k) std::free(decode(source, tamrik::ReadOptions{}, mode, nullptr).pixels);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(count);
}

double encode_seconds(nb::handle array_object, nb::handle depth_object, nb::handle count_object) {
    const PixelArray array(array_object, PixelArray::Access::read, "array");
    EncodeOptions options;
    options.depth = static_cast<std::int32_t>(whole_number(depth_object, "depth", 1, 32));
    const long long count = whole_number(count_object, "count", 1, LLONG_MAX);
    std::vector<std::uint8_t> copy;
    nb::gil_scoped_release unlocked;
    // Made before the clock starts, so copying an array of another layout is not counted.
    const PixelRows rows = rows_of(array, copy);
    // Captures nothing and so converts to the plain function pointer of FileBlock::Allocate; it
    // has no use for an owner.
    const auto allocate = [](void*, std::size_t size) { return allocate_pixels(size); };
    const auto start = std::chrono::steady_clock::now();
    for (long long k = 0; k < count; ++k) {
        // A block takes one file, so each run needs a new one. It has no destructor to free its
        // memory, hence the free below.
        FileBlock block(allocate, nullptr);
        encode(rows, options, nullptr, &block, nullptr);
        std::free(block.data());
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(count);
}

}  // namespace
}  // namespace tamrik_python

NB_MODULE(_core, m) {
    using namespace tamrik_python;
    m.doc() = "The library's reading, writing and rescaling; tamrik_bmp wraps these functions.";
    // numpy's C interface must be loaded before numpy_array can make an array.
    import_numpy();
    m.attr("DEFAULT_PIXEL_LIMIT") = tamrik::default_read_pixel_limit;
    // The package must call this before a read or encode that may fail or warn: both classes are
    // null until then.
    m.def("_register", &set_error_types, nb::arg("bmp_error"), nb::arg("truncated_warning"),
          "Hand over the package's BmpError and TruncatedWarning classes.");
    // none() lets None through to the functions, which answer it themselves: mode None means
    // automatic, while formats None raises a ValueError that names the argument.
    m.def("read", &read_array, nb::arg("source").none(), nb::arg("mode").none(), nb::arg("formats").none(),
          nb::arg("pixel_limit").none(), nb::arg("allow_truncated").none(), nb::arg("out").none(),
          nb::arg("threads").none(),
          "Decode a BMP file (a path, bytes or a buffer) into a new uint8 array, or into out.");
    m.def("read_info", &read_info, nb::arg("source").none(),
          "The headers' fields: (file fields, info fields, kind, alpha mask, dpi x, dpi y).");
    m.def("encode", &encode_array, nb::arg("array").none(), nb::arg("path").none(), nb::arg("depth").none(),
          nb::arg("keep_alpha").none(), nb::arg("replace").none(), nb::arg("dpi").none(), nb::arg("threads").none(),
          "Write a uint8 array as a BMP file to path, or return its bytes when path is None.");
    m.def("rescale", &rescale_array, nb::arg("array").none(), nb::arg("mode").none(), nb::arg("size").none(),
          nb::arg("threads").none(), "Resize a uint8 array bilinearly by the library's rescale rule.");
    m.def("_decode_seconds", &decode_seconds, nb::arg("source").none(), nb::arg("mode").none(), nb::arg("count").none(),
          "bench/python: seconds a decode takes in C++, the mean of count.");
    m.def("_encode_seconds", &encode_seconds, nb::arg("array").none(), nb::arg("depth").none(), nb::arg("count").none(),
          "bench/python: seconds an encode to memory takes in C++, the mean of count.");
    m.def(
        "describe",
        [](nb::handle word) {
            // Tries the statuses from 0 up to invalid_argument, which must stay the last one: a
            // status added after it would not be found.
            for (int s = 0; s <= static_cast<int>(tamrik::Status::invalid_argument); ++s) {
                const auto status = static_cast<tamrik::Status>(s);
                if (text_is(word, status_word(status))) return std::string(tamrik::describe(status));
            }
            return std::string();
        },
        nb::arg("status"), "The library's text for a status word, e.g. 'unsupported format'; '' for another word.");
}
