// interop_tool: the library's side of the interoperability tests. It writes
// BMP files with BmpImage::write_file together with the pixels that any
// reader must decode from them, and reads BMP files with
// BmpImage::read_file, dumping the pixels it gets. Pixel dumps are PAM files
// (P7, RGB_ALPHA, 8 bits a sample, top row first).
//
//   interop_tool write DEPTH WIDTH HEIGHT CONTENT OUT.bmp EXPECTED.pam
//   interop_tool write-alpha DEPTH WIDTH HEIGHT CONTENT OUT.bmp EXPECTED.pam
//                         the same through write_bmp with keep_alpha: a
//                         picture drawn after set_size, which carries no
//                         alpha, is written opaque
//   interop_tool import-alpha DEPTH WIDTH HEIGHT random:SEED OUT.bmp EXPECTED.pam
//                         random RGBA imported with import_pixels (the image
//                         carries its alpha), written with keep_alpha
//   interop_tool read IN.bmp OUT.pam
//   interop_tool readall IN.bmp OUT.pam   read_bmp with the default options;
//                         the dump is export_pixels' rgba8
//   interop_tool rule IN.bmp   what the model of the reader's rules says
//   interop_tool -        one command a line on standard input, its words
//                         separated by tabs
//
// CONTENT is flat:SEED (one colour, alpha 0 as set_size leaves it),
// random:SEED (random colours and alphas, standard colour table) or
// table:SEED (random colours and a random colour table at 1, 4 and 8 bits).
// Every command prints one line: "wrote", "read DEPTH WIDTH HEIGHT" (readall
// adds "alpha" or "opaque": whether the image carries alpha), "refused",
// "reads", "refused: REASON" or "error: ...".

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "reference_read.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"
#include "tamrik/pixel_buffers.h"

using tamrik::BmpImage;
using tamrik::Pixel;

namespace {

bool write_pam_bytes(const std::string& path, std::int32_t width, std::int32_t height,
                     const std::vector<std::uint8_t>& rgba) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    std::fprintf(out, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                 static_cast<int>(width), static_cast<int>(height));
    const bool ok = std::fwrite(rgba.data(), 1, rgba.size(), out) == rgba.size();
    return std::fclose(out) == 0 && ok;
}

bool write_pam(const std::string& path, const BmpImage& image, Pixel (*shown)(const BmpImage&, Pixel)) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(4 * static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()));
    for (std::int32_t j = 0; j < image.height(); ++j) {
        for (std::int32_t i = 0; i < image.width(); ++i) {
            const Pixel p = shown(image, image.get_pixel(i, j));
            rgba.insert(rgba.end(), {p.red, p.green, p.blue, p.alpha});
        }
    }
    return write_pam_bytes(path, image.width(), image.height(), rgba);
}

// The pixel that a file written at the image's depth holds: the nearest
// colour-table entry at 1, 4 and 8 bits; the 5-6-5 word's bits, left in
// place, at 16 bits; blue, green, red at 24 and all four bytes at 32 bits.
Pixel as_written(const BmpImage& image, Pixel p) {
    switch (image.bit_depth()) {
        case 1:
        case 4:
        case 8: return image.get_color(image.closest_color_index(p));
        case 16:
            return Pixel{static_cast<std::uint8_t>(p.blue & 0xF8), static_cast<std::uint8_t>(p.green & 0xFC),
                         static_cast<std::uint8_t>(p.red & 0xF8), 0};
        case 24: return Pixel{p.blue, p.green, p.red, 0};
        default: return p;
    }
}

// What the alpha header's file holds: the alpha where the image carries
// one, else 255.
Pixel as_written_with_alpha(const BmpImage& image, Pixel p) {
    if (!image.has_alpha()) p.alpha = 255;
    return p;
}

Pixel as_read(const BmpImage&, Pixel p) { return p; }

struct Random {
    explicit Random(std::uint32_t seed) : engine(seed) {}
    std::uint8_t byte() { return static_cast<std::uint8_t>(engine() >> 24); }
    Pixel pixel() { return Pixel{byte(), byte(), byte(), byte()}; }
    std::mt19937 engine;
};

bool parse_int(const std::string& text, long long low, long long high, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value >= low && value <= high;
}

enum class WriteMode { plain, drawn_with_alpha_header, imported_with_alpha_header };

std::string write_command(const std::vector<std::string>& args, WriteMode mode) {
    const bool keep_alpha = mode != WriteMode::plain;
    long long depth = 0, width = 0, height = 0, seed = 0;
    if (args.size() != 7) return "error: " + args[0] + " DEPTH WIDTH HEIGHT CONTENT OUT.bmp EXPECTED.pam";
    const std::string& content = args[4];
    const std::size_t colon = content.find(':');
    const std::string kind = content.substr(0, colon);
    if (!parse_int(args[1], 1, 32, depth) || !parse_int(args[2], 1, 100000, width) ||
        !parse_int(args[3], 1, 100000, height) || colon == std::string::npos ||
        !parse_int(content.substr(colon + 1), 0, 0xFFFFFFFF, seed) ||
        (kind != "flat" && kind != "random" && kind != "table")) {
        return "error: bad write arguments";
    }
    BmpImage image;
    if (!image.set_size(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)) ||
        !image.set_bit_depth(static_cast<std::int32_t>(depth))) {
        return "error: bad size or depth";
    }
    Random random(static_cast<std::uint32_t>(seed));
    Pixel flat = random.pixel();
    flat.alpha = 0;
    for (std::int32_t j = 0; j < image.height(); ++j) {
        for (std::int32_t i = 0; i < image.width(); ++i) image.at(i, j) = kind == "flat" ? flat : random.pixel();
    }
    if (mode == WriteMode::imported_with_alpha_header) {
        if (kind != "random") return "error: import-alpha takes random:SEED";
        std::vector<std::uint8_t> rgba(4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (std::uint8_t& byte : rgba) byte = random.byte();
        if (tamrik::import_pixels(image, tamrik::PixelFormat::rgba8, rgba.data(), image.width(), image.height(),
                                  4 * static_cast<std::size_t>(width)) != tamrik::Status::ok)
            return "error: import_pixels failed";
    }
    if (kind == "table") {
        for (std::int32_t n = 0; image.has_color_table() && n < image.color_count(); ++n) {
            Pixel entry = random.pixel();
            entry.alpha = 0;
            image.set_color(n, entry);
        }
    }
    if (keep_alpha) {
        tamrik::WriteOptions options;
        options.keep_alpha = true;
        if (tamrik::write_bmp(image, args[5].c_str(), options) != tamrik::Status::ok) return "error: write_bmp failed";
    } else if (!image.write_file(args[5].c_str())) {
        return "error: write_file failed";
    }
    if (!write_pam(args[6], image, keep_alpha && depth == 32 ? as_written_with_alpha : as_written))
        return "error: cannot write " + args[6];
    return "wrote";
}

std::string read_command(const std::vector<std::string>& args) {
    if (args.size() != 3) return "error: read IN.bmp OUT.pam";
    BmpImage image;
    if (!image.read_file(args[1].c_str())) return "refused";
    if (!write_pam(args[2], image, as_read)) return "error: cannot write " + args[2];
    std::ostringstream line;
    line << "read " << image.bit_depth() << ' ' << image.width() << ' ' << image.height();
    return line.str();
}

// The pixels as export_pixels gives them to other libraries.
bool write_exported_pam(const std::string& path, const BmpImage& image) {
    const std::size_t stride = 4 * static_cast<std::size_t>(image.width());
    std::vector<std::uint8_t> rgba(stride * static_cast<std::size_t>(image.height()));
    return tamrik::export_pixels(image, tamrik::PixelFormat::rgba8, rgba.data(), stride) == tamrik::Status::ok &&
           write_pam_bytes(path, image.width(), image.height(), rgba);
}

std::string read_all_command(const std::vector<std::string>& args) {
    if (args.size() != 3) return "error: readall IN.bmp OUT.pam";
    BmpImage image;
    if (!tamrik::has_image(tamrik::read_bmp(image, args[1].c_str()))) return "refused";
    if (!write_exported_pam(args[2], image)) return "error: cannot write " + args[2];
    std::ostringstream line;
    line << "read " << image.bit_depth() << ' ' << image.width() << ' ' << image.height() << ' '
         << (image.has_alpha() ? "alpha" : "opaque");
    return line.str();
}

std::string rule_command(const std::vector<std::string>& args) {
    if (args.size() != 2) return "error: rule IN.bmp";
    std::ifstream in(args[1], std::ios::binary);
    if (!in) return "error: cannot read " + args[1];
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    tamrik::ReadOptions strict;
    strict.formats = tamrik::Formats::strict;
    const tamrik::Status status =
        tamrik_test::reference_read(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), strict).status;
    return tamrik::has_image(status) ? "reads" : std::string("refused: ") + tamrik::describe(status);
}

std::string run(const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "rule") return rule_command(args);
    if (!args.empty() && args[0] == "write") return write_command(args, WriteMode::plain);
    if (!args.empty() && args[0] == "write-alpha") return write_command(args, WriteMode::drawn_with_alpha_header);
    if (!args.empty() && args[0] == "import-alpha") return write_command(args, WriteMode::imported_with_alpha_header);
    if (!args.empty() && args[0] == "readall") return read_all_command(args);
    if (!args.empty() && args[0] == "read") return read_command(args);
    return "error: unknown command";
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "-") {
        bool ok = true;
        std::string line;
        while (std::getline(std::cin, line)) {
            std::vector<std::string> command;
            std::istringstream words(line);
            for (std::string word; std::getline(words, word, '\t');) command.push_back(word);
            const std::string result = run(command);
            ok = ok && result.compare(0, 6, "error:") != 0;
            std::cout << result << '\n';
        }
        return ok ? 0 : 1;
    }
    const std::string result = run(args);
    std::cout << result << '\n';
    return result.compare(0, 6, "error:") != 0 ? 0 : 1;
}
