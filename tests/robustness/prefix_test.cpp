// Every prefix of a BMP file, from 0 bytes to the whole file, read through
// read_file: a prefix without the complete 54 header bytes is refused; any
// longer one reads with the whole file's depth, size and resolution, and
// holds exactly what its bytes supply: the colour-table entries that are
// complete (the others keep the standard colours; entries past the ones
// bfOffBits leaves room for are white), the stored rows that are complete
// (the others white, alpha 0), and at 16 bits every pixel word that is
// complete, each later pixel repeating the last whole word (black before
// the first).
//
// The files: our writer's at every depth, and corpus files with the usual
// 40-byte info header.

#include <gtest/gtest.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "bmpio/bmp_layout.h"
#include "tamrik/bmp_image.h"
#include "test_files.h"

using tamrik::BmpImage;
using tamrik::Pixel;
using namespace tamrik_test;

namespace {

// Where the colour table and the rows of a file with a 40-byte info header lie.
struct Layout {
    std::int32_t depth, width, height;
    std::int64_t table_entries = 0;  // entries the file offers, 0 without a table
    std::int64_t first_row;          // byte offset of the first stored row
    std::uint64_t stride;
};

std::int64_t signed32(std::uint32_t v) { return v <= 0x7FFFFFFFu ? v : static_cast<std::int64_t>(v) - 0x100000000LL; }

Layout layout_of(const Bytes& file) {
    Layout l{};
    const std::int64_t off_bits = signed32(le32(file, 10));
    l.width = static_cast<std::int32_t>(signed32(le32(file, 18)));
    l.height = static_cast<std::int32_t>(signed32(le32(file, 22)));
    l.depth = le16(file, 28);
    l.stride = tamrik::row_stride(l.width, l.depth);
    const auto past = [](std::int64_t start, std::int64_t wanted) { return wanted > start ? wanted : start; };
    if (l.depth <= 8) {
        const std::int64_t full = std::int64_t{1} << l.depth;
        l.table_entries = std::min(std::max<std::int64_t>((off_bits - 54) / 4, 0), full);
        l.first_row = 54 + 4 * l.table_entries + std::max<std::int64_t>(off_bits - 54 - 4 * full, 0);
    } else if (l.depth == 16 && le32(file, 30) == 3) {
        l.first_row = past(66, off_bits);
    } else {
        l.first_row = past(54, off_bits);
    }
    return l;
}

class Prefixes : public ::testing::Test {
protected:
    // Reads every prefix of `file` and compares it with the whole file's
    // image. One file is cut shorter step by step, so each read goes
    // through the path-based entry on a real file.
    void check_every_prefix(const Bytes& file) {
        const std::string path = dir.file("cut.bmp");
        write_bytes(path, file);
        BmpImage whole;
        ASSERT_TRUE(whole.read_file(path.c_str()));
        const Layout l = layout_of(file);
        ASSERT_EQ(whole.width(), l.width);
        ASSERT_EQ(whole.bit_depth(), l.depth);
        BmpImage standard;
        standard.set_bit_depth(l.depth);

        for (std::size_t length = file.size() + 1; length-- > 0;) {
            ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(length)), 0);
            BmpImage image;
            image.set_pels_per_meter(17, 19);
            const bool ok = image.read_file(path.c_str());
            SCOPED_TRACE(testing::Message() << "prefix of " << length << " bytes");
            if (length < 54) {
                ASSERT_FALSE(ok);
                ASSERT_EQ(image.width(), 1);
                ASSERT_EQ(image.height(), 1);
                ASSERT_EQ(image.bit_depth(), 1);
                ASSERT_EQ(image.get_pixel(0, 0), tamrik::white_pixel);
                ASSERT_EQ(image.x_pels_per_meter(), 17);  // the header was not read
                ASSERT_EQ(image.y_pels_per_meter(), 19);
                continue;
            }
            ASSERT_TRUE(ok);
            ASSERT_EQ(image.bit_depth(), l.depth);
            ASSERT_EQ(image.width(), l.width);
            ASSERT_EQ(image.height(), l.height);
            ASSERT_EQ(image.x_pels_per_meter(), whole.x_pels_per_meter());
            ASSERT_EQ(image.y_pels_per_meter(), whole.y_pels_per_meter());
            for (std::int64_t n = 0; image.has_color_table() && n < image.color_count(); ++n) {
                const bool complete = 54 + 4 * n + 4 <= static_cast<std::int64_t>(length);
                const auto k = static_cast<std::int32_t>(n);
                const Pixel expected =
                    n >= l.table_entries ? tamrik::white_pixel : complete ? whole.get_color(k) : standard.get_color(k);
                ASSERT_EQ(image.get_color(k), expected) << "entry " << n;
            }
            ASSERT_EQ(l.depth == 16 ? wrong_words(image, whole, l, length) : wrong_rows(image, whole, l, length), "");
        }
    }

    // The first pixel that differs from what the prefix supplies, or "".
    // (Plain comparisons: a gtest assertion per pixel would take most of
    // the suite's time.)
    static std::string wrong_rows(const BmpImage& image, const BmpImage& whole, const Layout& l, std::size_t length) {
        for (std::int32_t r = 0; r < l.height; ++r) {
            const bool complete = l.first_row + (static_cast<std::uint64_t>(r) + 1) * l.stride <= length;
            const std::int32_t j = l.height - 1 - r;
            for (std::int32_t i = 0; i < l.width; ++i) {
                if (image.get_pixel(i, j) != (complete ? whole.get_pixel(i, j) : tamrik::white_pixel))
                    return where(i, r);
            }
        }
        return "";
    }

    static std::string wrong_words(const BmpImage& image, const BmpImage& whole, const Layout& l, std::size_t length) {
        Pixel last_word = tamrik::black_pixel;
        for (std::int32_t r = 0; r < l.height; ++r) {
            const std::int32_t j = l.height - 1 - r;
            for (std::int32_t i = 0; i < l.width; ++i) {
                const std::uint64_t end = l.first_row + r * l.stride + 2 * static_cast<std::uint64_t>(i) + 2;
                if (end <= length) last_word = whole.get_pixel(i, j);
                if (image.get_pixel(i, j) != last_word) return where(i, r);
            }
        }
        return "";
    }

    static std::string where(std::int32_t i, std::int32_t r) {
        return "column " + std::to_string(i) + " of stored row " + std::to_string(r) + " differs";
    }

    TempDir dir;
};

constexpr Pixel rgb(int r, int g, int b, int a = 0) {
    return Pixel{static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(r),
                 static_cast<std::uint8_t>(a)};
}

TEST_F(Prefixes, OfWrittenFilesAtEveryDepth) {
    for (int depth : {1, 4, 8, 16, 24, 32}) {
        SCOPED_TRACE(testing::Message() << depth << " bits");
        // Odd width, so rows end in pad bytes; every pixel distinct as far
        // as the depth allows, and a table whose entries all differ from
        // the standard ones, so that a misplaced byte shows.
        BmpImage image;
        image.set_size(7, 5);
        image.set_bit_depth(depth);
        image.set_pels_per_meter(2835, 1234);
        for (std::int32_t n = 0; image.has_color_table() && n < image.color_count(); ++n)
            image.set_color(n, rgb(n, 255 - n, (n * 7) % 256, n % 3));
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 5; ++j) image.at(i, j) = rgb(i * 40 + j, 250 - j * 50, i * 9 + j * 3, i + j);
        const std::string path = dir.file("written.bmp");
        ASSERT_TRUE(image.write_file(path.c_str()));
        check_every_prefix(read_bytes(path));
    }
}

TEST_F(Prefixes, OfCorpusFiles) {
    const std::string corpus = TAMRIK_BMPSUITE_DIR;
    if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "BMP corpus not found at " << corpus;
    // What our writer never makes: a short table (4 bits, 12 entries), a
    // nearly full one (8 bits, 252), 16 bits without masks (five bits a
    // channel), besides a 1-bit file with its own two colours.
    for (const char* name : {"g/pal1.bmp", "g/pal4.bmp", "g/pal8.bmp", "g/rgb16.bmp"}) {
        SCOPED_TRACE(name);
        const Bytes file = read_bytes(corpus + "/" + name);
        ASSERT_GT(file.size(), 54u);
        ASSERT_EQ(le32(file, 14), 40u);
        check_every_prefix(file);
    }
}

}  // namespace
