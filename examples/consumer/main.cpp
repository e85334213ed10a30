// consumer POINT_FILE OUT_DIR
// Draws a small picture with the image library and saves it as
// OUT_DIR/drawn.bmp, then converts POINT_FILE to OUT_DIR/points.bmp through
// the TamrikBMPVector module at TAMRIK_MODULE_PATH.

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <tamrik/bmp.h>
#include <tamrik/vec2bmp.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: consumer POINT_FILE OUT_DIR\n", stderr);
        return 2;
    }
    const std::string out_dir = argv[2];

    tamrik::BmpImage image;
    if (!image.set_size(16, 8)) return 1;
    for (int i = 0; i < 16; ++i) image.at(i, i / 2) = tamrik::Pixel{0, 0, 255, 0};  // a red diagonal
    image.set_bit_depth(4);
    if (!image.write_file((out_dir + "/drawn.bmp").c_str())) {
        std::fputs("consumer: cannot write drawn.bmp\n", stderr);
        return 1;
    }

    void* module = dlopen(TAMRIK_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        std::fprintf(stderr, "consumer: %s\n", dlerror());
        return 1;
    }
    void* symbol = dlsym(module, "VEC2BMP");
    vec2bmp_function convert = nullptr;
    if (symbol != nullptr) std::memcpy(&convert, &symbol, sizeof convert);
    // The paths are ASCII here, so each byte is its UTF-16 unit.
    const std::string in = argv[1], out = out_dir + "/points.bmp";
    const std::u16string in16(in.begin(), in.end()), out16(out.begin(), out.end());
    const int result = convert != nullptr ? convert(in16.c_str(), out16.c_str()) : 0;
    dlclose(module);
    if (result != 999) {
        std::fputs("consumer: VEC2BMP is missing or did not return 999\n", stderr);
        return 1;
    }
    return 0;
}
