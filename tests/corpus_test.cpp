// Every file of the public BMP corpus, good, questionable, bad and foreign:
// what the reader makes of it. Compressed, top-down, OS/2-style, 2- and
// 64-bit files and 32-bit bit fields are refusals; nothing may crash.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tamrik/bmp_image.h"

namespace {

// Each outcome stands for a different state of the image after the call. A read gives the file's
// size and depth, a refusal leaves a 1 x 1 image at 1 bit, and a file without the signature leaves
// the image as it was before the call.
enum class Outcome { read, refused, no_signature };

// One row of the table below. The name is the path relative to the corpus folder, with forward
// slashes, since the test compares it as text with the paths it finds on disk. The sizes are
// compared for Outcome::read alone, so the other rows hold zeros there.
struct CorpusFile {
    const char* name;
    Outcome outcome;
    int width, height, depth;
};

// Each row is checked against the disk and each .bmp file on the disk against the rows, so a file
// added to or removed from the corpus needs the same change here. A folder prefix does not settle
// the outcome: b/badplanes.bmp is read, while g/pal8rle.bmp is refused.
const CorpusFile corpus[] = {
    {"b/badbitcount.bmp", Outcome::refused, 0, 0, 0},
    {"b/badbitssize.bmp", Outcome::read, 127, 64, 1},
    {"b/baddens1.bmp", Outcome::read, 127, 64, 1},
    {"b/baddens2.bmp", Outcome::read, 127, 64, 1},
    {"b/badfilesize.bmp", Outcome::read, 127, 64, 1},
    {"b/badheadersize.bmp", Outcome::read, 127, 64, 1},
    {"b/badpalettesize.bmp", Outcome::read, 127, 64, 8},
    {"b/badplanes.bmp", Outcome::read, 127, 64, 1},
    {"b/badrle.bmp", Outcome::refused, 0, 0, 0},
    {"b/badrle4.bmp", Outcome::refused, 0, 0, 0},
    {"b/badrle4bis.bmp", Outcome::refused, 0, 0, 0},
    {"b/badrle4ter.bmp", Outcome::refused, 0, 0, 0},
    {"b/badrlebis.bmp", Outcome::refused, 0, 0, 0},
    {"b/badrleter.bmp", Outcome::refused, 0, 0, 0},
    {"b/badwidth.bmp", Outcome::refused, 0, 0, 0},
    {"b/pal8badindex.bmp", Outcome::read, 127, 64, 8},
    {"b/reallybig.bmp", Outcome::refused, 0, 0, 0},
    {"b/rgb16-880.bmp", Outcome::read, 127, 64, 16},
    {"b/rletopdown.bmp", Outcome::refused, 0, 0, 0},
    {"b/shortfile.bmp", Outcome::read, 127, 64, 1},
    {"g/pal1.bmp", Outcome::read, 127, 64, 1},
    {"g/pal1bg.bmp", Outcome::read, 127, 64, 1},
    {"g/pal1wb.bmp", Outcome::read, 127, 64, 1},
    {"g/pal4.bmp", Outcome::read, 127, 64, 4},
    {"g/pal4gs.bmp", Outcome::read, 127, 64, 4},
    {"g/pal4rle.bmp", Outcome::refused, 0, 0, 0},
    {"g/pal8-0.bmp", Outcome::read, 127, 64, 8},
    {"g/pal8.bmp", Outcome::read, 127, 64, 8},
    {"g/pal8gs.bmp", Outcome::read, 127, 64, 8},
    {"g/pal8nonsquare.bmp", Outcome::read, 127, 32, 8},
    {"g/pal8os2.bmp", Outcome::refused, 0, 0, 0},
    {"g/pal8rle.bmp", Outcome::refused, 0, 0, 0},
    {"g/pal8topdown.bmp", Outcome::refused, 0, 0, 0},
    {"g/pal8v4.bmp", Outcome::read, 127, 64, 8},
    {"g/pal8v5.bmp", Outcome::read, 127, 64, 8},
    {"g/pal8w124.bmp", Outcome::read, 124, 61, 8},
    {"g/pal8w125.bmp", Outcome::read, 125, 62, 8},
    {"g/pal8w126.bmp", Outcome::read, 126, 63, 8},
    {"g/rgb16-565.bmp", Outcome::read, 127, 64, 16},
    {"g/rgb16-565pal.bmp", Outcome::read, 127, 64, 16},
    {"g/rgb16.bmp", Outcome::read, 127, 64, 16},
    {"g/rgb16bfdef.bmp", Outcome::read, 127, 64, 16},
    {"g/rgb24.bmp", Outcome::read, 127, 64, 24},
    {"g/rgb24pal.bmp", Outcome::read, 127, 64, 24},
    {"g/rgb32.bmp", Outcome::read, 127, 64, 32},
    {"g/rgb32bf.bmp", Outcome::refused, 0, 0, 0},
    {"g/rgb32bfdef.bmp", Outcome::refused, 0, 0, 0},
    {"q/pal1huffmsb.bmp", Outcome::refused, 0, 0, 0},
    {"q/pal1p1.bmp", Outcome::read, 127, 64, 1},
    {"q/pal2.bmp", Outcome::refused, 0, 0, 0},
    {"q/pal2color.bmp", Outcome::refused, 0, 0, 0},
    {"q/pal4rlecut.bmp", Outcome::refused, 0, 0, 0},
    {"q/pal4rletrns.bmp", Outcome::refused, 0, 0, 0},
    {"q/pal8offs.bmp", Outcome::read, 127, 64, 8},
    {"q/pal8os2-hs.bmp", Outcome::refused, 0, 0, 0},
    {"q/pal8os2-sz.bmp", Outcome::refused, 0, 0, 0},
    {"q/pal8os2sp.bmp", Outcome::refused, 0, 0, 0},
    {"q/pal8os2v2-16.bmp", Outcome::read, 127, 64, 8},
    {"q/pal8os2v2-40sz.bmp", Outcome::read, 127, 64, 8},
    {"q/pal8os2v2-sz.bmp", Outcome::read, 127, 64, 8},
    {"q/pal8os2v2.bmp", Outcome::read, 127, 64, 8},
    {"q/pal8oversizepal.bmp", Outcome::read, 127, 64, 8},
    {"q/pal8rlecut.bmp", Outcome::refused, 0, 0, 0},
    {"q/pal8rletrns.bmp", Outcome::refused, 0, 0, 0},
    {"q/rgb16-231.bmp", Outcome::read, 127, 64, 16},
    {"q/rgb16-3103.bmp", Outcome::read, 127, 64, 16},
    {"q/rgb16faketrns.bmp", Outcome::read, 127, 64, 16},
    {"q/rgb24jpeg.bmp", Outcome::refused, 0, 0, 0},
    {"q/rgb24largepal.bmp", Outcome::read, 127, 64, 24},
    {"q/rgb24lprof.bmp", Outcome::read, 127, 64, 24},
    {"q/rgb24png.bmp", Outcome::refused, 0, 0, 0},
    {"q/rgb24prof.bmp", Outcome::read, 127, 64, 24},
    {"q/rgb24prof2.bmp", Outcome::read, 127, 64, 24},
    {"q/rgb24rle24.bmp", Outcome::refused, 0, 0, 0},
    {"q/rgb32-111110.bmp", Outcome::refused, 0, 0, 0},
    {"q/rgb32-7187.bmp", Outcome::refused, 0, 0, 0},
    {"q/rgb32-xbgr.bmp", Outcome::refused, 0, 0, 0},
    {"q/rgb32fakealpha.bmp", Outcome::read, 127, 64, 32},
    {"q/rgb32h52.bmp", Outcome::refused, 0, 0, 0},
    {"q/rgba16-1924.bmp", Outcome::read, 127, 64, 16},
    {"q/rgba16-4444.bmp", Outcome::read, 127, 64, 16},
    {"q/rgba16-5551.bmp", Outcome::read, 127, 64, 16},
    {"q/rgba32-1.bmp", Outcome::refused, 0, 0, 0},
    {"q/rgba32-1010102.bmp", Outcome::refused, 0, 0, 0},
    {"q/rgba32-2.bmp", Outcome::refused, 0, 0, 0},
    {"q/rgba32-61754.bmp", Outcome::refused, 0, 0, 0},
    {"q/rgba32-81284.bmp", Outcome::refused, 0, 0, 0},
    {"q/rgba32abf.bmp", Outcome::refused, 0, 0, 0},
    {"q/rgba32h56.bmp", Outcome::refused, 0, 0, 0},
    {"q/rgba64.bmp", Outcome::refused, 0, 0, 0},
    {"x/ba-bm.bmp", Outcome::no_signature, 0, 0, 0},
};

// The build must define the macro as a string literal, or this line does not compile.
const std::string corpus_dir = TAMRIK_BMPSUITE_DIR;

// Works in two passes: first each row is read and its names are gathered in a set, then the folder
// is walked to find files the set lacks.
TEST(Corpus, EveryFileReadsAsListed) {
    // Without the folder the first row would already fail at its existence check, so the test
    // leaves before it.
    if (!std::filesystem::is_directory(corpus_dir)) {
        GTEST_SKIP() << "BMP corpus not found at " << corpus_dir;
    }
    std::set<std::string> listed;
    for (const CorpusFile& f : corpus) {
        SCOPED_TRACE(f.name);
        listed.insert(f.name);
        const std::string path = corpus_dir + "/" + f.name;
        // A missing file ends the whole test here, so later rows and the walk over the folder do
        // not run.
        ASSERT_TRUE(std::filesystem::exists(path));
        tamrik::BmpImage image;
        // The starting size tells the outcomes apart. 2 x 3 is neither the 1 x 1 of a refusal nor
        // a size in the table, so an image left alone cannot pass for a reset or a decoded one. A
        // fresh image for each row keeps one result from leaking into the next.
        image.set_size(2, 3);
        const bool ok = image.read_file(path.c_str());
        switch (f.outcome) {
            case Outcome::read:
                EXPECT_TRUE(ok);
                EXPECT_EQ(image.width(), f.width);
                EXPECT_EQ(image.height(), f.height);
                EXPECT_EQ(image.bit_depth(), f.depth);
                break;
            case Outcome::refused:
                // A refusal must not leave the old 2 x 3 picture or a half-read one: the image
                // falls back to one pixel at 1 bit.
                EXPECT_FALSE(ok);
                EXPECT_EQ(image.width(), 1);
                EXPECT_EQ(image.height(), 1);
                EXPECT_EQ(image.bit_depth(), 1);
                break;
            case Outcome::no_signature:
                // Here the image must be untouched. 2 and 3 come from set_size above, and 24 is
                // the depth a new image has, since nothing has set another.
                EXPECT_FALSE(ok);
                EXPECT_EQ(image.width(), 2);
                EXPECT_EQ(image.height(), 3);
                EXPECT_EQ(image.bit_depth(), 24);
                break;
        }
    }
    // The table covers the whole corpus.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus_dir)) {
        // The comparison is exact and respects case, so folders, notes and a name ending in .BMP
        // are passed over.
        if (entry.path().extension() != ".bmp") continue;
        // generic_string writes forward slashes on every platform. With native separators,
        // g\pal1.bmp on Windows would not match the listed g/pal1.bmp.
        const std::string name = std::filesystem::relative(entry.path(), corpus_dir).generic_string();
        // A set counts a name as 0 or 1. EXPECT lets the walk go on, so one run reports all the
        // unlisted files.
        EXPECT_EQ(listed.count(name), 1u) << name << " is not listed";
    }
}

}  // namespace
