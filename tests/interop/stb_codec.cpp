// stb_codec: stb_image_write and stb_image as an independent BMP writer and
// reader for the interoperability tests.
//
//   stb_codec IN OUT [IN OUT ...]
//   stb_codec --write CHANNELS WIDTH HEIGHT SEED OUT.bmp
//
// Decodes each IN with stbi_load, channels as the file has them (1 or 2
// become RGB: stb keeps grey only for grey files), and writes what it got to
// OUT as a PAM file (RGB or RGB_ALPHA, 8 bits a sample, top row first);
// prints one line per pair: "decoded CHANNELS WIDTH HEIGHT" or "refused".
// --write saves random pixels of 1, 3 or 4 channels with stbi_write_bmp
// (24 bits, or 32 bits with a 108-byte header and an alpha mask) and prints
// "wrote".

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

bool write_pam(const std::string& path, const unsigned char* pixels, int width, int height, int channels) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    std::fprintf(out, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n", width, height, channels,
                 channels == 4 ? "RGB_ALPHA" : "RGB");
    const std::size_t bytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels);
    const bool ok = std::fwrite(pixels, 1, bytes, out) == bytes;
    return std::fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 7 && std::string(argv[1]) == "--write") {
        const int channels = std::stoi(argv[2]);
        const int width = std::stoi(argv[3]);
        const int height = std::stoi(argv[4]);
        std::mt19937 rng(static_cast<std::uint32_t>(std::stoul(argv[5])));
        std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                          static_cast<std::size_t>(channels));
        for (unsigned char& v : pixels) v = static_cast<unsigned char>(rng());
        const bool wrote = stbi_write_bmp(argv[6], width, height, channels, pixels.data()) != 0;
        std::cout << (wrote ? "wrote" : "error: stbi_write_bmp failed") << '\n';
        return wrote ? 0 : 1;
    }
    if (argc < 3 || argc % 2 != 1) {
        std::cerr << "usage: stb_codec IN OUT [IN OUT ...]\n";
        return 2;
    }
    bool ok = true;
    for (int k = 1; k + 1 < argc; k += 2) {
        int width = 0, height = 0, channels = 0;
        if (stbi_info(argv[k], &width, &height, &channels) == 0) {
            std::cout << "refused\n";
            continue;
        }
        const int wanted = channels == 4 || channels == 2 ? 4 : 3;
        unsigned char* pixels = stbi_load(argv[k], &width, &height, &channels, wanted);
        if (pixels == nullptr) {
            std::cout << "refused\n";
        } else if (!write_pam(argv[k + 1], pixels, width, height, wanted)) {
            std::cout << "error: cannot dump " << argv[k] << '\n';
            ok = false;
        } else {
            std::cout << "decoded " << wanted << ' ' << width << ' ' << height << '\n';
        }
        stbi_image_free(pixels);
    }
    return ok ? 0 : 1;
}
