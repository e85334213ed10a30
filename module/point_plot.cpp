#include "module/point_plot.h"

#include "module/path_conversion.h"

namespace tamrik::detail {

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
    // The stream is read a block at a time, with the effect of reading one
    // 2-byte unit at a time until a read fails: after the 4 header bytes every
    // whole record is drawn, and then the unit still in the buffer once more,
    // which shows only when there was no record: a 4- or 5-byte file draws
    // its second header unit. A file shorter than 4 bytes draws nothing; a
    // final lone byte is no record. A read error ends the file.
    std::uint8_t header[4];
    if (std::fread(header, 1, sizeof header, points) < sizeof header) return;
    bool drew = false;
    std::uint8_t block[4096];
    std::size_t kept = 0;  // a record's first byte from the end of the previous block
    for (;;) {
        const std::size_t got = std::fread(block + kept, 1, sizeof block - kept, points);
        if (got == 0) break;
        const std::size_t bytes = kept + got;
        for (std::size_t k = 0; k + 1 < bytes; k += 2) draw_point(canvas, block[k], block[k + 1]);
        drew = drew || bytes >= 2;
        kept = bytes % 2;
        if (kept) block[0] = block[bytes - 1];
    }
    if (!drew) draw_point(canvas, header[2], header[3]);
}

void convert_point_file(const vec2bmp_char* point_path, const vec2bmp_char* bmp_path) noexcept {
    BmpImage canvas;
    if (!canvas.set_size(canvas_width, canvas_height)) return;  // out of memory: write no wrong file
    canvas.set_bit_depth(24);
    std::FILE* points = open_path(point_path, NarrowPath(point_path), "rb");
    if (points != nullptr) plot_points(points, canvas);
    canvas.set_bit_depth(1);
    if (points != nullptr) std::fclose(points);

    const NarrowPath path(bmp_path);
    if (path.c_str() != nullptr) {
        canvas.write_file(path.c_str());
    } else if (std::FILE* out = open_path(bmp_path, path, "wb")) {
        canvas.write_stream(out);
        std::fclose(out);
    }
}

}  // namespace tamrik::detail
