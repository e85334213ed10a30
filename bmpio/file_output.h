#pragma once

#include <cstdio>

#include "bmpio/bmp_encoder.h"
#include "image/allocation.h"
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

// Emits the whole file into stream and flushes the stream to the system:
// 0, or the errno value of the failure. buffer, when given the stream, must
// outlive it.
int emit_and_flush(BmpEncoder& encoder, std::FILE* stream, RawArray<char>& buffer);

// status, with info naming the cause: detail when given, else the text for
// the system error `error` (an errno value, 0 for none).
Status write_failure(Status status, WriteInfo& info, int error, const char* detail = nullptr);

}  // namespace tamrik::detail
