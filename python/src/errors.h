#pragma once

// The Python exceptions of the library's statuses: BmpError (a ValueError
// with .status and .reason), OSError with the system's errno for files that
// do not open or cannot be written, MemoryError for memory that cannot be
// had.

#include <Python.h>

#include <nanobind/nanobind.h>

#include "tamrik/bmp.h"

namespace tamrik_python {

// The package's classes, handed over once when it is imported.
void set_error_types(nanobind::handle bmp_error, nanobind::handle truncated_warning);

// The status as one word ("bad_header", "unsupported", ...), BmpError.status.
const char* status_word(tamrik::Status status);

// Raise (throw nanobind::python_error) the exception of a refused read or
// write; `name` is the file's name as the caller gave it, or null.
[[noreturn]] void raise_read_error(tamrik::Status status, const tamrik::ReadInfo& info, nanobind::handle name);
[[noreturn]] void raise_write_error(tamrik::Status status, const tamrik::WriteInfo& info, nanobind::handle name);

// The TruncatedWarning of a file read as far as it goes; throws where the
// warnings filter makes it an error.
void warn_truncated(const tamrik::ReadInfo& info, nanobind::handle name);

}  // namespace tamrik_python
