#pragma once

// Reading and writing BMP files: from and to paths, open streams, memory
// and byte sinks, with a status for every outcome.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "tamrik/bmp_image.h"
#include "tamrik/export.h"
#include "tamrik/status.h"
#include "tamrik/threads.h"

namespace tamrik {

// The largest width x height that the reader accepts from a header; larger
// images are refused before anything is allocated. Process-wide; by default
// 2^28 pixels (1 GiB of pixel memory).
constexpr std::uint64_t default_read_pixel_limit = std::uint64_t{1} << 28;
TAMRIK_API std::uint64_t read_pixel_limit();
TAMRIK_API void set_read_pixel_limit(std::uint64_t pixels);

// all: every BMP variant the full decoder knows, the default. strict: the
// rules of BmpImage::read_file (bottom-up rows of 1, 4, 8, 16, 24 or 32
// bits, uncompressed or 16-bit bit fields, a 40-byte header or longer); its
// refusal of a layout that `all` reads says so in ReadInfo::detail, e.g.
// "RLE8 compression; read with Formats::all".
enum class Formats : std::uint8_t { strict, all };

struct ReadOptions {
    // Pixels a header may announce; 0 takes the process-wide read_pixel_limit().
    std::uint64_t pixel_limit = 0;
    Formats formats = Formats::all;
    // Full decoder only: read a file whose data is shorter than its header
    // announces (stored rows missing, RLE data that ends before its
    // end-of-bitmap code and its last row) as far as it goes (truncated),
    // instead of refusing it before any pixel memory is allocated. A last
    // row that lacks only its padding is read whole either way.
    bool allow_truncated = false;
    // Threads that unpack the rows of a large image while the caller's reads
    // them in file order, as thread_count (tamrik/threads.h) takes the
    // count; run-length compressed files use one. The image and status are
    // the same for every count.
    int threads = 1;
};

// What a read found beside its status.
struct ReadInfo {
    // A static text naming the cause of unsupported, bad_header or
    // cannot_open, e.g. "RLE8 compression", "top-down rows", "is a folder";
    // "" otherwise.
    const char* detail = "";
    // Behind cannot_open: the system's error number (errno), 0 when there
    // was none.
    int system_error = 0;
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
// of BmpImage::read_file. The same bytes give the same status and image
// from a path, an open stream (a pipe or a FIFO too) and memory: with
// Formats::all a stream of unknown size is read into memory first, as far
// as its header lets the decoder use it. A folder is cannot_open, "is a
// folder".
TAMRIK_API Status read_bmp(BmpImage& image, const char* path, const ReadOptions& options = {},
                           ReadInfo* info = nullptr);
TAMRIK_API Status read_bmp(BmpImage& image, const std::uint8_t* data, std::size_t size, const ReadOptions& options = {},
                           ReadInfo* info = nullptr);
// From an open stream at the file's first byte; the stream stays open.
TAMRIK_API Status read_bmp(BmpImage& image, std::FILE* stream, const ReadOptions& options = {},
                           ReadInfo* info = nullptr);
// The bytes of a file held in a vector (or any contiguous bytes, through
// the pointer form).
inline Status read_bmp(BmpImage& image, const std::vector<std::uint8_t>& bytes, const ReadOptions& options = {},
                       ReadInfo* info = nullptr) {
    return read_bmp(image, bytes.data(), bytes.size(), options, info);
}

// The bytes of the BMP file at an open stream's position that read_bmp with
// these options can use, read into bytes (any stream: a file, a pipe, a
// terminal): the file header and the longest info header (138 bytes) of any
// stream, and past them what the headers let a read take, so that a stream
// with no end ends too. read_bmp on the bytes gives what it gives on the
// stream; file_header_of and info_header_of give the headers as they stand.
// ok once the bytes are read, also when the stream ended or failed before
// (std::ferror tells which); invalid_argument for a null stream,
// out_of_memory (bytes empty) when the bytes do not fit in memory. The
// stream stays open.
TAMRIK_API Status read_bmp_bytes(std::FILE* stream, std::vector<std::uint8_t>& bytes, const ReadOptions& options = {});

// How a path is written. direct: into the target as it is opened ("wb").
// atomic: a missing file, or a regular file with one name that the caller
// may write, is replaced: the new file is written beside it where no one can
// open it (unnamed on Linux, else under a random name with only the owner's
// permission bits), given the replaced file's mode, owner and group (or for a
// new file fopen's mode under the umask), flushed to the device and renamed
// over the target; the folder is flushed too. A failed write or a crash
// leaves the old file intact and no temporary file. A symbolic link is
// followed and the file it leads to replaced; the link stays. A device, FIFO
// or socket, a file with several names (hard links) and a file whose owner
// or group the caller cannot give the new one are written in place, as
// direct does; a folder, or a file the caller may not write, is cannot_open.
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
    // Threads that pack the rows of a large image, as thread_count
    // (tamrik/threads.h) takes the count. The bytes are the same for every
    // count, and a sink is called on the caller's thread only.
    int threads = 1;
};

// What a write found beside its status, for cannot_open and write_failed:
// a static text naming the cause ("not writable", "is a folder", "the
// folder is read-only", "no space left on the device", "the sink stopped
// the write", ...; "" where there is none to give) and the system's error
// (an errno value, from Windows' own errors too; 0 for none), which
// system_error_text describes.
struct WriteInfo {
    const char* detail = "";
    int system_error = 0;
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
//   cannot_open       the file cannot be created or opened for writing, or
//                     is a folder,
//   write_failed      a write, flush, close or rename failed, or the sink
//                     stopped; a direct write leaves what was written.
// Every form takes a trailing WriteInfo*, which it fills, when given, with
// the cause of the last two (and empties otherwise); a form without one is
// the same with none.
TAMRIK_API Status write_bmp(const BmpImage& image, const char* path, const WriteOptions& options = {},
                            WriteInfo* info = nullptr);
// The file's bytes replace the contents of out; out is empty after a failure.
TAMRIK_API Status write_bmp(const BmpImage& image, std::vector<std::uint8_t>& out, const WriteOptions& options = {});
TAMRIK_API Status write_bmp(const BmpImage& image, std::vector<std::uint8_t>& out, const WriteOptions& options,
                            WriteInfo* info);
TAMRIK_API Status write_bmp(const BmpImage& image, WriteSink sink, void* context, const WriteOptions& options = {});
TAMRIK_API Status write_bmp(const BmpImage& image, WriteSink sink, void* context, const WriteOptions& options,
                            WriteInfo* info);
// At the stream's position; the stream stays open and is flushed.
TAMRIK_API Status write_bmp(const BmpImage& image, std::FILE* stream, const WriteOptions& options = {});
TAMRIK_API Status write_bmp(const BmpImage& image, std::FILE* stream, const WriteOptions& options, WriteInfo* info);

}  // namespace tamrik
