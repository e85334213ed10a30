#pragma once

#include <cstdio>

#include "encode/bmp_encoder.h"
#include "tamrik/bmp_image.h"
#include "tamrik/bmp_io.h"

namespace tamrik::detail {

// write_bmp to a file named in the platform's terms: Char is char, or on
// Windows also wchar_t (a std::filesystem::path's own name).
template <class Char>
Status write_named_file(const BmpImage& image, const Char* name, const WriteOptions& options, WriteInfo* info);

// Replace::direct: into the file as fopen(name, "wb") opens it. Also the
// atomic write's way for what it must not replace.
template <class Char>
Status write_in_place(BmpEncoder& encoder, const Char* name, WriteInfo& info);

// Replace::atomic, in the platform's file_system_*.cpp. A missing file, or
// a regular file with one name that the caller may write and whose owner,
// group and mode the new file can carry, is replaced: the file is written
// unseen beside it and renamed over it once it is on the device. A symbolic
// link leads to the file replaced and stays a link. A device, FIFO or socket, a file with several names and a file the
// new one could not carry the owner of are written in place; a folder, or a
// file the caller may not write, is cannot_open.
Status write_atomically(BmpEncoder& encoder, const char* name, WriteInfo& info);
#ifdef _WIN32
Status write_atomically(BmpEncoder& encoder, const wchar_t* name, WriteInfo& info);
#endif

// Emits the whole file into stream, newly opened, and flushes the stream to
// the system: 0, or the errno value of the failure.
int emit_and_flush(BmpEncoder& encoder, std::FILE* stream);

// status, with info naming the cause: detail when given, else the text for
// the system error `error` (an errno value, 0 for none).
Status write_failure(Status status, WriteInfo& info, int error, const char* detail = nullptr);

}  // namespace tamrik::detail
