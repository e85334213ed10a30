/*
 * Turns a Python object into either a file name or a held view of bytes in memory. The Source
 * constructor picks the case, with file_name converting and checking names; a failed Python call
 * leaves as a C++ exception.
 */
#include "sources.h"

#include <cstring>

namespace nb = nanobind;

namespace tamrik_python {

std::string file_name(nb::handle object) {
    nb::object name = nb::steal(PyOS_FSPath(object.ptr()));
    if (!name.is_valid()) throw nb::python_error();
    if (PyUnicode_Check(name.ptr())) {
        // PyOS_FSPath gives str or bytes; encoding the str leaves bytes for the unchecked PyBytes
        // macros below.
        name = nb::steal(PyUnicode_EncodeFSDefault(name.ptr()));
        if (!name.is_valid()) throw nb::python_error();
    }
    const char* text = PyBytes_AS_STRING(name.ptr());
    const std::size_t length = static_cast<std::size_t>(PyBytes_GET_SIZE(name.ptr()));
    // path() hands out a C string, so "a\0b" would otherwise open "a".
    if (std::memchr(text, '\0', length) != nullptr) throw nb::value_error("embedded null byte in the file name");
    return std::string(text, length);
}

Source::Source(nb::handle object) {
    // bytes are the file's bytes, although os.fspath would take them for a
    // name; an os.PathLike that gives bytes names a file.
    PyObject* o = object.ptr();
    if (!PyBytes_Check(o) && (PyUnicode_Check(o) || PyObject_HasAttrString(o, "__fspath__"))) {
        path_ = file_name(object);
        is_path_ = true;
        name_ = nb::borrow(object);
        return;
    }
    if (!PyObject_CheckBuffer(object.ptr())) {
        PyErr_Format(PyExc_TypeError, "source must be a path (str or os.PathLike), bytes or a buffer, not %.200s",
                     Py_TYPE(object.ptr())->tp_name);
        throw nb::python_error();
    }
    // PyBUF_SIMPLE refuses a buffer that is not contiguous, so data() and size() describe one
    // plain run of bytes.
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw nb::python_error();
}

Source::~Source() {
    // For a path, view_ keeps its zeroed state and there is nothing to release; for a buffer, this
    // needs the interpreter lock.
    if (view_.obj != nullptr) PyBuffer_Release(&view_);
}

}  // namespace tamrik_python
