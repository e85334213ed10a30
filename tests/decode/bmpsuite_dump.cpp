// For the corpus manifest's script: decodes files with the full decoder
// (the default options) and the strict reader and prints one manifest line per file
//   NAME FULL_STATUS WIDTH HEIGHT RGBA_HASH STRICT_STATUS DETAIL
// or, with --rgba FILE OUT, writes the full decoder's RGBA bytes to OUT.

#include <cstdio>
#include <cstring>
#include <string>

#include "decode_digest.h"
#include "strict_options.h"
#include "tamrik/bmp_io.h"

namespace {

tamrik::Status decode_full(const char* path, tamrik::BmpImage& image, tamrik::ReadInfo& info) {
    return tamrik::read_bmp(image, path, {}, &info);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--rgba") == 0) {
        tamrik::BmpImage image;
        tamrik::ReadInfo info;
        decode_full(argv[2], image, info);
        const std::vector<std::uint8_t> bytes = tamrik_test::rgba_bytes(image);
        std::FILE* out = std::fopen(argv[3], "wb");
        if (out == nullptr) return 1;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
        return std::fclose(out) == 0 && ok ? 0 : 1;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: bmpsuite_dump CORPUS_DIR NAME...\n       bmpsuite_dump --rgba FILE OUT\n");
        return 2;
    }
    for (int k = 2; k < argc; ++k) {
        const std::string path = std::string(argv[1]) + "/" + argv[k];
        tamrik::BmpImage image;
        tamrik::ReadInfo info;
        const tamrik::Status full = decode_full(path.c_str(), image, info);
        tamrik::BmpImage strict_image;
        const tamrik::Status strict = tamrik::read_bmp(strict_image, path.c_str(), tamrik_test::strict_options());
        std::printf("%s %s %d %d %s %s %s\n", argv[k], tamrik_test::status_word(full), image.width(), image.height(),
                    tamrik_test::fnv1a_hex(tamrik_test::rgba_bytes(image)).c_str(), tamrik_test::status_word(strict),
                    *info.detail != '\0' ? info.detail : "-");
    }
    return 0;
}
