// Writes the generated seed inputs of the fuzz harnesses into OUT/<harness>/:
// small files that the writer makes at every depth (read, inspect), a few
// hand-made headers the writer never makes, short point files (vec2bmp),
// and well-formed inputs of the rescale and copies harnesses.
// usage: fuzz_seeds OUT

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_fixture.h"
#include "tamrik/bmp_image.h"

using tamrik::BmpImage;
using tamrik::Pixel;
using tamrik_test::Bytes;
using tamrik_test::put32;

namespace {

std::string out_dir;

void save(const std::string& harness, const std::string& name, const Bytes& bytes) {
    const std::filesystem::path folder = std::filesystem::path(out_dir) / harness;
    std::filesystem::create_directories(folder);
    const std::string path = (folder / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) ||
        std::fclose(f) != 0) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

Bytes load(const std::string& path) {
    Bytes bytes;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
    return bytes;
}

// 54 header bytes from the fields that vary, then the payload.
Bytes bmp(std::uint32_t off_bits, std::uint32_t info_size, std::int32_t width, std::int32_t height, std::uint16_t bits,
          std::uint32_t compression, const Bytes& payload) {
    tamrik_test::BmpFixture f;
    f.file_size = static_cast<std::uint32_t>(54 + payload.size());
    f.off_bits = off_bits;
    f.info_size = info_size;
    f.width = width;
    f.height = height;
    f.bit_count = bits;
    f.compression = compression;
    f.x_pels = f.y_pels = 2835;
    f.payload = payload;
    return f.bytes();
}

void writer_seeds() {
    const std::string path = (std::filesystem::path(out_dir) / "written.tmp").string();
    for (int depth : {1, 4, 8, 16, 24, 32}) {
        for (auto [w, h] : {std::pair{1, 1}, {7, 3}, {9, 2}}) {
            BmpImage image;
            image.set_size(w, h);
            image.set_bit_depth(depth);
            for (int i = 0; i < w; ++i)
                for (int j = 0; j < h; ++j)
                    image.at(i, j) = Pixel{static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(j * 91),
                                           static_cast<std::uint8_t>(i * j * 19), static_cast<std::uint8_t>(i + j)};
            if (!image.write_file(path.c_str())) std::exit(1);
            const Bytes bytes = load(path);
            const std::string name =
                "written-" + std::to_string(depth) + "-" + std::to_string(w) + "x" + std::to_string(h);
            save("read", name, bytes);
            save("inspect", name, bytes);
        }
    }
    std::filesystem::remove(path);
}

void header_seeds() {
    // 16 bits without masks; a short colour table; a long info header; a
    // gap before the rows; bit fields with unusual masks.
    save("read", "rgb555", bmp(54, 40, 3, 2, 16, 0, Bytes(16, 0x5A)));
    save("read", "short-table", bmp(62, 40, 4, 2, 8, 0, Bytes(16, 0x01)));
    save("read", "v5-header", bmp(54 + 84 + 64, 124, 3, 1, 4, 0, Bytes(84 + 64 + 4, 0x33)));
    save("read", "gap", bmp(70, 40, 1, 1, 24, 0, Bytes(20, 0x77)));
    Bytes masks;
    for (std::uint32_t m : {0x0F00u, 0x00F0u, 0x5555u}) put32(masks, m);
    masks.insert(masks.end(), 8, 0xC3);
    save("read", "odd-masks", bmp(66, 40, 2, 2, 16, 3, masks));
    save("inspect", "header-only", bmp(54, 40, 65535, 65535, 32, 0, {}));
}

void point_seeds() {
    save("vec2bmp", "empty", {});
    save("vec2bmp", "header-unit", {1, 2, 10, 20});
    save("vec2bmp", "one-record", {1, 2, 3, 4, 10, 20});
    save("vec2bmp", "odd-tail", {1, 2, 3, 4, 10, 20, 50});
    save("vec2bmp", "edges", {0, 0, 0, 0, 0, 0, 255, 255, 120, 127, 200, 5, 1, 126});
}

// The rescale harness reads: the pixel cap selector, width - 1, height - 1,
// depth index, four colours, one byte per pixel, a colour-table flag, a
// resolution flag, the mode, the size kind and value, the warnings flag.
void rescale_seeds() {
    struct Seed {
        const char* name;
        std::uint8_t w, h, depth;
        char mode;
        std::uint8_t kind;
        std::uint32_t size;
    };
    const Seed seeds[] = {
        {"percent", 6, 4, 4, 'P', 0, 58}, {"width", 2, 2, 4, 'w', 0, 19},   {"height", 6, 6, 1, 'H', 0, 68},
        {"fit", 9, 4, 5, 'F', 0, 28},     {"unknown", 3, 3, 2, 'x', 0, 10}, {"huge", 0, 31, 3, 'W', 2, 0x7FFFFFFF},
    };
    for (const Seed& s : seeds) {
        Bytes b = {0, s.w, s.h, s.depth};
        for (int k = 0; k < 16; ++k) b.push_back(static_cast<std::uint8_t>(k * 53));
        for (int k = 0; k < (s.w + 1) * (s.h + 1); ++k)
            b.push_back(static_cast<std::uint8_t>(k % 5 == 0 ? k % 4 : k * 11));
        b.push_back(0);
        b.push_back(0);
        b.push_back(static_cast<std::uint8_t>(s.mode));
        b.push_back(s.kind);
        put32(b, s.size);
        b.push_back(1);
        save("rescale", s.name, b);
    }
}

// The copies harness reads two images (size, depth, colours, pixels, flag),
// the within-one flag, then steps of: operation, colour, flag, bounds.
void copies_seeds() {
    for (std::uint8_t op = 0; op < 4; ++op) {
        Bytes b;
        for (int image = 0; image < 2; ++image) {
            b.insert(b.end(), {static_cast<std::uint8_t>(5 + image), 3, 4});
            for (int k = 0; k < 16; ++k) b.push_back(static_cast<std::uint8_t>(k * 29 + image));
            for (int k = 0; k < (6 + image) * 4; ++k) b.push_back(static_cast<std::uint8_t>(k % 3 == 0 ? 1 : k * 7));
            b.push_back(0);
        }
        b.push_back(op == 3);  // the region copies within one image
        b.push_back(1);        // one step
        b.push_back(op);
        b.insert(b.end(), {0, 0, 0, 0, 1});
        b.insert(b.end(), {16 + 1, 16 + 1});  // a colour that occurs: at (1, 1)
        b.insert(b.end(), {16 + 1, 16 + 4, 16 + 0, 16 + 2, 16 + 2, 16 + 1});
        save("copies", "op" + std::to_string(op), b);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUT\n");
        return 2;
    }
    out_dir = argv[1];
    std::filesystem::create_directories(out_dir);
    writer_seeds();
    header_seeds();
    point_seeds();
    rescale_seeds();
    copies_seeds();
    return 0;
}
