#pragma once

// Reading and writing BMP files: from and to paths, open streams, memory
// and byte sinks, with a status for every outcome.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tamrik/bmp_image.h"
#include "tamrik/status.h"

namespace tamrik {

// The largest width x height that the reader accepts from a header; larger
// images are refused before anything is allocated. Process-wide; by default
// 2^28 pixels (1 GiB of pixel memory).
constexpr std::uint64_t default_read_pixel_limit = std::uint64_t{1} << 28;
std::uint64_t read_pixel_limit();
void set_read_pixel_limit(std::uint64_t pixels);

// strict: the rules of BmpImage::read_file. all: every BMP variant the full
// decoder knows.
enum class Formats : std::uint8_t { strict, all };

struct ReadOptions {
    // Pixels a header may announce; 0 takes the process-wide read_pixel_limit().
    std::uint64_t pixel_limit = 0;
    Formats formats = Formats::strict;
    // Full decoder only: read a file whose data is shorter than its header
    // announces as far as it goes (truncated) instead of refusing it before
    // any pixel memory is allocated.
    bool allow_truncated = false;
    // Threads that unpack the rows of a large image, the caller's among them,
    // while the caller's reads them in file order; 0 takes one per processor
    // the process may run on, a negative count the caller's alone. Small
    // images use fewer, and run-length compressed files one.
    // The image and status are the same for every count.
    int threads = 1;
};

// What a read found beside its status.
struct ReadInfo {
    // A static text naming the cause of unsupported or bad_header, e.g.
    // "RLE8 compression", "top-down rows", "2 bits per pixel"; "" otherwise.
    const char* detail = "";
    // The file's own layout, as far as its headers were read.
    std::uint32_t header_size = 0;
    std::int32_t bit_depth = 0;
    std::uint32_t compression = 0;
    bool top_down = false;
    // The image carries alpha (BmpImage::has_alpha): the full decoder read
    // an alpha channel, or left pixels unset. Never after a strict read.
    bool has_alpha = false;
};

// Reads a BMP file into image. The image states after each outcome are those
// of BmpImage::read_file. Decoding from memory gives exactly what reading the
// same bytes from a file gives.
Status read_bmp(BmpImage& image, const char* path, const ReadOptions& options = {}, ReadInfo* info = nullptr);
Status read_bmp(BmpImage& image, const std::uint8_t* data, std::size_t size, const ReadOptions& options = {},
                ReadInfo* info = nullptr);
// From an open stream at the file's first byte; the stream stays open.
Status read_bmp(BmpImage& image, std::FILE* stream, const ReadOptions& options = {}, ReadInfo* info = nullptr);

// How a path is written. direct: into the target as it is opened ("wb").
// atomic: into a new file beside the target (same folder, unique name),
// flushed to the device and then renamed over the target, so that a failed
// write or a crash leaves the old file intact; on failure the temporary file
// is removed. A replaced file keeps its permission bits (POSIX).
enum class Replace : std::uint8_t { direct, atomic };

struct WriteOptions {
    // Paths only; the memory, sink and stream forms ignore it.
    Replace replace = Replace::direct;
    // 32 bits: a 124-byte (BITMAPV5) header with bit-field masks including
    // alpha 0xFF000000 and the sRGB colour space, so that viewers show the
    // alpha: the pixels' alpha where the image has_alpha(), 255 where it
    // does not. The default file keeps the 40-byte header and the bytes of
    // write_file; other depths ignore it.
    bool keep_alpha = false;
    // Threads that pack the rows of a large image, the caller's among them;
    // 0 takes one per processor the process may run on, a negative count the
    // caller's alone. Small images use fewer. The bytes are the same for
    // every count, and a sink is called on the caller's thread only.
    int threads = 1;
};

// Receives the file's bytes in order, in pieces of at least one byte;
// returns false to stop the write (write_failed).
using WriteSink = bool (*)(void* context, const std::uint8_t* data, std::size_t size);

// Writes image as a BMP file: the bytes of BmpImage::write_file (with the
// default options). Every form gives ok or the first of
//   invalid_argument  a null path, sink or stream,
//   too_large         the file would not fit the header's 32-bit size fields,
//   out_of_memory     no memory for the row buffers (or for out),
// which come before anything is created, opened or emitted, then
//   cannot_open       the file cannot be created,
//   write_failed      a write, flush, close or rename failed, or the sink
//                     stopped; a direct write leaves what was written.
Status write_bmp(const BmpImage& image, const char* path, const WriteOptions& options = {});
// The file's bytes replace the contents of out; out is empty after a failure.
Status write_bmp(const BmpImage& image, std::vector<std::uint8_t>& out, const WriteOptions& options = {});
Status write_bmp(const BmpImage& image, WriteSink sink, void* context, const WriteOptions& options = {});
// At the stream's position; the stream stays open and is flushed.
Status write_bmp(const BmpImage& image, std::FILE* stream, const WriteOptions& options = {});

// One block read of item_count items of item_size bytes. False at once,
// reading nothing, when the stream's end-of-file indicator is already set;
// otherwise true when every item arrived. Every byte that arrives is stored.
bool safe_fread(void* buffer, std::size_t item_size, std::size_t item_count, std::FILE* stream);

}  // namespace tamrik
