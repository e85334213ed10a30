#pragma once

// The file operations beyond the stream library that the writer and the
// path forms need, by narrow name everywhere and by wide name on Windows.

#include <cstdio>

#include "bmpio/bmp_encoder.h"
#include "tamrik/bmp_io.h"

namespace tamrik::detail {

// As fopen(name, "wb"): created, or emptied when it exists.
std::FILE* open_for_writing(const char* name);

// Replace::atomic. A missing file, or a regular file with one name that the
// caller may write and whose owner, group and mode the new file can carry,
// is replaced: the file is written unseen beside it and renamed over it once
// it is on the device. A symbolic link leads to the file replaced and stays
// a link. A device, FIFO or socket, a file with several names and a file the
// new one could not carry the owner of are written in place; a folder, or a
// file the caller may not write, is cannot_open.
Status write_atomically(BmpEncoder& encoder, const char* name, WriteInfo& info);

#ifdef _WIN32
std::FILE* open_for_reading(const wchar_t* name);
std::FILE* open_for_writing(const wchar_t* name);
Status write_atomically(BmpEncoder& encoder, const wchar_t* name, WriteInfo& info);
#endif

// The stream or the name is a folder, which the stream library may open
// for reading on some systems and not on others.
bool is_folder(std::FILE* stream);
bool names_folder(const char* name);
#ifdef _WIN32
bool names_folder(const wchar_t* name);
#endif

}  // namespace tamrik::detail
