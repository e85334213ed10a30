#include "convert/point_plot.h"

#include "convert/path_conversion.h"

namespace tamrik {
namespace {

// One 2-byte unit into the record buffer. A read that does not deliver both
// bytes leaves the buffer as it was, the same on every stream library.
void read_unit(std::FILE* points, std::uint8_t (&record)[2]) {
    std::uint8_t unit[2];
    if (std::fread(unit, 2, 1, points) == 1) {
        record[0] = unit[0];
        record[1] = unit[1];
    }
}

}  // namespace

void draw_point(BmpImage& canvas, std::uint8_t x, std::uint8_t y) {
    for (std::int32_t i = -2; i <= 1; ++i) {
        for (std::int32_t j = -2; j <= 1; ++j) {
            Pixel& p = canvas.at(2 * x + i, 2 * y + j);
            p.red = 0;
            p.green = 0;
            p.blue = 0;
        }
    }
}

void plot_points(std::FILE* points, BmpImage& canvas) {
    std::uint8_t record[2] = {0, 0};
    read_unit(points, record);  // the 4-byte header, not interpreted
    read_unit(points, record);
    // End of file shows only after a read has failed, so the last record is
    // drawn twice and a 4-byte file draws its second header unit. A read
    // error (a folder opened as a file) ends the loop as well.
    while (!std::feof(points) && !std::ferror(points)) {
        read_unit(points, record);
        draw_point(canvas, record[0], record[1]);
    }
}

void convert_point_file(const vec2bmp_char* point_path, const vec2bmp_char* bmp_path) noexcept {
    BmpImage canvas;
    if (!canvas.set_size(canvas_width, canvas_height)) return;  // out of memory: write no wrong file
    canvas.set_bit_depth(24);
    std::FILE* points = nullptr;
    {
        const NarrowPath path(point_path);
        if (path.c_str() != nullptr) points = std::fopen(path.c_str(), "rb");
    }
    if (points != nullptr) plot_points(points, canvas);
    canvas.set_bit_depth(1);
    if (points != nullptr) std::fclose(points);

    const NarrowPath path(bmp_path);
    if (path.c_str() != nullptr) canvas.write_file(path.c_str());
}

}  // namespace tamrik
