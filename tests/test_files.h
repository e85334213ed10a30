#pragma once

// Scratch folders, whole files read and written, a full device made in a
// scratch folder, and bytes from hex text.

#include <string>

#include "test_bytes.h"

namespace tamrik_test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

Bytes read_bytes(const std::string& path);
void write_bytes(const std::string& path, const Bytes& bytes);
bool file_exists(const std::string& path);
// A device like /dev/full (every write fails with ENOSPC) made in the folder,
// not the system's own; "" where none can be made (not Linux, no right to
// make device nodes, a folder on a file system that refuses them).
std::string full_device(const TempDir& dir);

Bytes hex(const std::string& text);  // "42 4D 1E" -> {0x42, 0x4D, 0x1E}

}  // namespace tamrik_test
