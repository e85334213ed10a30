// The forms of write_bmp (path, std::filesystem::path, memory, sink,
// stream) and their statuses: each gives the bytes of write_file, and each
// refusal comes before anything is created or emitted.

#include <algorithm>

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "strict_options.h"
#include "tamrik/bmp.h"
#include "tamrik/bmp_paths.h"
#include "test_files.h"

using tamrik::BmpImage;
using tamrik::Pixel;
using tamrik::Replace;
using tamrik::Status;
using tamrik::WriteOptions;
using namespace tamrik_test;
namespace fs = std::filesystem;

namespace {

// Random colours and alphas, and at 1, 4 and 8 bits a random colour table.
BmpImage picture(int width, int height, int depth, unsigned seed) {
    // A fixed seed makes the picture repeatable, so a failure at one depth and size can be run
    // again with the same pixels.
    std::mt19937 random(seed);
    const auto pixel = [&] {
        // The braces fix the order of the four draws from left to right; with a parenthesised call
        // the order would be the compiler's choice and the pictures could differ between builds.
        return Pixel{static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random()),
                     static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random())};
    };
    BmpImage image;
    image.set_size(width, height);
    // The depth has to be set before the loop below, which asks the image whether it has a colour
    // table and how many entries that table holds.
    image.set_bit_depth(depth);
    for (int n = 0; image.has_color_table() && n < image.color_count(); ++n) image.set_color(n, pixel());
    for (int j = 0; j < height; ++j) {
        // Pixels are drawn independently of the colour table, so at 1, 4 and 8 bits the writer
        // generally has to choose an index for a colour the table does not hold.
        for (int i = 0; i < width; ++i) image.at(i, j) = pixel();
    }
    // The seed also goes into the horizontal resolution, so pictures of different seeds differ in
    // their headers as well as in their pixels.
    image.set_pels_per_meter(static_cast<std::int32_t>(seed), 0);
    return image;
}

WriteOptions options_of(Replace replace, bool keep_alpha) {
    WriteOptions options;
    options.replace = replace;
    options.keep_alpha = keep_alpha;
    return options;
}

// Takes an fs::path rather than a narrow string, so that names beyond ASCII survive on Windows. A
// file that does not open gives empty Bytes, which then fails the caller's comparison.
Bytes read_path(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns bare file names, without the folder. The order of a directory_iterator is unspecified,
// so callers compare lists of at most one name or only the size.
std::vector<fs::path> folder_entries(const std::string& folder) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

// Collects what a sink receives; stops (returns false) at call stop_at.
struct Collector {
    Bytes bytes;
    // Counts the refused call too: a sink that stops at call n ends with calls equal to n + 1.
    std::size_t calls = 0;
    std::size_t empty_calls = 0;
    // The largest std::size_t, a call number that is not reached, so by default the sink takes
    // everything.
    std::size_t stop_at = static_cast<std::size_t>(-1);

    // Static, so that it converts to a plain function pointer; the Collector itself travels
    // through context and must outlive the write.
    static bool sink(void* context, const std::uint8_t* data, std::size_t size) {
        auto& self = *static_cast<Collector*>(context);
        if (size == 0) ++self.empty_calls;
        // The count goes up even when the call is refused, and the refused piece is not stored.
        // With stop_at = 2, calls 0 and 1 are appended, the third returns false, and calls ends at
        // 3.
        if (self.calls++ == self.stop_at) return false;
        self.bytes.insert(self.bytes.end(), data, data + size);
        return true;
    }
};

// GoogleTest builds a new fixture object for each test, so no test sees another's files. The
// checks on the folder's entries depend on this.
class WriteForms : public ::testing::Test {
protected:
    TempDir dir;
};

// Several tiles of rows at the tallest size.
TEST_F(WriteForms, EveryFormGivesTheBytesOfWriteFile) {
    const std::string target = dir.file("out.bmp");
    unsigned seed = 0;
    for (int depth : {1, 4, 8, 16, 24, 32}) {
        // The odd widths bring in row padding: 5 pixels at 24 bits are 15 bytes, padded to 16, and
        // 33 pixels at 1 bit need 5 bytes, padded to 8.
        for (auto [width, height] : {std::pair{1, 1}, {5, 3}, {33, 300}}) {
            const BmpImage image = picture(width, height, depth, ++seed);
            ASSERT_TRUE(image.write_file(target.c_str()));
            // Read at once, because the same target is overwritten by the path forms further down.
            const Bytes reference = read_bytes(target);
            for (bool keep_alpha : {false, true}) {
                SCOPED_TRACE(::testing::Message()
                             << depth << " bits, " << width << " x " << height << (keep_alpha ? ", keep_alpha" : ""));
                const WriteOptions direct = options_of(Replace::direct, keep_alpha);
                // The vector starts with three bytes of its own, so a write that appended instead
                // of replacing the contents would not match the reference.
                Bytes memory = {1, 2, 3};
                ASSERT_EQ(write_bmp(image, memory, direct), Status::ok);
                // Only a 32-bit image written with its alpha differs.
                EXPECT_EQ(memory == reference, !(keep_alpha && depth == 32));

                for (Replace replace : {Replace::direct, Replace::atomic}) {
                    // Puts a short foreign file in the way, so both ways of replacing have to deal
                    // with an existing target and a write that did nothing would be noticed.
                    write_bytes(target, {9, 9});
                    EXPECT_EQ(write_bmp(image, target.c_str(), options_of(replace, keep_alpha)), Status::ok);
                    EXPECT_EQ(read_bytes(target), memory);
                    EXPECT_EQ(write_bmp(image, fs::path(target), options_of(replace, keep_alpha)), Status::ok);
                    EXPECT_EQ(read_bytes(target), memory);
                    // The target must be the only entry: an atomic write that left its temporary
                    // file behind would show up here.
                    EXPECT_EQ(folder_entries(dir.path()), std::vector<fs::path>{"out.bmp"});
                }

                Collector collector;
                ASSERT_EQ(write_bmp(image, &Collector::sink, &collector, direct), Status::ok);
                EXPECT_EQ(collector.bytes, memory);
                EXPECT_EQ(collector.empty_calls, 0u);

                // A stream is written at its position and left open.
                const std::string streamed = dir.file("stream.bin");
                std::FILE* stream = std::fopen(streamed.c_str(), "wb");
                ASSERT_NE(stream, nullptr);
                // Two bytes ahead of the image show that the write starts at the stream's current
                // position and does not seek back to the start.
                std::fputs("ab", stream);
                EXPECT_EQ(write_bmp(image, stream, direct), Status::ok);
                // write_stream takes no options and writes the default form, so it is compared
                // only where memory holds that form too. The file is then "ab", the image twice
                // and "z"; with keep_alpha it is "ab", the image once and "z".
                if (!keep_alpha) {
                    EXPECT_TRUE(image.write_stream(stream));
                }
                // Succeeds only if the stream is still open, and lands in the right place only if
                // the position was left just after the image.
                std::fputs("z", stream);
                // Closing flushes the buffered bytes, so it has to come before the file is read
                // back.
                ASSERT_EQ(std::fclose(stream), 0);
                Bytes expected = {'a', 'b'};
                expected.insert(expected.end(), memory.begin(), memory.end());
                if (!keep_alpha) expected.insert(expected.end(), memory.begin(), memory.end());
                expected.push_back('z');
                EXPECT_EQ(read_bytes(streamed), expected);
                // The folder check in the next round expects out.bmp alone, so this second file
                // has to go first.
                fs::remove(streamed);
            }
        }
    }
}

// BITMAPV5HEADER: the 40-byte fields with 124 and bit fields, the masks of
// blue, green, red, alpha bytes, 'sRGB', no end points or gamma, intent
// LCS_GM_IMAGES, no profile; then the rows of the default file.
TEST_F(WriteForms, AlphaHeaderAtThirtyTwoBits) {
    BmpImage image = picture(2, 2, 32, 7);
    // The two resolutions are told apart in the header below: the horizontal 0 is written as C4
    // 0E, which is 3780, while 2835 is kept as 13 0B.
    image.set_pels_per_meter(0, 2835);
    Bytes plain;
    Bytes alpha;
    ASSERT_EQ(write_bmp(image, plain), Status::ok);
    ASSERT_EQ(write_bmp(image, alpha, options_of(Replace::direct, true)), Status::ok);
    const Bytes header =
        hex("42 4D 9A 00 00 00 00 00 00 00 8A 00 00 00"
            " 7C 00 00 00 02 00 00 00 02 00 00 00 01 00 20 00 03 00 00 00 10 00 00 00 C4 0E 00 00"
            " 13 0B 00 00 00 00 00 00 00 00 00 00"
            " 00 00 FF 00 00 FF 00 00 FF 00 00 00 00 00 00 FF 42 47 52 73"
            " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
            " 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
            " 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    ASSERT_EQ(header.size(), 138u);
    // 14 bytes of file header and 124 of info header make 138, the 8A at offset 10; four pixels of
    // 4 bytes bring the file to 154, the 9A at offset 2.
    ASSERT_EQ(alpha.size(), 154u);
    EXPECT_EQ(Bytes(alpha.begin(), alpha.begin() + 138), header);
    // A picture drawn without alpha of its own is written opaque.
    Bytes opaque(plain.begin() + 54, plain.end());
    // The default file's rows start at 54, after headers of 14 and 40 bytes. Alpha is the last of
    // each pixel's four bytes, so steps of 4 from index 3 reach just the alphas.
    for (std::size_t k = 3; k < opaque.size(); k += 4) opaque[k] = 255;
    EXPECT_EQ(Bytes(alpha.begin() + 138, alpha.end()), opaque);

    // Only the flag changes, not the pixels: now the stored alphas go out instead of 255, and the
    // rows equal those of the default file, which carries the stored alphas in either case.
    image.set_has_alpha(true);
    ASSERT_EQ(write_bmp(image, alpha, options_of(Replace::direct, true)), Status::ok);
    EXPECT_EQ(Bytes(alpha.begin(), alpha.begin() + 138), header);
    EXPECT_EQ(Bytes(alpha.begin() + 138, alpha.end()), Bytes(plain.begin() + 54, plain.end()));
    EXPECT_EQ(alpha[138 + 3], image.at(0, 1).alpha);  // bottom row first, alpha in the fourth byte
}

TEST_F(WriteForms, SinkThatStopsEndsTheWriteAsFailed) {
    // Rows of 6000 bytes, 600 of them, give 3.6 million bytes of pixels, enough for the writer to
    // hand them over in several pieces.
    const BmpImage image = picture(2000, 600, 24, 3);
    Collector whole;
    ASSERT_EQ(write_bmp(image, &Collector::sink, &whole), Status::ok);
    ASSERT_GE(whole.calls, 4u);  // the headers, then the rows in several pieces
    // Stops at the first call, the second, one in the middle and the last; the last shows that a
    // refusal is reported even when no piece would have followed.
    for (std::size_t stop_at : {std::size_t{0}, std::size_t{1}, whole.calls / 2, whole.calls - 1}) {
        Collector stopping;
        stopping.stop_at = stop_at;
        EXPECT_EQ(write_bmp(image, &Collector::sink, &stopping), Status::write_failed) << stop_at;
        EXPECT_EQ(stopping.calls, stop_at + 1) << "no call after the sink stopped";
        // What the sink accepted must be a prefix of the full output. At stop_at = 0 nothing was
        // accepted and the empty range compares equal.
        EXPECT_TRUE(std::equal(stopping.bytes.begin(), stopping.bytes.end(), whole.bytes.begin()));
    }
}

TEST_F(WriteForms, RefusalsCreateNothing) {
    const BmpImage image = picture(3, 2, 24, 1);
    const std::string missing = dir.file("missing/out.bmp");
    std::vector<std::uint8_t> memory = {1};
    tamrik::WriteInfo info;
    // One row of the table of refusals. The write is held in a std::function so that calls to
    // different overloads can run through the same loop; the lambdas capture by reference, so the
    // options, the path and info must stay alive until the loop ends.
    struct Case {
        const char* name;
        std::function<Status()> write;
        Status expected;
        const char* detail;  // in info: the path forms set it, the others leave it
    };
    const WriteOptions atomic = options_of(Replace::atomic, false);
    const WriteOptions direct = options_of(Replace::direct, false);
    const char* no_folder = "the folder does not exist";
    const Case cases[] = {
        {"null path", [&] { return write_bmp(image, static_cast<const char*>(nullptr), direct, &info); },
         Status::invalid_argument, ""},
        {"null path, atomic", [&] { return write_bmp(image, static_cast<const char*>(nullptr), atomic, &info); },
         Status::invalid_argument, ""},
        {"null sink", [&] { return write_bmp(image, tamrik::WriteSink{}, nullptr); }, Status::invalid_argument,
         "stale"},
        {"null stream", [&] { return write_bmp(image, static_cast<std::FILE*>(nullptr)); }, Status::invalid_argument,
         "stale"},
        {"missing folder", [&] { return write_bmp(image, missing.c_str(), direct, &info); }, Status::cannot_open,
         no_folder},
        {"missing folder, atomic", [&] { return write_bmp(image, missing.c_str(), atomic, &info); },
         Status::cannot_open, no_folder},
        {"missing folder, path", [&] { return write_bmp(image, fs::path(missing), atomic, &info); },
         Status::cannot_open, no_folder},
        {"a folder", [&] { return write_bmp(image, dir.path().c_str(), direct, &info); }, Status::cannot_open,
         "is a folder"},
        {"a folder, atomic", [&] { return write_bmp(image, dir.path().c_str(), atomic, &info); }, Status::cannot_open,
         "is a folder"},
        {"a folder, path", [&] { return write_bmp(image, fs::path(dir.path()), atomic, &info); }, Status::cannot_open,
         "is a folder"},
    };
    const fs::path parent = fs::path(dir.path()).parent_path();
    // Counts the parent's entries whose names begin with the test folder's name, the folder itself
    // included. When the target is the folder, a temporary file named after it would lie beside
    // it, where folder_entries does not look.
    const auto beside = [&] {
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(parent)) {
            count += entry.path().filename().string().rfind(fs::path(dir.path()).filename().string(), 0) == 0;
        }
        return count;
    };
    const std::size_t before = beside();
    for (const Case& c : cases) {
        // Refilled for each case, so a form that sets info is told apart from one that was not
        // given it: the null sink and null stream cases must still read "stale".
        info = {"stale", -1};
        EXPECT_EQ(c.write(), c.expected) << c.name;
        EXPECT_STREQ(info.detail, c.detail) << c.name;
        if (c.expected == Status::cannot_open) {
            EXPECT_NE(info.system_error, 0) << c.name;
            EXPECT_NE(tamrik::system_error_text(info.system_error), "") << c.name;
        }
        // Also shows that a missing folder in the target's path is not created on the way.
        EXPECT_TRUE(folder_entries(dir.path()).empty()) << c.name;
        EXPECT_EQ(beside(), before) << c.name << ": a temporary file was left beside the folder";
    }
    EXPECT_FALSE(image.write_file(nullptr));
    EXPECT_FALSE(image.write_stream(nullptr));
    EXPECT_EQ(tamrik::system_error_text(0), "");
}

// The smallest image beyond the 32-bit size fields: 2^30 pixels at 32 bits,
// 4 GiB left unset (so never touched) and refused before any byte goes out.
TEST_F(WriteForms, TooLargeIsRefusedBeforeAnythingIsCreated) {
    BmpImage image;
    // False means that the pixels could not be allocated, which says nothing about the writer, so
    // the test is skipped rather than failed.
    if (!image.set_size_for_overwrite(1, 1 << 30)) GTEST_SKIP() << "no 4 GiB of address space for the pixels";
    image.set_bit_depth(32);
    const std::string target = dir.file("too-large.bmp");
    for (Replace replace : {Replace::direct, Replace::atomic}) {
        EXPECT_EQ(write_bmp(image, target.c_str(), options_of(replace, false)), Status::too_large);
        // keep_alpha is on here, so the longer alpha header goes through the same refusal as the
        // plain one above.
        EXPECT_EQ(write_bmp(image, fs::path(target), options_of(replace, true)), Status::too_large);
    }
    EXPECT_FALSE(image.write_file(target.c_str()));
    EXPECT_TRUE(folder_entries(dir.path()).empty());
    Bytes memory = {1, 2};
    EXPECT_EQ(write_bmp(image, memory), Status::too_large);
    // A refused write still empties the vector, so the caller is not left with old bytes that
    // could pass for an image.
    EXPECT_TRUE(memory.empty());
    Collector collector;
    EXPECT_EQ(write_bmp(image, &Collector::sink, &collector), Status::too_large);
    EXPECT_EQ(collector.calls, 0u);
    const std::string streamed = dir.file("stream.bin");
    std::FILE* stream = std::fopen(streamed.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(write_bmp(image, stream), Status::too_large);
    EXPECT_FALSE(image.write_stream(stream));
    // ftell counts bytes still in the stream's buffer, so 0 means that not even a header was put
    // there.
    EXPECT_EQ(std::ftell(stream), 0);
    std::fclose(stream);
}

// A name beyond ASCII: on Windows the path forms open it by its wide name;
// a missing one reads as a file that does not open.
TEST_F(WriteForms, PathFormsTakeAnyFileName) {
    const BmpImage image = picture(4, 3, 8, 5);
    Bytes memory;
    ASSERT_EQ(write_bmp(image, memory), Status::ok);
    // u8path takes the bytes as UTF-8 whatever the system's narrow encoding is, so the name is the
    // same on each platform.
    const fs::path name = fs::u8path(u8"Bild \u00e9\u00df \u4e2d\u6587 \u03a9.bmp");
    const fs::path target = fs::path(dir.path()) / name;
    for (Replace replace : {Replace::direct, Replace::atomic}) {
        EXPECT_EQ(write_bmp(image, target, options_of(replace, false)), Status::ok);
        // Comparing the name itself shows that the file was created under exactly this name, and
        // that the atomic write left no other file.
        EXPECT_EQ(folder_entries(dir.path()), std::vector<fs::path>{name});
        EXPECT_EQ(read_path(target), memory);
    }
    BmpImage read;
    ASSERT_EQ(read_bmp(read, target, tamrik_test::strict_options()), Status::ok);
    Bytes again;
    ASSERT_EQ(write_bmp(read, again), Status::ok);
    // Reading the file and writing it again must give the same bytes, which covers the colour
    // table, the indices and the resolutions in one comparison.
    EXPECT_EQ(again, memory);
    tamrik::ReadInfo info;
    EXPECT_EQ(read_bmp(read, fs::path(dir.path()) / fs::u8path(u8"fehlt é.bmp"), {}, &info), Status::cannot_open);
    // A failed read does not leave the 4 x 3 picture of 8 bits from the read before: the image is
    // back to 1 bit and a width of 1.
    EXPECT_EQ(read.width(), 1);
    EXPECT_EQ(read.bit_depth(), 1);
}

// A medium with no room: the rows or the final flush fail.
TEST_F(WriteForms, FullDeviceIsAFailedWrite) {
    const std::string device = full_device(dir);
    if (device.empty()) GTEST_SKIP() << "no full device can be made here";
    // The small picture is only 90 bytes, 54 of headers and three rows of 12, and can fit whole in
    // a stream's buffer, so its error may appear only at the flush. The large one has 2.7 million
    // bytes of pixels and fails while the rows go out.
    for (auto [width, height] : {std::pair{3, 3}, {3000, 300}}) {
        const BmpImage image = picture(width, height, 24, 2);
        EXPECT_EQ(write_bmp(image, device.c_str()), Status::write_failed);
        std::FILE* full = std::fopen(device.c_str(), "wb");
        ASSERT_NE(full, nullptr);
        // The failure must be known when write_bmp returns. Bytes left in the buffer until fclose
        // would let the small picture pass as written.
        EXPECT_EQ(write_bmp(image, full), Status::write_failed);
        std::fclose(full);
        // A path and a stream name the same cause.
        tamrik::WriteInfo path_info, stream_info;
        EXPECT_EQ(write_bmp(image, device.c_str(), {}, &path_info), Status::write_failed);
        full = std::fopen(device.c_str(), "wb");
        ASSERT_NE(full, nullptr);
        EXPECT_EQ(write_bmp(image, full, {}, &stream_info), Status::write_failed);
        std::fclose(full);
        EXPECT_EQ(stream_info.system_error, ENOSPC);
        EXPECT_EQ(path_info.system_error, ENOSPC);
        EXPECT_STREQ(stream_info.detail, "no space left on the device");
        EXPECT_STREQ(path_info.detail, stream_info.detail);
    }
}

// Every form takes a trailing WriteInfo*: it gives the cause of a failed
// write and is emptied by a write that does not fail so.
TEST_F(WriteForms, EveryFormTakesAWriteInfo) {
    const BmpImage image = picture(5, 3, 8, 4);
    // Neither member is empty, so a form that forgot to clear its info would be caught.
    const tamrik::WriteInfo stale{"stale", 1};
    tamrik::WriteInfo info = stale;
    std::vector<std::uint8_t> memory;
    EXPECT_EQ(write_bmp(image, memory, {}, &info), Status::ok);
    EXPECT_STREQ(info.detail, "");
    EXPECT_EQ(info.system_error, 0);

    Collector stopping;
    stopping.stop_at = 0;
    info = stale;
    EXPECT_EQ(write_bmp(image, &Collector::sink, &stopping, {}, &info), Status::write_failed);
    EXPECT_STREQ(info.detail, "the sink stopped the write");
    // The sink's refusal is not an error of the system, so the cause stands in detail alone and
    // the number is 0.
    EXPECT_EQ(info.system_error, 0);
    info = stale;
    EXPECT_EQ(write_bmp(image, tamrik::WriteSink{nullptr}, nullptr, {}, &info), Status::invalid_argument);
    EXPECT_STREQ(info.detail, "");

    // A stream open for reading only takes no bytes.
    const std::string name = dir.file("read-only.bmp");
    // Opening with "rb" needs an existing file, so one is written first.
    ASSERT_EQ(write_bmp(image, name.c_str()), Status::ok);
    std::FILE* read_only = std::fopen(name.c_str(), "rb");
    ASSERT_NE(read_only, nullptr);
    info = stale;
    EXPECT_EQ(write_bmp(image, read_only, {}, &info), Status::write_failed);
    std::fclose(read_only);
    // Here the cause is the other way round from the stopped sink: the system's number is given
    // and detail stays empty.
    EXPECT_EQ(info.system_error, EBADF);
    EXPECT_STREQ(info.detail, "");
    info = stale;
    EXPECT_EQ(write_bmp(image, static_cast<std::FILE*>(nullptr), {}, &info), Status::invalid_argument);
    EXPECT_EQ(info.system_error, 0);
}

#ifdef _WIN32
// What Windows' atomic write must not replace: a read-only file is refused
// as a direct write refuses it, a file with two names and a device are
// written in place.
TEST_F(WriteForms, AtomicWriteOnWindowsReplacesOnlyAWritableFileOfOneName) {
    const BmpImage image = picture(5, 4, 24, 3);
    Bytes bytes;
    ASSERT_EQ(write_bmp(image, bytes), Status::ok);
    const Bytes old = {1, 2, 3};
    const WriteOptions atomic = options_of(Replace::atomic, false);
    tamrik::WriteInfo info;

    const std::string read_only = dir.file("read-only.bmp");
    write_bytes(read_only, old);
    ASSERT_TRUE(SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(write_bmp(image, read_only.c_str(), atomic, &info), Status::cannot_open);
    EXPECT_STREQ(info.detail, "not writable");
    EXPECT_EQ(read_bytes(read_only), old);
    // Windows can refuse to delete a file that carries the read-only attribute, so it is cleared
    // before the folder is cleaned up.
    SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);

    const std::string first = dir.file("first.bmp"), second = dir.file("second.bmp");
    write_bytes(first, old);
    // Both names now lead to one file. Renaming a new file over the first name would leave the old
    // bytes under the second, so equal bytes under both show a write in place.
    ASSERT_TRUE(CreateHardLinkA(second.c_str(), first.c_str(), nullptr));
    EXPECT_EQ(write_bmp(image, first.c_str(), atomic), Status::ok);
    EXPECT_EQ(read_bytes(first), bytes);
    EXPECT_EQ(read_bytes(second), bytes);

    EXPECT_EQ(write_bmp(image, "NUL", atomic), Status::ok);
    // The three are read-only.bmp, first.bmp and second.bmp; writing to the NUL device adds none.
    EXPECT_EQ(folder_entries(dir.path()).size(), 3u) << "a temporary file was left";
}
#endif

}  // namespace
