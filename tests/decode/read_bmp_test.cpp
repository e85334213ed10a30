// read_bmp: one table of files, small fixtures and the public corpus, each
// with the status and the reason it reads as, read from memory, from the
// file and through read_file alike; the per-call options; safe_fread.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "bmp_fixture.h"
#include "corpus.h"
#include "strict_options.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"
#include "tamrik/bmp_lowlevel.h"
#include "tamrik/bmp_paths.h"
#include "test_files.h"

using tamrik::BmpImage;
using tamrik::ReadInfo;
using tamrik::Status;
using namespace tamrik_test;

namespace {

// A fixture changed from the 1 by 1, 24-bit file whose one row is there.
template <class Change>
Bytes fixture(Change change) {
    BmpFixture f;
    // One row: three pixel bytes and a pad byte. It is set before change runs, so that a case can
    // empty, shorten or replace it.
    f.payload = hex("01 02 03 00");
    change(f);
    return f.bytes();
}

// One row of the table: a file, how it is made or found, and what the strict rules make of it.
struct FileCase {
    const char* name;  // a corpus file (with a '/'), or a fixture's name
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    Bytes (*make)();   // the fixture; nullptr for a corpus file
    Status status;
    const char* detail;
    // Compared only when the status comes with an image, truncated included. The zeros in the
    // other rows are fillers: a refused read leaves other sizes, which the test checks itself.
    int width, height, depth;  // when an image is read
};

// The reasons follow a pattern: "; read with Formats::all" ends those for files the full decoder
// takes, and is absent where no reader does, as for JPEG or for RLE8 at 24 bits. Of the cut files,
// the 8-bit one announces 1024 bytes of colour table but has 4 bytes after its headers, and the
// 16-bit one has 2 bytes of a row that needs 6 and 2 of padding. All of these still give an image
// of the announced size.
const FileCase files[] = {
    {"empty file", [] { return Bytes{}; }, Status::bad_header, "header cut short", 0, 0, 0},
    {"53 header bytes",
     [] {
         // The two headers take 14 + 40 = 54 bytes; 53 is the longest file that still lacks part
         // of them.
         Bytes b = BmpFixture{}.bytes();
         b.resize(53);
         return b;
     },
     Status::bad_header, "header cut short", 0, 0, 0},
    {"no signature", [] { return hex("42 41 00 00"); }, Status::not_bmp, "", 0, 0, 0},
    {"whole 24-bit file", [] { return fixture([](BmpFixture&) {}); }, Status::ok, "", 1, 1, 24},
    {"row missing", [] { return fixture([](BmpFixture& f) { f.payload.clear(); }); }, Status::truncated, "", 1, 1, 24},
    {"colour table cut", [] { return fixture([](BmpFixture& f) { f.bit_count = 8, f.off_bits = 54 + 1024; }); },
     Status::truncated, "", 1, 1, 8},
    {"16-bit word missing",
     [] { return fixture([](BmpFixture& f) { f.bit_count = 16, f.width = 3, f.payload.resize(2); }); },
     Status::truncated, "", 3, 1, 16},
    {"RLE8", [] { return fixture([](BmpFixture& f) { f.bit_count = 8, f.compression = 1; }); }, Status::unsupported,
     "RLE8 compression; read with Formats::all", 0, 0, 0},
    {"RLE4", [] { return fixture([](BmpFixture& f) { f.bit_count = 4, f.compression = 2; }); }, Status::unsupported,
     "RLE4 compression; read with Formats::all", 0, 0, 0},
    {"RLE8 at 24 bits, which no reader takes", [] { return fixture([](BmpFixture& f) { f.compression = 1; }); },
     Status::unsupported, "RLE8 compression", 0, 0, 0},
    {"JPEG", [] { return fixture([](BmpFixture& f) { f.bit_count = 0, f.compression = 4; }); }, Status::unsupported,
     "JPEG compression", 0, 0, 0},
    {"PNG", [] { return fixture([](BmpFixture& f) { f.bit_count = 0, f.compression = 5; }); }, Status::unsupported,
     "PNG compression", 0, 0, 0},
    {"compression 0xFFFFFFFF", [] { return fixture([](BmpFixture& f) { f.compression = 0xFFFFFFFF; }); },
     Status::unsupported, "unknown compression", 0, 0, 0},
    {"bit fields at 24 bits", [] { return fixture([](BmpFixture& f) { f.compression = 3; }); }, Status::unsupported,
     "bit fields at 24 bits", 0, 0, 0},
    {"bit fields at 32 bits", [] { return fixture([](BmpFixture& f) { f.bit_count = 32, f.compression = 3; }); },
     Status::unsupported, "bit fields at 32 bits; read with Formats::all", 0, 0, 0},
    {"2 bits", [] { return fixture([](BmpFixture& f) { f.bit_count = 2; }); }, Status::unsupported,
     "2 bits per pixel; read with Formats::all", 0, 0, 0},
    {"0 bits", [] { return fixture([](BmpFixture& f) { f.bit_count = 0; }); }, Status::bad_header,
     "impossible bits per pixel", 0, 0, 0},
    {"width 0", [] { return fixture([](BmpFixture& f) { f.width = 0; }); }, Status::bad_header, "width below 1", 0, 0,
     0},
    {"width INT32_MIN", [] { return fixture([](BmpFixture& f) { f.width = INT_MIN; }); }, Status::bad_header,
     "width below 1", 0, 0, 0},
    {"height 0", [] { return fixture([](BmpFixture& f) { f.height = 0; }); }, Status::bad_header, "height 0", 0, 0, 0},
    {"top-down", [] { return fixture([](BmpFixture& f) { f.height = -1; }); }, Status::unsupported,
     "top-down rows; read with Formats::all", 0, 0, 0},
    {"OS/2 header", [] { return fixture([](BmpFixture& f) { f.info_size = 12, f.compression = 77; }); },
     Status::unsupported, "12-byte OS/2 header; read with Formats::all", 0, 0, 0},
    {"OS/2 header, width 0", [] { return fixture([](BmpFixture& f) { f.info_size = 12, f.width = 0; }); },
     Status::unsupported, "12-byte OS/2 header; read with Formats::all", 0, 0, 0},
    {"OS/2 header whose fields read as a valid one", [] { return fixture([](BmpFixture& f) { f.info_size = 12; }); },
     Status::unsupported, "12-byte OS/2 header; read with Formats::all", 0, 0, 0},
    {"16-byte OS/2 header", [] { return fixture([](BmpFixture& f) { f.info_size = 16; }); }, Status::unsupported,
     "16-byte OS/2 header; read with Formats::all", 0, 0, 0},
    {"39-byte OS/2 header", [] { return fixture([](BmpFixture& f) { f.info_size = 39; }); }, Status::unsupported,
     "39-byte OS/2 header; read with Formats::all", 0, 0, 0},
    {"40-byte header", [] { return fixture([](BmpFixture& f) { f.info_size = 40; }); }, Status::ok, "", 1, 1, 24},
    {"65535 x 65535", [] { return fixture([](BmpFixture& f) { f.width = 65535, f.height = 65535; }); },
     Status::too_many_pixels, "", 0, 0, 0},

    {"b/badbitcount.bmp", nullptr, Status::bad_header, "impossible bits per pixel", 0, 0, 0},
    {"b/badbitssize.bmp", nullptr, Status::ok, "", 127, 64, 1},
    {"b/baddens1.bmp", nullptr, Status::ok, "", 127, 64, 1},
    {"b/baddens2.bmp", nullptr, Status::ok, "", 127, 64, 1},
    {"b/badfilesize.bmp", nullptr, Status::ok, "", 127, 64, 1},
    {"b/badheadersize.bmp", nullptr, Status::ok, "", 127, 64, 1},
    {"b/badpalettesize.bmp", nullptr, Status::ok, "", 127, 64, 8},
    {"b/badplanes.bmp", nullptr, Status::ok, "", 127, 64, 1},
    {"b/badrle.bmp", nullptr, Status::unsupported, "RLE8 compression; read with Formats::all", 0, 0, 0},
    {"b/badrle4.bmp", nullptr, Status::unsupported, "RLE4 compression; read with Formats::all", 0, 0, 0},
    {"b/badrle4bis.bmp", nullptr, Status::unsupported, "RLE4 compression; read with Formats::all", 0, 0, 0},
    {"b/badrle4ter.bmp", nullptr, Status::unsupported, "RLE4 compression; read with Formats::all", 0, 0, 0},
    {"b/badrlebis.bmp", nullptr, Status::unsupported, "RLE8 compression; read with Formats::all", 0, 0, 0},
    {"b/badrleter.bmp", nullptr, Status::unsupported, "RLE8 compression; read with Formats::all", 0, 0, 0},
    {"b/badwidth.bmp", nullptr, Status::bad_header, "width below 1", 0, 0, 0},
    {"b/pal8badindex.bmp", nullptr, Status::ok, "", 127, 64, 8},
    {"b/reallybig.bmp", nullptr, Status::too_many_pixels, "", 0, 0, 0},
    {"b/rgb16-880.bmp", nullptr, Status::ok, "", 127, 64, 16},
    {"b/rletopdown.bmp", nullptr, Status::unsupported, "RLE8 compression; read with Formats::all", 0, 0, 0},
    {"b/shortfile.bmp", nullptr, Status::truncated, "", 127, 64, 1},
    {"g/pal1.bmp", nullptr, Status::ok, "", 127, 64, 1},
    {"g/pal1bg.bmp", nullptr, Status::ok, "", 127, 64, 1},
    {"g/pal1wb.bmp", nullptr, Status::ok, "", 127, 64, 1},
    {"g/pal4.bmp", nullptr, Status::ok, "", 127, 64, 4},
    {"g/pal4gs.bmp", nullptr, Status::ok, "", 127, 64, 4},
    {"g/pal4rle.bmp", nullptr, Status::unsupported, "RLE4 compression; read with Formats::all", 0, 0, 0},
    {"g/pal8-0.bmp", nullptr, Status::ok, "", 127, 64, 8},
    {"g/pal8.bmp", nullptr, Status::ok, "", 127, 64, 8},
    {"g/pal8gs.bmp", nullptr, Status::ok, "", 127, 64, 8},
    {"g/pal8nonsquare.bmp", nullptr, Status::ok, "", 127, 32, 8},
    {"g/pal8os2.bmp", nullptr, Status::unsupported, "12-byte OS/2 header; read with Formats::all", 0, 0, 0},
    {"g/pal8rle.bmp", nullptr, Status::unsupported, "RLE8 compression; read with Formats::all", 0, 0, 0},
    {"g/pal8topdown.bmp", nullptr, Status::unsupported, "top-down rows; read with Formats::all", 0, 0, 0},
    {"g/pal8v4.bmp", nullptr, Status::ok, "", 127, 64, 8},
    {"g/pal8v5.bmp", nullptr, Status::ok, "", 127, 64, 8},
    {"g/pal8w124.bmp", nullptr, Status::ok, "", 124, 61, 8},
    {"g/pal8w125.bmp", nullptr, Status::ok, "", 125, 62, 8},
    {"g/pal8w126.bmp", nullptr, Status::ok, "", 126, 63, 8},
    {"g/rgb16-565.bmp", nullptr, Status::ok, "", 127, 64, 16},
    {"g/rgb16-565pal.bmp", nullptr, Status::ok, "", 127, 64, 16},
    {"g/rgb16.bmp", nullptr, Status::ok, "", 127, 64, 16},
    {"g/rgb16bfdef.bmp", nullptr, Status::ok, "", 127, 64, 16},
    {"g/rgb24.bmp", nullptr, Status::ok, "", 127, 64, 24},
    {"g/rgb24pal.bmp", nullptr, Status::ok, "", 127, 64, 24},
    {"g/rgb32.bmp", nullptr, Status::ok, "", 127, 64, 32},
    {"g/rgb32bf.bmp", nullptr, Status::unsupported, "bit fields at 32 bits; read with Formats::all", 0, 0, 0},
    {"g/rgb32bfdef.bmp", nullptr, Status::unsupported, "bit fields at 32 bits; read with Formats::all", 0, 0, 0},
    {"q/pal1huffmsb.bmp", nullptr, Status::unsupported, "Huffman 1D compression", 0, 0, 0},
    {"q/pal1p1.bmp", nullptr, Status::ok, "", 127, 64, 1},
    {"q/pal2.bmp", nullptr, Status::unsupported, "2 bits per pixel; read with Formats::all", 0, 0, 0},
    {"q/pal2color.bmp", nullptr, Status::unsupported, "2 bits per pixel; read with Formats::all", 0, 0, 0},
    {"q/pal4rlecut.bmp", nullptr, Status::unsupported, "RLE4 compression; read with Formats::all", 0, 0, 0},
    {"q/pal4rletrns.bmp", nullptr, Status::unsupported, "RLE4 compression; read with Formats::all", 0, 0, 0},
    {"q/pal8offs.bmp", nullptr, Status::ok, "", 127, 64, 8},
    {"q/pal8os2-hs.bmp", nullptr, Status::unsupported, "12-byte OS/2 header; read with Formats::all", 0, 0, 0},
    {"q/pal8os2-sz.bmp", nullptr, Status::unsupported, "12-byte OS/2 header; read with Formats::all", 0, 0, 0},
    {"q/pal8os2sp.bmp", nullptr, Status::unsupported, "12-byte OS/2 header; read with Formats::all", 0, 0, 0},
    {"q/pal8os2v2-16.bmp", nullptr, Status::unsupported, "16-byte OS/2 header; read with Formats::all", 0, 0, 0},
    {"q/pal8os2v2-40sz.bmp", nullptr, Status::ok, "", 127, 64, 8},
    {"q/pal8os2v2-sz.bmp", nullptr, Status::ok, "", 127, 64, 8},
    {"q/pal8os2v2.bmp", nullptr, Status::ok, "", 127, 64, 8},
    {"q/pal8oversizepal.bmp", nullptr, Status::ok, "", 127, 64, 8},
    {"q/pal8rlecut.bmp", nullptr, Status::unsupported, "RLE8 compression; read with Formats::all", 0, 0, 0},
    {"q/pal8rletrns.bmp", nullptr, Status::unsupported, "RLE8 compression; read with Formats::all", 0, 0, 0},
    {"q/rgb16-231.bmp", nullptr, Status::ok, "", 127, 64, 16},
    {"q/rgb16-3103.bmp", nullptr, Status::ok, "", 127, 64, 16},
    {"q/rgb16faketrns.bmp", nullptr, Status::ok, "", 127, 64, 16},
    {"q/rgb24jpeg.bmp", nullptr, Status::unsupported, "JPEG compression", 0, 0, 0},
    {"q/rgb24largepal.bmp", nullptr, Status::ok, "", 127, 64, 24},
    {"q/rgb24lprof.bmp", nullptr, Status::ok, "", 127, 64, 24},
    {"q/rgb24png.bmp", nullptr, Status::unsupported, "PNG compression", 0, 0, 0},
    {"q/rgb24prof.bmp", nullptr, Status::ok, "", 127, 64, 24},
    {"q/rgb24prof2.bmp", nullptr, Status::ok, "", 127, 64, 24},
    {"q/rgb24rle24.bmp", nullptr, Status::unsupported, "RLE24 compression", 0, 0, 0},
    {"q/rgb32-111110.bmp", nullptr, Status::unsupported, "bit fields at 32 bits; read with Formats::all", 0, 0, 0},
    {"q/rgb32-7187.bmp", nullptr, Status::unsupported, "bit fields at 32 bits; read with Formats::all", 0, 0, 0},
    {"q/rgb32-xbgr.bmp", nullptr, Status::unsupported, "bit fields at 32 bits; read with Formats::all", 0, 0, 0},
    {"q/rgb32fakealpha.bmp", nullptr, Status::ok, "", 127, 64, 32},
    {"q/rgb32h52.bmp", nullptr, Status::unsupported, "bit fields at 32 bits; read with Formats::all", 0, 0, 0},
    {"q/rgba16-1924.bmp", nullptr, Status::ok, "", 127, 64, 16},
    {"q/rgba16-4444.bmp", nullptr, Status::ok, "", 127, 64, 16},
    {"q/rgba16-5551.bmp", nullptr, Status::ok, "", 127, 64, 16},
    {"q/rgba32-1.bmp", nullptr, Status::unsupported, "bit fields at 32 bits; read with Formats::all", 0, 0, 0},
    {"q/rgba32-1010102.bmp", nullptr, Status::unsupported, "bit fields at 32 bits; read with Formats::all", 0, 0, 0},
    {"q/rgba32-2.bmp", nullptr, Status::unsupported, "bit fields at 32 bits; read with Formats::all", 0, 0, 0},
    {"q/rgba32-61754.bmp", nullptr, Status::unsupported, "bit fields at 32 bits; read with Formats::all", 0, 0, 0},
    {"q/rgba32-81284.bmp", nullptr, Status::unsupported, "bit fields at 32 bits; read with Formats::all", 0, 0, 0},
    {"q/rgba32abf.bmp", nullptr, Status::unsupported, "alpha bit fields; read with Formats::all", 0, 0, 0},
    {"q/rgba32h56.bmp", nullptr, Status::unsupported, "bit fields at 32 bits; read with Formats::all", 0, 0, 0},
    {"q/rgba64.bmp", nullptr, Status::unsupported, "64 bits per pixel", 0, 0, 0},
    {"x/ba-bm.bmp", nullptr, Status::not_bmp, "", 0, 0, 0},
};

// Everything a read leaves: depth, size, colour table, pixels, resolution.
std::string image_difference(const BmpImage& a, const BmpImage& b) {
    // Empty text means no difference; otherwise the first one found is named. Depth and size come
    // first because the loops below take their bounds from a alone and use them on b as well.
    if (a.bit_depth() != b.bit_depth() || a.width() != b.width() || a.height() != b.height()) return "depth or size";
    if (a.x_pels_per_meter() != b.x_pels_per_meter() || a.y_pels_per_meter() != b.y_pels_per_meter())
        return "resolution";
    // The loop does not run for an image without a colour table.
    for (std::int32_t n = 0; a.has_color_table() && n < a.color_count(); ++n) {
        if (a.get_color(n) != b.get_color(n)) return "colour-table entry " + std::to_string(n);
    }
    for (std::int32_t i = 0; i < a.width(); ++i) {
        for (std::int32_t j = 0; j < a.height(); ++j) {
            if (a.get_pixel(i, j) != b.get_pixel(i, j)) return "pixel " + std::to_string(i) + "," + std::to_string(j);
        }
    }
    return "";
}

// A state no listed file produces, so that a test can tell an image left alone (2 by 3) from one
// reset by a failed read (1 by 1). The resolution of 111 and 222 shows whether that was kept.
BmpImage earlier_image() {
    BmpImage image;
    image.set_size(2, 3);
    image.set_pels_per_meter(111, 222);
    return image;
}

TEST(ReadBmp, EveryFileReadsAsListedFromMemoryAndFileAlike) {
    // Without the corpus the fixtures are still tested, and the test reports the gap only after
    // them.
    const bool have_corpus = std::filesystem::is_directory(corpus_dir);
    TempDir dir;
    std::set<std::string> listed;
    for (const FileCase& c : files) {
        SCOPED_TRACE(c.name);
        Bytes bytes;
        std::string path = dir.file("fixture.bmp");
        if (c.make != nullptr) {
            bytes = c.make();
            // The fixture goes to disk too, since each case is read from memory and by path.
            write_bytes(path, bytes);
        } else {
            // Every corpus row is noted, for the check in the other direction at the end of the
            // test.
            listed.insert(c.name);
            if (!have_corpus) continue;
            path = corpus_dir + "/" + c.name;
            bytes = read_bytes(path);
        }
        // All three start from the same earlier image, so anything a read fails to reset or
        // wrongly resets shows up, either as a difference between them or against the expected
        // size.
        BmpImage from_memory = earlier_image(), from_file = earlier_image(), from_bool = earlier_image();
        ReadInfo memory_info, file_info;
        const Status status = tamrik::read_bmp(from_memory, bytes.data(), bytes.size(), strict_options(), &memory_info);
        // The texts are compared, not the values, so a failure prints words; the std::string on
        // one side makes it compare characters and not pointers.
        EXPECT_EQ(tamrik::describe(status), std::string(tamrik::describe(c.status)));
        EXPECT_STREQ(memory_info.detail, c.detail);
        EXPECT_EQ(tamrik::read_bmp(from_file, path.c_str(), strict_options(), &file_info), status);
        EXPECT_STREQ(file_info.detail, memory_info.detail);
        // The header fields must agree for refused files as well, as far as each of them got.
        EXPECT_EQ(file_info.header_size, memory_info.header_size);
        EXPECT_EQ(file_info.bit_depth, memory_info.bit_depth);
        EXPECT_EQ(file_info.compression, memory_info.compression);
        EXPECT_EQ(file_info.top_down, memory_info.top_down);
        // read_file takes no options, and its result is held against the strict reads below, so it
        // has to follow the strict rules. It returns true for a truncated file, since that gives
        // an image.
        EXPECT_EQ(from_bool.read_file(path.c_str()), tamrik::has_image(c.status));
        EXPECT_EQ(image_difference(from_memory, from_file), "");
        EXPECT_EQ(image_difference(from_memory, from_bool), "");
        if (tamrik::has_image(c.status)) {
            EXPECT_EQ(from_memory.width(), c.width);
            EXPECT_EQ(from_memory.height(), c.height);
            EXPECT_EQ(from_memory.bit_depth(), c.depth);
        } else if (c.status == Status::not_bmp) {
            // A file without the BMP signature leaves the image exactly as it was.
            EXPECT_EQ(image_difference(from_memory, earlier_image()), "");
        } else {
            // Any other refusal resets the image to 1 by 1 at 1 bit, so a caller that ignores the
            // status does not go on with the earlier picture.
            EXPECT_EQ(from_memory.width(), 1);
            EXPECT_EQ(from_memory.height(), 1);
            EXPECT_EQ(from_memory.bit_depth(), 1);
        }
    }
    if (!have_corpus)
        TAMRIK_WITHOUT_CORPUS("BMP corpus not found at " << corpus_dir << "; only the fixtures were read");
    // The table covers the whole corpus.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus_dir)) {
        if (entry.path().extension() != ".bmp") continue;
        const std::string name = std::filesystem::relative(entry.path(), corpus_dir).generic_string();
        // The loop over the table cannot notice a corpus file that nobody listed; this one does.
        EXPECT_EQ(listed.count(name), 1u) << name << " is not listed";
    }
}

TEST(ReadBmp, InfoCarriesTheHeaderFields) {
    // A file the strict rules refuse for its 32-bit bit fields. The info must still carry the
    // header's values, so that a caller can say what the file was; the height of -2 is what sets
    // top_down.
    const Bytes top_down =
        fixture([](BmpFixture& f) { f.info_size = 108, f.height = -2, f.bit_count = 32, f.compression = 3; });
    BmpImage image;
    ReadInfo info;
    EXPECT_EQ(tamrik::read_bmp(image, top_down.data(), top_down.size(), strict_options(), &info), Status::unsupported);
    EXPECT_EQ(info.header_size, 108u);
    EXPECT_EQ(info.bit_depth, 32);
    EXPECT_EQ(info.compression, 3u);
    EXPECT_TRUE(info.top_down);

    const Bytes bottom_up = fixture([](BmpFixture& f) { f.bit_count = 32; });
    // The same info is used again on purpose: the reason and the top_down flag of the refused file
    // must not outlast this read.
    EXPECT_EQ(tamrik::read_bmp(image, bottom_up.data(), bottom_up.size(), strict_options(), &info), Status::ok);
    EXPECT_STREQ(info.detail, "");
    EXPECT_FALSE(info.top_down);
    EXPECT_FALSE(info.has_alpha);  // a strict read carries no alpha
}

TEST(ReadBmp, OpenFailuresAndNullSources) {
    TempDir dir;
    ReadInfo info;
    BmpImage image = earlier_image();
    // A path that does not open resets size and depth but keeps the resolution, here 111. The
    // cause is in system_error, and detail stays empty.
    EXPECT_EQ(tamrik::read_bmp(image, dir.file("missing.bmp").c_str(), {}, &info), Status::cannot_open);
    EXPECT_EQ(image.width(), 1);
    EXPECT_EQ(image.bit_depth(), 1);
    EXPECT_EQ(image.x_pels_per_meter(), 111);
    EXPECT_EQ(info.system_error, ENOENT);
    EXPECT_STREQ(info.detail, "");
    // The earlier image is put back before each call; otherwise a width of 1 could be left over
    // from the call before.
    image = earlier_image();
    // The cast picks the overload: a bare nullptr would fit both the path form and the stream
    // form.
    EXPECT_EQ(tamrik::read_bmp(image, static_cast<const char*>(nullptr)), Status::cannot_open);
    EXPECT_EQ(image.width(), 1);
    image = earlier_image();
    EXPECT_EQ(tamrik::read_bmp(image, static_cast<std::FILE*>(nullptr)), Status::cannot_open);
    EXPECT_EQ(image.width(), 1);
    image = earlier_image();
    // A null pointer with a length of 10 is a missing source, while null with length 0 below is an
    // empty file, whose header is cut short. The length decides between the two statuses.
    EXPECT_EQ(tamrik::read_bmp(image, nullptr, 10), Status::cannot_open);
    EXPECT_EQ(image.width(), 1);
    // No bytes at all are an empty file.
    EXPECT_EQ(tamrik::read_bmp(image, nullptr, 0), Status::bad_header);
}

// A folder is no file to read, by every form and either rules; the bool
// operation leaves the state of a file that does not open.
TEST(ReadBmp, FolderIsCannotOpen) {
    TempDir dir;
    // Both sets of rules run through the same calls, because the folder is refused before any
    // format matters.
    for (const tamrik::ReadOptions& options : {tamrik::ReadOptions{}, strict_options()}) {
        ReadInfo info;
        BmpImage image = earlier_image();
        EXPECT_EQ(tamrik::read_bmp(image, dir.path().c_str(), options, &info), Status::cannot_open);
        EXPECT_STREQ(info.detail, "is a folder");
        EXPECT_EQ(info.system_error, EISDIR);
        // The expected state is built from the earlier image by the two changes a failed open
        // makes, depth 1 and size 1 by 1. Comparing whole images also covers the resolution, which
        // has to stay.
        EXPECT_EQ(image_difference(image,
                                   [] {
                                       BmpImage state = earlier_image();
                                       state.set_bit_depth(1);
                                       state.set_size(1, 1);
                                       return state;
                                   }()),
                  "");
        // Cleared so that the reason checked next can come only from the call in between.
        info = ReadInfo{};
        EXPECT_EQ(tamrik::read_bmp(image, std::filesystem::path(dir.path()), options, &info), Status::cannot_open);
        EXPECT_STREQ(info.detail, "is a folder");
#ifndef _WIN32
        // Opening a folder for reading succeeds on POSIX systems and fails only once something is
        // read, so the stream form has to detect it itself. On Windows the open already fails,
        // which is why this part is left out there.
        std::FILE* stream = std::fopen(dir.path().c_str(), "rb");
        ASSERT_NE(stream, nullptr);
        info = ReadInfo{};
        EXPECT_EQ(tamrik::read_bmp(image, stream, options, &info), Status::cannot_open);
        EXPECT_STREQ(info.detail, "is a folder");
        // The stream form does not close what it is given; that stays with the caller.
        std::fclose(stream);
#endif
    }
    BmpImage image = earlier_image();
    // The bool form can report only false, so the state is the one thing left to check.
    EXPECT_FALSE(image.read_file(dir.path().c_str()));
    EXPECT_EQ(image.width(), 1);
    EXPECT_EQ(image.bit_depth(), 1);
    EXPECT_EQ(image.x_pels_per_meter(), 111);
}

// The vector form reads what the pointer form reads.
// The bytes of a stream that a read can use: all of a file the reader
// takes (RLE data is scanned for its end in steps, and may take some bytes
// past it), and past the leading 138 none of one it refuses, so that the
// data behind the headers is left in the stream; read_bmp on the bytes gives
// what it gives on the stream.
TEST(ReadBmp, StreamBytesAreWhatTheReadCanUse) {
    // Appends bytes that do not belong to the file, so that reading too far shows in the count.
    const auto with_tail = [](Bytes file, std::size_t tail) {
        file.insert(file.end(), tail, 0xAB);
        return file;
    };
    // A row of 64 pixels is 192 bytes and needs no padding. With the 54 header bytes the file is
    // 54 + 2 x 192 = 438 bytes long, well past 138, so a read that stopped at the headers would be
    // noticed.
    const Bytes whole = fixture([](BmpFixture& f) { f.width = 64, f.height = 2, f.payload.assign(2 * 192, 7); });
    // One run of two red pixels and the end code. The header does not have to be trusted for the
    // length of such data; its end is found by scanning.
    const Bytes rle = build(rle8(2, 1, hex("02 01 00 01")));
    // 10^10 pixels, far over the default limit of 2^28, so the read is refused on the header
    // alone.
    const Bytes too_many = fixture([](BmpFixture& f) { f.width = f.height = 100000; });
    struct Case {
        const char* name;
        Bytes file;
        tamrik::Formats formats;
        // Where a file is refused this is 138, the 14-byte file header and the longest info
        // header, 124 bytes. A source shorter than that gives all it has, like the 3 bytes of the
        // last case.
        std::size_t expected;  // bytes taken, or at least taken where the data is scanned in steps
        bool exact = true;
    } cases[] = {
        {"whole file, all", with_tail(whole, 5000), tamrik::Formats::all, whole.size()},
        {"whole file, strict", with_tail(whole, 5000), tamrik::Formats::strict, whole.size()},
        {"RLE data to its end", with_tail(rle, 5000), tamrik::Formats::all, rle.size(), false},
        {"RLE refused by the strict rules", with_tail(rle, 5000), tamrik::Formats::strict, 138},
        {"too many pixels", with_tail(too_many, 5000), tamrik::Formats::all, 138},
        {"not a BMP file", with_tail(hex("42 41"), 5000), tamrik::Formats::all, 138},
        {"shorter than the headers", hex("42 4D 00"), tamrik::Formats::all, 3},
    };
    for (const Case& c : cases) {
        // An unnamed temporary file, which closing removes. The bytes are written into it and read
        // back through the same stream.
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        std::fwrite(c.file.data(), 1, c.file.size(), stream);
        tamrik::ReadOptions options;
        options.formats = c.formats;
        std::vector<std::uint8_t> bytes;
        // Needed twice over: C requires repositioning between writing and reading on one stream,
        // and the read has to start at the first byte.
        std::rewind(stream);
        // Gathering the bytes succeeds even for files that are no BMP or are cut short. Judging
        // them is left to read_bmp.
        EXPECT_EQ(tamrik::read_bmp_bytes(stream, bytes, options), Status::ok) << c.name;
        // An assertion: with too few bytes the comparisons below would say nothing useful.
        ASSERT_GE(bytes.size(), c.expected) << c.name;
        if (c.exact) {
            EXPECT_EQ(bytes.size(), c.expected) << c.name;
        }
        // What was taken must be the start of the file, unchanged and in order.
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), c.file.begin())) << c.name;
        BmpImage from_bytes, from_stream;
        ReadInfo bytes_info, stream_info;
        // The stream stands after the bytes taken, so it goes back to the start for the direct
        // read.
        std::rewind(stream);
        // Both reads must give the same status, whichever it is; the table does not name it.
        EXPECT_EQ(tamrik::read_bmp(from_bytes, bytes, options, &bytes_info),
                  tamrik::read_bmp(from_stream, stream, options, &stream_info))
            << c.name;
        EXPECT_STREQ(bytes_info.detail, stream_info.detail) << c.name;
        // With four iterators std::equal also compares the lengths, so images of different sizes
        // do not pass.
        EXPECT_TRUE(std::equal(from_bytes.pixels().begin(), from_bytes.pixels().end(), from_stream.pixels().begin(),
                               from_stream.pixels().end()))
            << c.name;
        std::fclose(stream);
    }
    // Filled beforehand to show that a refused call empties the vector and does not leave old
    // bytes to be taken for a file.
    std::vector<std::uint8_t> bytes{1, 2};
    EXPECT_EQ(tamrik::read_bmp_bytes(nullptr, bytes), Status::invalid_argument);
    EXPECT_TRUE(bytes.empty());
}

TEST(ReadBmp, VectorOfBytes) {
    const Bytes bytes = fixture([](BmpFixture& f) { f.bit_count = 32; });
    BmpImage image;
    ReadInfo info;
    EXPECT_EQ(tamrik::read_bmp(image, bytes, {}, &info), Status::ok);
    // The fixture's row is 01 02 03 00. At 32 bits its last byte is not padding but the pixel's
    // fourth byte, and without an alpha mask it is not alpha either: the pixel is opaque, not
    // transparent.
    EXPECT_EQ(image.get_pixel(0, 0), (tamrik::Pixel{1, 2, 3, 255}));
    EXPECT_EQ(info.bit_depth, 32);
    EXPECT_EQ(tamrik::read_bmp(image, Bytes{}), Status::bad_header);
}

TEST(ReadBmp, StreamFormLeavesTheStreamOpenAfterTheFile) {
    TempDir dir;
    Bytes bytes = fixture([](BmpFixture&) {});
    // One byte behind the file. Getting it from the next fgetc shows that the read took exactly
    // the file and left the stream open and in place, so a caller can go on with what follows.
    bytes.push_back(0x5A);
    write_bytes(dir.file("in.bmp"), bytes);
    std::FILE* stream = std::fopen(dir.file("in.bmp").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    BmpImage image;
    EXPECT_EQ(tamrik::read_bmp(image, stream), Status::ok);
    EXPECT_EQ(std::fgetc(stream), 0x5A);
    std::fclose(stream);
}

TEST(ReadBmp, PixelLimitPerCallOrProcessWide) {
    EXPECT_EQ(tamrik::default_read_pixel_limit, std::uint64_t{1} << 28);
    // This expects the process-wide limit untouched, so any test that changes it has to put it
    // back, as this one does at its end.
    EXPECT_EQ(tamrik::read_pixel_limit(), tamrik::default_read_pixel_limit);
    // 110 pixels with only 4 bytes of the 11 x 32 they need. Truncated therefore means that the
    // limit let the file through, and no large fixture is needed.
    const Bytes ten_by_eleven = fixture([](BmpFixture& f) { f.width = 10, f.height = 11; });
    const auto read_with = [&](std::uint64_t limit) {
        BmpImage image;
        tamrik::ReadOptions options = strict_options();
        options.pixel_limit = limit;
        return tamrik::read_bmp(image, ten_by_eleven.data(), ten_by_eleven.size(), options);
    };
    // The limit itself is allowed: 110 pixels fail at 109 and pass at 110.
    EXPECT_EQ(read_with(109), Status::too_many_pixels);
    EXPECT_EQ(read_with(110), Status::truncated);
    EXPECT_EQ(read_with(0), Status::truncated);  // the process-wide 2^28
    tamrik::set_read_pixel_limit(100);
    // The same call that passed above now fails: a limit of 0 is looked up at each read and not
    // remembered.
    EXPECT_EQ(read_with(0), Status::too_many_pixels);
    EXPECT_EQ(read_with(1000), Status::truncated);  // the call's own limit wins
    // The limit belongs to the process, so it is restored for the tests that run later. The checks
    // before it do not end the test on failure, so this line is reached.
    tamrik::set_read_pixel_limit(tamrik::default_read_pixel_limit);
}

TEST(ReadBmp, EveryStatusIsDescribed) {
    std::set<std::string> texts;
    // Walks the values by number, from the first status to the last. This relies on ok and
    // invalid_argument being the ends of an enumeration without gaps; a status added after
    // invalid_argument would go untested.
    for (int s = static_cast<int>(Status::ok); s <= static_cast<int>(Status::invalid_argument); ++s) {
        const std::string text = tamrik::describe(static_cast<Status>(s));
        EXPECT_FALSE(text.empty());
        // insert reports false for a text already there, so two statuses sharing a description
        // fail.
        EXPECT_TRUE(texts.insert(text).second) << text << " twice";
    }
}

TEST(SafeFread, AtTheEndShortAndWhole) {
    TempDir dir;
    write_bytes(dir.file("ten.bin"), hex("00 01 02 03 04 05 06 07 08 09"));
    std::FILE* stream = std::fopen(dir.file("ten.bin").c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    std::uint8_t buffer[8];
    // The filler 0xEE does not occur in the file, so a byte that still holds it was not written.
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_TRUE(tamrik::safe_fread(buffer, 2, 4, stream));  // whole: four 2-byte items
    EXPECT_EQ(buffer[7], 0x07);
    std::memset(buffer, 0xEE, sizeof buffer);
    // Two of the ten bytes are left, one item where four were asked for. The call fails, yet the
    // bytes it did get are in the buffer and the rest keeps its filler, so a caller must not take
    // false to mean an untouched buffer.
    EXPECT_FALSE(tamrik::safe_fread(buffer, 2, 4, stream));  // short: one item of four
    EXPECT_EQ(buffer[0], 0x08);
    EXPECT_EQ(buffer[1], 0x09);
    EXPECT_EQ(buffer[2], 0xEE);
    std::memset(buffer, 0xEE, sizeof buffer);
    // At the end of the file even one byte fails, and this time the buffer stays as it was.
    EXPECT_FALSE(tamrik::safe_fread(buffer, 1, 1, stream));  // already at the end: nothing read
    EXPECT_EQ(buffer[0], 0xEE);
    std::fclose(stream);
}

}  // namespace
