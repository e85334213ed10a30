/*
 * Turns the library's statuses into Python exceptions and warnings. The raise functions pick by
 * status: memory failures become std::bad_alloc, system errors an OSError, the rest the package's
 * BmpError. set_error_types must have stored the package's two classes before a BmpError or a
 * warning can be made. All but status_word work on Python objects and need the interpreter lock.
 */
#include "errors.h"

#include <string>

namespace nb = nanobind;

namespace tamrik_python {
namespace {

// Held for the life of the process: released after the interpreter ends,
// they would be released into nothing.
PyObject* bmp_error_type = nullptr;
PyObject* truncated_warning_type = nullptr;

// A new str from UTF-8 text, owned by the result.
nb::object text(const char* s) { return nb::steal(PyUnicode_FromString(s)); }

[[noreturn]] void raise_bmp_error(tamrik::Status status, const char* reason, nb::handle name) {
    // A source without a file name passes a null handle, which becomes None in the exception.
    nb::object filename = name.is_valid() ? nb::borrow(name) : nb::none();
    nb::object error = nb::handle(bmp_error_type)(text(status_word(status)), text(reason), filename);
    PyErr_SetObject(bmp_error_type, error.ptr());
    throw nb::python_error();
}

// OSError(errno, text, filename) makes FileNotFoundError, PermissionError,
// IsADirectoryError ... of the errno, as open() does; the library's cause,
// where it names one, follows the system's text, and .status holds the
// status word (cannot_open, write_failed).
[[noreturn]] void raise_os_error(tamrik::Status status, int error, const char* detail, nb::handle name) {
    std::string message = tamrik::system_error_text(error);
    if (*detail != '\0') message += std::string(" (") + detail + ")";
    nb::object filename = name.is_valid() ? nb::borrow(name) : nb::none();
    // The system's text is in the locale's encoding; surrogateescape keeps bytes that do not
    // decode instead of failing on them.
    nb::object strerror = nb::steal(PyUnicode_DecodeLocale(message.c_str(), "surrogateescape"));
    if (!strerror.is_valid()) throw nb::python_error();
    nb::object exception =
        nb::steal(PyObject_CallFunction(PyExc_OSError, "iOO", error, strerror.ptr(), filename.ptr()));
    if (!exception.is_valid()) throw nb::python_error();
    exception.attr("status") = text(status_word(status));
    // The type comes from the instance: for ENOENT it is FileNotFoundError, not the OSError that
    // was called.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())), exception.ptr());
    throw nb::python_error();
}

}  // namespace

void set_error_types(nb::handle bmp_error, nb::handle truncated_warning) {
    // Py_XDECREF accepts the null of the first call; a later call drops the references it
    // replaces.
    Py_XDECREF(bmp_error_type);
    Py_XDECREF(truncated_warning_type);
    bmp_error_type = bmp_error.inc_ref().ptr();
    truncated_warning_type = truncated_warning.inc_ref().ptr();
}

const char* status_word(tamrik::Status status) {
    using tamrik::Status;
    // Without a default label, compilers can warn when a new status has no word here.
    switch (status) {
        case Status::ok: return "ok";
        case Status::truncated: return "truncated";
        case Status::cannot_open: return "cannot_open";
        case Status::not_bmp: return "not_bmp";
        case Status::bad_header: return "bad_header";
        case Status::unsupported: return "unsupported";
        case Status::too_many_pixels: return "too_many_pixels";
        case Status::out_of_memory: return "out_of_memory";
        case Status::write_failed: return "write_failed";
        case Status::too_large: return "too_large";
        case Status::invalid_argument: return "invalid_argument";
    }
    return "unknown";
}

void raise_read_error(tamrik::Status status, const tamrik::ReadInfo& info, nb::handle name) {
    // nanobind turns std::bad_alloc into MemoryError.
    if (status == tamrik::Status::out_of_memory) throw std::bad_alloc();
    // Without an errno there is nothing to build an OSError from, so cannot_open then becomes a
    // BmpError.
    if (status == tamrik::Status::cannot_open && info.system_error != 0) {
        raise_os_error(status, info.system_error, "", name);
    }
    raise_bmp_error(status, info.detail, name);
}

void raise_write_error(tamrik::Status status, const tamrik::WriteInfo& info, nb::handle name) {
    if (status == tamrik::Status::out_of_memory) throw std::bad_alloc();
    if ((status == tamrik::Status::cannot_open || status == tamrik::Status::write_failed) && info.system_error != 0) {
        raise_os_error(status, info.system_error, info.detail, name);
    }
    raise_bmp_error(status, info.detail, name);
}

void warn_truncated(const tamrik::ReadInfo& info, nb::handle name) {
    std::string message = "read as far as the data goes";
    if (name.is_valid()) message = nb::cast<std::string>(nb::str(name)) + ": " + message;
    if (*info.detail != '\0') message += std::string(" (") + info.detail + ")";
    // Nonzero means that the exception is already set; python_error picks it up and carries it on.
    if (PyErr_WarnEx(truncated_warning_type, message.c_str(), 1) != 0) throw nb::python_error();
}

}  // namespace tamrik_python
