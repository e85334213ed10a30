// For the corpus manifest's script: decodes files with the full decoder
// (the default options) and the strict reader and prints one manifest line per file
//   NAME FULL_STATUS WIDTH HEIGHT RGBA_HASH STRICT_STATUS DETAIL
// or, with --rgba FILE OUT, writes the full decoder's RGBA bytes to OUT.
// With --export FORMAT READER OUT_DIR FILE... (FORMAT rgb8, rgba8, bgr8,
// bgra8, gray8 or auto: rgba8 where the image has alpha, else rgb8; READER
// all, truncated: all with allow_truncated, or strict), the Python
// package's tests get what read_bmp and export_pixels make of each file: a
// line
//   STATUS WIDTH HEIGHT HAS_ALPHA FORMAT DETAIL
// and, for an image, its exported rows in OUT_DIR/N.raw, N counting the
// files from 0.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "decode_digest.h"
#include "strict_options.h"
#include "tamrik/bmp_io.h"
#include "tamrik/pixel_buffers.h"

namespace {

tamrik::Status decode_full(const char* path, tamrik::BmpImage& image, tamrik::ReadInfo& info) {
    return tamrik::read_bmp(image, path, {}, &info);
}

constexpr struct {
    const char* name;
    tamrik::PixelFormat format;
} pixel_formats[] = {{"rgb8", tamrik::PixelFormat::rgb8},
                     {"rgba8", tamrik::PixelFormat::rgba8},
                     {"bgr8", tamrik::PixelFormat::bgr8},
                     {"bgra8", tamrik::PixelFormat::bgra8},
                     {"gray8", tamrik::PixelFormat::gray8}};

// False for a name that is neither a format nor "auto".
bool format_named(const std::string& name, bool& automatic, tamrik::PixelFormat& format) {
    automatic = name == "auto";
    for (const auto& f : pixel_formats) {
        if (name == f.name) {
            format = f.format;
            return true;
        }
    }
    return automatic;
}

const char* format_name(tamrik::PixelFormat format) {
    for (const auto& f : pixel_formats) {
        if (f.format == format) return f.name;
    }
    return "?";
}

int export_files(int argc, char** argv) {
    bool automatic = false;
    tamrik::PixelFormat format = tamrik::PixelFormat::rgb8;
    const std::string reader = argv[3];
    if (!format_named(argv[2], automatic, format) || (reader != "all" && reader != "truncated" && reader != "strict")) {
        return 2;
    }
    tamrik::ReadOptions options = reader == "strict" ? tamrik_test::strict_options() : tamrik::ReadOptions{};
    options.allow_truncated = reader == "truncated";
    for (int k = 5; k < argc; ++k) {
        tamrik::BmpImage image;
        tamrik::ReadInfo info;
        const tamrik::Status status = tamrik::read_bmp(image, argv[k], options, &info);
        if (automatic) format = image.has_alpha() ? tamrik::PixelFormat::rgba8 : tamrik::PixelFormat::rgb8;
        std::printf("%s %d %d %d %s %s\n", tamrik_test::status_word(status), image.width(), image.height(),
                    image.has_alpha() ? 1 : 0, format_name(format), info.detail);
        if (!tamrik::has_image(status)) continue;
        const std::size_t stride = static_cast<std::size_t>(image.width()) * tamrik::bytes_per_pixel(format);
        std::vector<std::uint8_t> rows(stride * static_cast<std::size_t>(image.height()));
        tamrik::export_pixels(image, format, rows.data(), stride);
        const std::string out_path = std::string(argv[4]) + "/" + std::to_string(k - 5) + ".raw";
        std::FILE* out = std::fopen(out_path.c_str(), "wb");
        if (out == nullptr) return 1;
        const bool ok = std::fwrite(rows.data(), 1, rows.size(), out) == rows.size();
        if (std::fclose(out) != 0 || !ok) return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "--export") == 0) return export_files(argc, argv);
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
        std::fprintf(
            stderr,
            "usage: bmpsuite_dump CORPUS_DIR NAME...\n       bmpsuite_dump --rgba FILE OUT\n"
            "       bmpsuite_dump --export rgb8|rgba8|bgr8|bgra8|gray8|auto all|truncated|strict OUT_DIR FILE...\n");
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
