// vec2bmp: converts a point file to a BMP file through the TamrikBMPVector
// module, loaded at run time and called the way a host application does.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tamrik/vec2bmp.h"
#include "tamrik/version.h"
#include "utf16.h"

namespace {

constexpr const char* module_file = "libTamrikBMPVector.so";

const char* usage_text =
    "usage: vec2bmp [--module PATH] POINT_FILE BMP_FILE\n"
    "Draws every (x, y) byte pair of POINT_FILE (after its 4-byte header) as a\n"
    "4 by 4 black square at (2x, 2y) on a white 240 by 255 canvas and saves it\n"
    "as a 1-bit BMP file.\n"
    "  --module PATH  the module to load (default: libTamrikBMPVector.so next to\n"
    "                 this program, or in the installed layout's module folder)\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "A point file that cannot be opened gives a white picture and a warning.\n"
    "Exit status: 0 when BMP_FILE is afterwards a file of 8222 bytes, 1 when the\n"
    "module cannot be used or no picture was written, 2 on a usage error.\n";

// Every picture of the module is a 1-bit 240 by 255 BMP file of this size.
constexpr off_t picture_bytes = 8222;

int usage_error(const char* message) {
    std::fprintf(stderr, "vec2bmp: %s\n%s", message, usage_text);
    return 2;
}

int failure(const std::string& message) {
    std::fprintf(stderr, "vec2bmp: %s\n", message.c_str());
    return 1;
}

// The module next to this program (the build tree), else where the installed
// layout puts it relative to the program's folder.
std::string default_module_path(const char* argv0) {
    std::string self(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", &self[0], self.size() - 1);
    self = n > 0 ? self.substr(0, static_cast<std::size_t>(n)) : std::string(argv0);
    const std::size_t slash = self.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : self.substr(0, slash);
    std::string beside = folder + "/" + module_file;
#ifdef TAMRIK_INSTALLED_MODULE_DIR
    struct stat info;
    if (stat(beside.c_str(), &info) != 0) return folder + "/" TAMRIK_INSTALLED_MODULE_DIR "/" + module_file;
#endif
    return beside;
}

// The module draws a white canvas for a point file it cannot open; say so.
// The open does not wait for a writer, so a FIFO is no reason to warn.
void warn_if_unreadable(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        std::fprintf(stderr, "vec2bmp: warning: cannot open %s (%s): the picture is white\n", path,
                     std::strerror(errno));
        return;
    }
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        std::fprintf(stderr, "vec2bmp: warning: %s is a folder: the picture is white\n", path);
    }
    close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    std::string module_path;
    const char* paths[2] = {nullptr, nullptr};
    int positional = 0;
    bool options_done = false;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        if (!options_done && arg.size() > 1 && arg[0] == '-') {
            if (arg == "--") {
                options_done = true;
            } else if (arg == "--help" || arg == "-h") {
                std::fputs(usage_text, stdout);
                return 0;
            } else if (arg == "--version") {
                std::puts("vec2bmp " TAMRIK_BMP_VERSION_STRING);
                return 0;
            } else if (arg == "--module") {
                if (++k == argc) return usage_error("--module needs a path");
                module_path = argv[k];
            } else {
                return usage_error(("unknown option " + arg).c_str());
            }
        } else if (positional < 2) {
            paths[positional++] = argv[k];
        } else {
            return usage_error("too many arguments");
        }
    }
    if (positional != 2) return usage_error("a point file and a BMP file are needed");

    std::u16string point_path, bmp_path;
    if (!utf8_to_utf16(paths[0], point_path) || !utf8_to_utf16(paths[1], bmp_path)) {
        return usage_error("file names must be UTF-8");
    }

    if (module_path.empty()) module_path = default_module_path(argv[0]);
    void* module = dlopen(module_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) return failure(std::string("cannot load module: ") + dlerror());
    void* symbol = dlsym(module, "VEC2BMP");
    if (symbol == nullptr) {
        dlclose(module);
        return failure("module " + module_path + " has no VEC2BMP");
    }
    vec2bmp_function convert;
    static_assert(sizeof convert == sizeof symbol, "function and data pointers differ in size");
    std::memcpy(&convert, &symbol, sizeof convert);
    warn_if_unreadable(paths[0]);
    convert(point_path.c_str(), bmp_path.c_str());
    dlclose(module);

    // The module reports nothing: a folder, a missing folder or a full device
    // as the output shows only here.
    struct stat info;
    if (stat(paths[1], &info) != 0) return failure(std::string("no picture was written at ") + paths[1]);
    if (!S_ISREG(info.st_mode) || info.st_size != picture_bytes) {
        return failure(std::string("no picture was written at ") + paths[1] + " (not a file of 8222 bytes)");
    }
    return 0;
}
