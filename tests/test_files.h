#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tamrik_test {

using Bytes = std::vector<std::uint8_t>;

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

// Little-endian fields at a byte offset.
std::uint32_t le32(const Bytes& bytes, std::size_t offset);
std::uint16_t le16(const Bytes& bytes, std::size_t offset);
Bytes hex(const std::string& text);  // "42 4D 1E" -> {0x42, 0x4D, 0x1E}

}  // namespace tamrik_test
