// Every prefix of a BMP file, from 0 bytes to the whole file, read from
// memory and from a file cut to that length: each holds what the model of
// the reader's rules makes of the prefix's bytes (status, depth, size,
// resolution, colour table, pixels), so memory and file decodes agree.
//
// The files: our writer's at every depth, and corpus files.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "corpus.h"
#include "reference_read.h"
#include "strict_options.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"
#include "test_files.h"
#include "test_pixels.h"

using tamrik::BmpImage;
using tamrik::Pixel;
using tamrik::Status;
using namespace tamrik_test;

namespace {

class Prefixes : public ::testing::Test {
protected:
    // One file is cut shorter step by step, so each file read goes
    // through the path-based entry on a real file.
    void check_every_prefix(const Bytes& file) {
        const std::string path = dir.file("cut.bmp");
        write_bytes(path, file);
        BmpImage earlier;
        earlier.set_size(2, 3);
        earlier.set_pels_per_meter(17, 19);
        for (std::size_t length = file.size() + 1; length-- > 0;) {
            SCOPED_TRACE(testing::Message() << "prefix of " << length << " bytes");
            std::filesystem::resize_file(path, length);
            const ReferenceRead expected = reference_read(file.data(), length, strict_options());
            BmpImage from_memory, from_file;
            from_memory.copy_from(earlier);
            from_file.copy_from(earlier);
            const Status memory_status = tamrik::read_bmp(from_memory, file.data(), length, strict_options());
            ASSERT_EQ(read_difference(expected, earlier, memory_status, from_memory), "") << "from memory";
            const Status file_status = tamrik::read_bmp(from_file, path.c_str(), strict_options());
            ASSERT_EQ(read_difference(expected, earlier, file_status, from_file), "") << "from the file";
        }
    }

    TempDir dir;
};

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
        Bytes file;
        ASSERT_EQ(tamrik::write_bmp(image, file), Status::ok);
        check_every_prefix(file);
    }
}

TEST_F(Prefixes, OfCorpusFiles) {
    const std::string& corpus = tamrik_test::corpus_dir;
    if (!std::filesystem::is_directory(corpus)) TAMRIK_WITHOUT_CORPUS("BMP corpus not found at " << corpus);
    // What our writer never makes: a short table (4 bits, 12 entries), a
    // nearly full one (8 bits, 252), 16 bits without masks (five bits a
    // channel), besides a 1-bit file with its own two colours.
    for (const char* name : {"g/pal1.bmp", "g/pal4.bmp", "g/pal8.bmp", "g/rgb16.bmp"}) {
        SCOPED_TRACE(name);
        check_every_prefix(read_bytes(corpus + "/" + name));
    }
}

}  // namespace
