// The same bytes give the same result from every source: a path, a block
// of memory, an open file, a pipe, a FIFO by its path and /dev/stdin on a
// pipe, each read with the default options in a child process. Hostile
// headers and valid files alike; every refusal peaks within 16 MiB of an
// idle child's, whatever the source, and every read within the image's
// pixels (and, from a stream of unknown size, the bytes it held).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bmp_fixture.h"
#include "child_process.h"
#include "decode_digest.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"
#include "test_files.h"

using tamrik::BmpImage;
using tamrik::Status;
using namespace tamrik_test;

namespace {

// In KiB, the unit of peak_kib. This is the whole allowance for a refusal; a successful read gets
// more on top of it, in proportion to its pixels.
constexpr long bound_kib = 16 * 1024;

// Depth, size, colour table and pixels, hashed without memory of its own.
std::uint64_t image_hash(const BmpImage& image) {
    // The start value only has to be the same on both sides, since these hashes are compared with
    // each other and nothing else.
    std::uint64_t h = 1469598103934665603ull;
    const auto add = [&h](std::uint32_t v) {
        // Each value goes in as four bytes, lowest first: xor, then multiply modulo 2^64. Order
        // therefore counts, and two swapped pixels change the result.
        for (int k = 0; k < 4; ++k) h = (h ^ ((v >> (8 * k)) & 0xFF)) * 1099511628211ull;
    };
    const auto add_pixel = [&add](tamrik::Pixel p) {
        add(static_cast<std::uint32_t>(p.blue) | static_cast<std::uint32_t>(p.green) << 8 |
            static_cast<std::uint32_t>(p.red) << 16 | static_cast<std::uint32_t>(p.alpha) << 24);
    };
    add(static_cast<std::uint32_t>(image.bit_depth()));
    add(static_cast<std::uint32_t>(image.width()));
    add(static_cast<std::uint32_t>(image.height()));
    for (std::int32_t n = 0; image.has_color_table() && n < image.color_count(); ++n) add_pixel(image.get_color(n));
    for (std::int32_t j = 0; j < image.height(); ++j) {
        for (std::int32_t i = 0; i < image.width(); ++i) add_pixel(image.get_pixel(i, j));
    }
    return h;
}

struct Outcome {
    Status status;
    std::string detail;
    std::uint64_t hash;
};

// An empty string means the read matched; the child returns this text as its failure. The image is
// compared after a refusal too, so a refused read must leave the same image behind from any
// source.
std::string difference(const Outcome& expected, Status status, const tamrik::ReadInfo& info, const BmpImage& image) {
    std::ostringstream wrong;
    if (status != expected.status)
        wrong << "status " << status_word(status) << ", memory " << status_word(expected.status) << "; ";
    if (expected.detail != info.detail) wrong << "detail '" << info.detail << "', memory '" << expected.detail << "'; ";
    if (image_hash(image) != expected.hash) wrong << "a different image; ";
    return wrong.str();
}

// The qualified name picks the fixture's builder; a plain rle8 here would find this function
// first.
Bytes rle8(std::int32_t width, std::int32_t height, const Bytes& data) {
    return tamrik_test::build(tamrik_test::rle8(width, height, data));
}

// The payload length is independent of width and height, so a header can promise more rows than
// follow it. A stored row is 3 * width bytes rounded up to a multiple of 4: 900 for width 300, 12
// for width 3.
Bytes rows_24(std::int32_t width, std::int32_t height, std::size_t bytes) {
    BmpFixture f;
    f.width = width;
    f.height = height;
    f.payload.resize(bytes);
    // k * 7 alone repeats after 256 bytes; adding k / 251 shifts the pattern, so that a block read
    // from the wrong offset shows up in the hash.
    for (std::size_t k = 0; k < bytes; ++k) f.payload[k] = static_cast<std::uint8_t>(k * 7 + k / 251);
    return f.bytes();
}

struct Case {
    std::string name;
    Bytes file;
};

std::vector<Case> cases() {
    std::vector<Case> c;
    c.push_back({"24-bit 300 x 200", rows_24(300, 200, 900 * 200)});
    c.push_back({"24-bit 3 x 2, the last row without its padding", rows_24(3, 2, 12 + 9)});
    // One byte less than the case above: the last pixel lacks its third byte.
    c.push_back({"24-bit 3 x 2, cut inside the last row's pixels", rows_24(3, 2, 12 + 8)});
    // The header promises 16384 * 49152 bytes, 768 MiB of rows, and none follow.
    c.push_back({"24-bit 16384 x 16384 in 54 bytes", rows_24(16384, 16384, 0)});
    c.push_back({"24-bit 65535 x 65535", rows_24(65535, 65535, 16)});
    c.push_back({"RLE8 1000 x 1000 of only the end-of-bitmap code", rle8(1000, 1000, hex("00 01"))});
    // Two pixels, three deltas of 255 right and 255 rows on, then three pixels: the last run
    // starts at column 2 + 765 = 767, 765 rows from the first, and the codes between store no
    // pixels.
    c.push_back({"RLE8 1000 x 1000, deltas over most of it",
                 rle8(1000, 1000, hex("02 01 00 02 FF FF 00 02 FF FF 00 02 FF FF 03 00 00 01"))});
    {
        Bytes runs;
        // Eleven runs of 255 make 2805 pixels, not even one row of 16384.
        for (int k = 0; k < 11; ++k) runs.insert(runs.end(), {0xFF, 0x01});
        c.push_back({"RLE8 16384 x 16384 in 84 bytes, no end code", rle8(16384, 16384, runs)});
    }
    // The absolute run announces 16 pixels, but only three bytes follow.
    c.push_back({"RLE8 cut inside an absolute run", rle8(64, 64, hex("00 10 01 00 01"))});
    {
        Bytes lines;
        for (int k = 0; k < 100000; ++k) lines.insert(lines.end(), {0, 0});
        c.push_back({"RLE8 3 x 3 with 100,000 end-of-line codes", rle8(3, 3, lines)});
    }
    {
        BmpFixture f;
        // Added to the 14 bytes of the file header in 32-bit arithmetic, this size would wrap
        // round to 13.
        f.info_size = 0xFFFFFFFF;
        c.push_back({"biSize 0xFFFFFFFF", f.bytes()});
    }
    c.push_back({"empty", Bytes{}});
    c.push_back({"no signature", hex("42 41 00 00 00 00")});
    const std::string corpus = TAMRIK_BMPSUITE_DIR;
    for (const char* name : {"g/pal8rle.bmp", "g/pal4rle.bmp", "q/pal8rlecut.bmp", "q/pal4rletrns.bmp", "b/badrle.bmp",
                             "b/reallybig.bmp", "g/rgb32bf.bmp", "q/rgba32abf.bmp", "b/shortfile.bmp"}) {
        const std::string path = corpus + "/" + name;
        // A suite file that is not present is left out, not reported.
        if (std::filesystem::is_regular_file(path)) c.push_back({name, read_bytes(path)});
    }
    return c;
}

// Writes the bytes on a thread of its own to the descriptor that open()
// gives there, and closes it; a reader that stops early ends the write
// (SIGPIPE is ignored in the child).
class Writer {
public:
    // The open callable is copied into the thread and runs there, so an open that blocks does not
    // hold up the reader. The bytes are only referenced and must outlive the Writer.
    template <class Open>
    Writer(Open open, const Bytes& bytes)
        : thread_([open, &bytes] {
              const int fd = open();
              std::size_t done = 0;
              while (fd >= 0 && done < bytes.size()) {
                  // A pipe may take only part of the data at a time, so the loop goes on from what
                  // was accepted.
                  const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                  if (n <= 0) break;
                  done += static_cast<std::size_t>(n);
              }
              // Without this close a reader of the pipe would wait for more bytes and never see
              // the end of the file.
              if (fd >= 0) ::close(fd);
          }) {}
    // Joining waits for the write to end, so the read end must be closed by now, or a writer
    // blocked on a full pipe would never return.
    ~Writer() { thread_.join(); }

private:
    std::thread thread_;
};

// The order must match source_names, and the test's loop casts 0 to 5 to these values.
enum class Source { path, memory, file_stream, pipe_stream, fifo, dev_stdin };
const char* const source_names[] = {"path", "memory", "open file", "pipe", "FIFO", "/dev/stdin"};

// Meant for a child process: the /dev/stdin case replaces descriptor 0 and then closes it.
Status read_from(Source source, const Bytes& bytes, const std::string& path, const std::string& fifo, BmpImage& image,
                 tamrik::ReadInfo& info) {
    switch (source) {
        case Source::path: return tamrik::read_bmp(image, path.c_str(), {}, &info);
        case Source::memory: return tamrik::read_bmp(image, bytes.data(), bytes.size(), {}, &info);
        case Source::file_stream: {
            std::FILE* stream = std::fopen(path.c_str(), "rb");
            const Status status = tamrik::read_bmp(image, stream, {}, &info);
            if (stream != nullptr) std::fclose(stream);
            return status;
        }
        case Source::pipe_stream: {
            int fds[2];
            if (::pipe(fds) != 0) return Status::invalid_argument;
            std::FILE* stream = ::fdopen(fds[0], "rb");
            Status status;
            {
                // The inner block sets the order: fclose shuts the read end first, then the Writer
                // is joined. After an early refusal that close is what makes a blocked write fail
                // and the thread finish.
                Writer writer([fd = fds[1]] { return fd; }, bytes);
                status = tamrik::read_bmp(image, stream, {}, &info);
                std::fclose(stream);
            }
            return status;
        }
        case Source::fifo: {
            // The writer's open waits for the reader's.
            Writer writer([&fifo] { return ::open(fifo.c_str(), O_WRONLY); }, bytes);
            // The result is computed before the Writer is destroyed, so the FIFO has been read
            // before the join.
            return tamrik::read_bmp(image, fifo.c_str(), {}, &info);
        }
        case Source::dev_stdin: {
            int fds[2];
            // After dup2 the original descriptor is closed, which leaves descriptor 0 as the one
            // read end held here; closing it later releases the writer.
            if (::pipe(fds) != 0 || ::dup2(fds[0], 0) < 0) return Status::invalid_argument;
            ::close(fds[0]);
            Status status;
            {
                Writer writer([fd = fds[1]] { return fd; }, bytes);
                status = tamrik::read_bmp(image, "/dev/stdin", {}, &info);
                ::close(0);
            }
            return status;
        }
    }
    return Status::invalid_argument;
}

TEST(Sources, SameBytesSameResultWithinMemoryBounds) {
    TempDir dir;
    const std::string path = dir.file("in.bmp");
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        write_bytes(path, c.file);
        BmpImage reference;
        tamrik::ReadInfo info;
        // The parent's read from memory sets the expected outcome. Memory is also among the
        // sources below, since the peak is measured only in a child.
        const Status status = tamrik::read_bmp(reference, c.file.data(), c.file.size(), {}, &info);
        const Outcome expected{status, info.detail, image_hash(reference)};
        // Widened before multiplying, because a large image's pixel count can exceed 32 bits.
        const std::uint64_t pixels =
            static_cast<std::uint64_t>(reference.width()) * static_cast<std::uint64_t>(reference.height());
        for (int s = 0; s < 6; ++s) {
            const Source source = static_cast<Source>(s);
            SCOPED_TRACE(source_names[s]);
            const ChildRun run = run_in_child([&] {
                std::signal(SIGPIPE, SIG_IGN);
                BmpImage image;
                tamrik::ReadInfo got;
                const Status read = read_from(source, c.file, path, fifo, image, got);
                return difference(expected, read, got, image);
            });
            EXPECT_TRUE(run.exited_normally) << run.failure;
            EXPECT_EQ(run.failure, "");
            long limit = bound_kib;
            if (tamrik::has_image(status)) {
                const bool held =
                    source == Source::pipe_stream || source == Source::fifo || source == Source::dev_stdin;
                // Four bytes a pixel, plus twice the file for streams. For the 300 x 200 case
                // through a pipe: (240000 + 2 * 180054) / 1024 = 586, so the limit is 16970 KiB;
                // by path it is 16384 + 234 = 16618.
                limit += static_cast<long>((4 * pixels + (held ? 2 * c.file.size() : 0)) / 1024);
            }
            EXPECT_LT(run.peak_kib, limit) << "peak memory beyond an idle child's, KiB";
            std::printf("  %-50s %-10s %-15s %8ld KiB\n", c.name.c_str(), source_names[s], status_word(status),
                        run.peak_kib);
        }
    }
}

}  // namespace
