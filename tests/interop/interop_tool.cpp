// interop_tool: the library's side of the interoperability tests. It writes
// BMP files with BmpImage::write_file together with the pixels that any
// reader must decode from them, and reads BMP files with
// BmpImage::read_file, dumping the pixels it gets. Pixel dumps are PAM files
// (P7, RGB_ALPHA, 8 bits a sample, top row first).
//
//   interop_tool write DEPTH WIDTH HEIGHT CONTENT OUT.bmp EXPECTED.pam
//   interop_tool write-alpha DEPTH WIDTH HEIGHT CONTENT OUT.bmp EXPECTED.pam
//                         the same through write_bmp with keep_alpha
//   interop_tool read IN.bmp OUT.pam
//   interop_tool readall IN.bmp OUT.pam   (read_bmp with the default options)
//   interop_tool rule IN.bmp   what the model of the reader's rules says
//   interop_tool -        one command a line on standard input, its words
//                         separated by tabs
//
// CONTENT is flat:SEED (one colour, alpha 0 as set_size leaves it),
// random:SEED (random colours and alphas, standard colour table) or
// table:SEED (random colours and a random colour table at 1, 4 and 8 bits).
// Every command prints one line: "wrote", "read DEPTH WIDTH HEIGHT",
// "refused", "reads", "refused: REASON" or "error: ...".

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

#include "reference_reader.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"

using tamrik::BmpImage;
using tamrik::Pixel;

namespace {

bool write_pam(const std::string& path, const BmpImage& image, Pixel (*shown)(const BmpImage&, Pixel)) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    std::fprintf(out, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
                 static_cast<int>(image.width()), static_cast<int>(image.height()));
    std::vector<std::uint8_t> row(4 * static_cast<std::size_t>(image.width()));
    bool ok = true;
    for (std::int32_t j = 0; j < image.height(); ++j) {
        for (std::int32_t i = 0; i < image.width(); ++i) {
            const Pixel p = shown(image, image.get_pixel(i, j));
            std::uint8_t* rgba = &row[4 * static_cast<std::size_t>(i)];
            rgba[0] = p.red;
            rgba[1] = p.green;
            rgba[2] = p.blue;
            rgba[3] = p.alpha;
        }
        ok = ok && std::fwrite(row.data(), 1, row.size(), out) == row.size();
    }
    return std::fclose(out) == 0 && ok;
}

// The pixel that a file written at the image's depth holds: the nearest
// colour-table entry at 1, 4 and 8 bits; the 5-6-5 word's bits, left in
// place, at 16 bits; blue, green, red at 24 and all four bytes at 32 bits.
Pixel as_written(const BmpImage& image, Pixel p) {
    switch (image.bit_depth()) {
        case 1: case 4: case 8: return image.get_color(image.closest_color_index(p));
        case 16:
            return Pixel{static_cast<std::uint8_t>(p.blue & 0xF8), static_cast<std::uint8_t>(p.green & 0xFC),
                         static_cast<std::uint8_t>(p.red & 0xF8), 0};
        case 24: return Pixel{p.blue, p.green, p.red, 0};
        default: return p;
    }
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

std::string write_command(const std::vector<std::string>& args, bool keep_alpha) {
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
    if (!write_pam(args[6], image, as_written)) return "error: cannot write " + args[6];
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

std::string read_all_command(const std::vector<std::string>& args) {
    if (args.size() != 3) return "error: readall IN.bmp OUT.pam";
    BmpImage image;
    if (!tamrik::has_image(tamrik::read_bmp(image, args[1].c_str()))) return "refused";
    if (!write_pam(args[2], image, as_read)) return "error: cannot write " + args[2];
    std::ostringstream line;
    line << "read " << image.bit_depth() << ' ' << image.width() << ' ' << image.height();
    return line.str();
}

std::string rule_command(const std::vector<std::string>& args) {
    if (args.size() != 2) return "error: rule IN.bmp";
    std::ifstream in(args[1], std::ios::binary);
    if (!in) return "error: cannot read " + args[1];
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const tamrik::Status status = tamrik_test::reference_read(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                              bytes.size(), tamrik::read_pixel_limit())
                                      .status;
    return tamrik::has_image(status) ? "reads" : std::string("refused: ") + tamrik::describe(status);
}

std::string run(const std::vector<std::string>& args) {
    if (!args.empty() && args[0] == "rule") return rule_command(args);
    if (!args.empty() && args[0] == "write") return write_command(args, false);
    if (!args.empty() && args[0] == "write-alpha") return write_command(args, true);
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
