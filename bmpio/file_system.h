#pragma once

// The few file operations beyond the stream library that the writer and the
// path forms need, by narrow name everywhere and by wide name on Windows.

#include <cstdio>

namespace tamrik::detail {

// As fopen(name, "wb"): created, or emptied when it exists.
std::FILE* open_for_writing(const char* name);
// A file that did not exist before, opened for writing; nullptr when the
// name is taken (errno EEXIST) or the file cannot be made.
std::FILE* create_new_file(const char* name);
// Gives the new file the permission bits of the file `model` when that
// exists, so that replacing a file keeps who may read it.
void copy_permissions(std::FILE* file, const char* model);
// Renames from to `to`, replacing a file already there.
bool replace_file(const char* from, const char* to);
void remove_file(const char* name);

#ifdef _WIN32
std::FILE* open_for_reading(const wchar_t* name);
std::FILE* open_for_writing(const wchar_t* name);
std::FILE* create_new_file(const wchar_t* name);
void copy_permissions(std::FILE* file, const wchar_t* model);
bool replace_file(const wchar_t* from, const wchar_t* to);
void remove_file(const wchar_t* name);
#endif

// The stream or the name is a folder, which the stream library may open
// for reading on some systems and not on others.
bool is_folder(std::FILE* stream);
bool names_folder(const char* name);
#ifdef _WIN32
bool names_folder(const wchar_t* name);
#endif

// The stream's bytes reach the storage device: the stream is flushed, then
// the system's own buffers.
bool flush_to_storage(std::FILE* stream);

unsigned long process_id();

}  // namespace tamrik::detail
