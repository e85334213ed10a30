#pragma once

// The file operations beyond the stream library that the writer, the reader
// and the path forms need, by narrow name everywhere and by wide name on
// Windows.

#include <cstdint>
#include <cstdio>

#include "tamrik/bmp_io.h"

namespace tamrik::detail {

// As fopen(name, "wb"): created, or emptied when it exists.
std::FILE* open_for_writing(const char* name);

#ifdef _WIN32
std::FILE* open_for_reading(const wchar_t* name);
std::FILE* open_for_writing(const wchar_t* name);
#endif

// Takes the blocks of a regular file about to receive bytes, where the
// system can do so without writing them (Linux): the writes then find their
// blocks taken instead of each reserving its own. The file's size stays as
// it is, so a file cut short still ends where its bytes end. False where
// nothing was taken.
bool reserve_space(std::FILE* stream, std::uint64_t bytes);
// Gives back what reserve_space took beyond the bytes written.
void release_unused_space(std::FILE* stream);

// The stream or the name is a folder, which the stream library may open
// for reading on some systems and not on others.
bool is_folder(std::FILE* stream);
bool names_folder(const char* name);
#ifdef _WIN32
bool names_folder(const wchar_t* name);
#endif

}  // namespace tamrik::detail
