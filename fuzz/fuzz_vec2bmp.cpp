// VEC2BMP on a fuzzed point file. The written file must be the 8222-byte
// canvas with its fixed headers, zero pad bytes, and exactly the black
// pixels that the records give by the documented drawing rules.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tamrik/vec2bmp.h"

using namespace tamrik_fuzz;

namespace {

constexpr int canvas_width = 240;
constexpr int canvas_height = 255;

const std::uint8_t canvas_headers[62] = {0x42, 0x4D, 0x1E, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x3E, 0x00, 0x00,
                                         0x00, 0x28, 0x00, 0x00, 0x00, 0xF0, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00,
                                         0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x1F, 0x00, 0x00, 0xC4,
                                         0x0E, 0x00, 0x00, 0xC4, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0x00};

struct Canvas {
    bool black[canvas_width][canvas_height] = {};

    void square(int x, int y) {
        for (int i = 2 * x - 2; i <= 2 * x + 1; ++i) {
            for (int j = 2 * y - 2; j <= 2 * y + 1; ++j) {
                black[i < 0               ? 0
                      : i >= canvas_width ? canvas_width - 1
                                          : i][j < 0                ? 0
                                               : j >= canvas_height ? canvas_height - 1
                                                                    : j] = true;
            }
        }
    }
};

// The drawing of a point file of `size` bytes: every whole record after the
// 4 header bytes, then, once the read at the end has failed, the record
// buffer once more; that holds the last whole record, or the second header
// unit when there is none. Files shorter than 4 bytes draw nothing.
void draw(Canvas& canvas, const std::uint8_t* data, std::size_t size) {
    if (size < 4) return;
    std::size_t last = 2;
    for (std::size_t at = 4; at + 2 <= size; at += 2) {
        canvas.square(data[at], data[at + 1]);
        last = at;
    }
    canvas.square(data[last], data[last + 1]);
}

std::basic_string<vec2bmp_char> wide(const std::string& narrow) {
    return std::basic_string<vec2bmp_char>(narrow.begin(), narrow.end());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string points = scratch_path("points.pts");
    const std::string output = scratch_path("canvas.bmp");
    write_file(points, data, size);
    FUZZ_CHECK(VEC2BMP(wide(points).c_str(), wide(output).c_str()) == 999);

    const std::vector<std::uint8_t> file = read_file(output);
    FUZZ_CHECK(file.size() == 8222);
    FUZZ_CHECK(std::memcmp(file.data(), canvas_headers, sizeof canvas_headers) == 0);
    Canvas expected;
    draw(expected, data, size);
    for (int y = 0; y < canvas_height; ++y) {
        const std::uint8_t* row = file.data() + 62 + 32 * static_cast<std::size_t>(canvas_height - 1 - y);
        FUZZ_CHECK(row[30] == 0 && row[31] == 0);
        for (int x = 0; x < canvas_width; ++x) {
            const bool black = (row[x / 8] & (0x80 >> (x % 8))) == 0;
            FUZZ_CHECK(black == expected.black[x][y]);
        }
    }
    return 0;
}
