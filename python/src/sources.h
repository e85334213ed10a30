#pragma once

// What a read takes its bytes from: a file by name (str, os.PathLike) or
// bytes in memory (bytes and every object with the buffer protocol).

#include <Python.h>

#include <cstddef>
#include <cstdint>
#include <nanobind/nanobind.h>
#include <string>

namespace tamrik_python {

// The bytes of a file name given as str, bytes or os.PathLike, as open()
// takes them; TypeError for anything else, ValueError for a null character.
std::string file_name(nanobind::handle object);

class Source {
public:
    // Under the interpreter lock. A str or an os.PathLike is a file name, so
    // are the bytes an os.PathLike gives; bytes themselves, bytearray,
    // memoryview, numpy arrays, mmap and every other contiguous buffer are
    // the file's bytes, held for the life of the Source. TypeError for
    // anything else, ValueError for a name with a null character.
    explicit Source(nanobind::handle object);
    ~Source();
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    bool is_path() const { return is_path_; }
    const char* path() const { return path_.c_str(); }
    const std::uint8_t* data() const { return static_cast<const std::uint8_t*>(view_.buf); }
    std::size_t size() const { return static_cast<std::size_t>(view_.len); }
    // The object the caller named the file with, for OSError.filename.
    nanobind::handle name() const { return name_; }

private:
    bool is_path_ = false;
    std::string path_;
    nanobind::object name_;
    Py_buffer view_{};
};

}  // namespace tamrik_python
