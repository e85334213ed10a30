// Writes encode/indexing/standard_color_grids.cpp: the colour grids of the standard
// 4- and 8-bit tables.

#include <cstdio>

#include "color_grid_builder.h"
#include "image/standard_palettes.h"

namespace {

bool print_grid(const char* name, int depth, int count) {
    tamrik_tools::BuiltGrid grid;
    if (!tamrik_tools::build_color_grid(tamrik::detail::standard_palette(depth), count, grid)) return false;
    std::printf("constexpr std::uint16_t %s[color_grid_cells + 1] = {", name);
    for (std::size_t k = 0; k < grid.cells.size(); ++k) {
        std::printf("%s%d,", k % 24 == 0 ? "\n    " : "", grid.cells[k]);
    }
    std::printf("\n    0,\n};\n\n");
    std::printf("constexpr std::uint8_t %s_lists[][4] = {", name);
    for (std::size_t k = 0; k < grid.lists.size(); ++k) {
        const auto& list = grid.lists[k];
        std::printf("%s{%d,%d,%d,%d},", k % 6 == 0 ? "\n    " : "", list[0], list[1], list[2], list[3]);
    }
    std::printf("\n};\n");
    std::printf("constexpr std::size_t %s_pairs = %zu;\n\n", name, grid.pairs);
    return true;
}

}  // namespace

int main() {
    std::printf(
        "// Made by tools/color_grids (make_color_grids); do not edit.\n// clang-format off\n\n"
        "#include \"encode/indexing/standard_color_grids.h\"\n\nnamespace tamrik::detail {\nnamespace {\n\n");
    if (!print_grid("grid_4", 4, 16) || !print_grid("grid_8", 8, 256)) return 1;
    std::printf(
        "}  // namespace\n\n"
        "ColorGrid standard_color_grid(std::int32_t bit_depth) {\n"
        "    switch (bit_depth) {\n"
        "        case 4: return {grid_4, grid_4_lists, sizeof grid_4_lists / sizeof grid_4_lists[0], grid_4_pairs};\n"
        "        case 8: return {grid_8, grid_8_lists, sizeof grid_8_lists / sizeof grid_8_lists[0], grid_8_pairs};\n"
        "        default: return {nullptr, nullptr, 0, 0};\n"
        "    }\n"
        "}\n\n"
        "}  // namespace tamrik::detail\n");
    return 0;
}
