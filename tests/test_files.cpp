// Scratch folders, whole files read and written, a full device and hex bytes.

#include "test_files.h"

#include <sys/stat.h>
#ifdef __linux__
#include <sys/sysmacros.h>
#endif
#ifdef _WIN32
#include <process.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace tamrik_test {

// Gives the tests real files to work on: a TempDir makes a folder under a fresh name, file()
// builds paths in it, and the other functions read, write or probe such paths. The destructor
// removes the folder, so those paths are of use only while the TempDir lives. The constructor and
// write_bytes throw on failure.
TempDir::TempDir() {
#ifdef _WIN32
    // No mkdtemp: take the first fresh name under the temporary folder
    // (create_directory reports false for a folder that exists already).
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // Runs on from one object to the next, so a later TempDir starts past the names already tried.
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate =
            base / ("tamrik-test-" + std::to_string(_getpid()) + "-" + std::to_string(serial++));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate.string();
            return;
        }
        if (error) break;
    }
    throw std::runtime_error("cannot create a temporary folder");
#else
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tamrik-test-XXXXXX";
    if (mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
#endif
}

TempDir::~TempDir() {
    // The overload with an error code is used because a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives empty Bytes, just as an empty file does.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_bytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string full_device(const TempDir& dir) {
#ifdef __linux__
    const std::string path = dir.file("full");
    if (mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) return "";
    // A node can be made and still refuse to open, as on a mount without devices, so it is tried
    // once before its path is handed out.
    if (std::FILE* device = std::fopen(path.c_str(), "wb")) {
        std::fclose(device);
        return path;
    }
    std::remove(path.c_str());
#else
    (void)dir;
#endif
    return "";
}

Bytes hex(const std::string& text) {
    Bytes out;
    std::istringstream in(text);
    unsigned value;
    while (in >> std::hex >> value) out.push_back(static_cast<std::uint8_t>(value));
    return out;
}

}  // namespace tamrik_test
