#pragma once

// The file operations beyond the stream library that the writer, the reader
// and the path forms need, by narrow name everywhere and by wide name on
// Windows.

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "tamrik/status.h"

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

#ifndef _WIN32
// Whether the system follows a link in a sticky folder that everyone may
// write only when the link is the caller's or the folder owner's: Linux's
// protected_symlinks, and true elsewhere. The atomic write follows links
// itself, by the same rule.
bool symlinks_protected();
#endif

// Writes a file's whole contents into stream, newly opened for writing, and
// flushes the stream to the system: 0, or the errno value of the failure.
using FileContents = int (*)(void* context, std::FILE* stream);

// How a write by name ended: ok, or cannot_open, write_failed or
// out_of_memory with the system's error (an errno value, 0 for none) and,
// where that error alone does not name the cause, a text that does.
struct FileWrite {
    Status status = Status::ok;
    int error = 0;
    const char* detail = nullptr;
};

// Into the file as fopen(name, "wb") opens it. Char is char, or on Windows
// also wchar_t.
template <class Char>
FileWrite write_in_place(const Char* name, FileContents contents, void* context) {
    errno = 0;
    std::FILE* file = open_for_writing(name);
    if (file == nullptr) return FileWrite{Status::cannot_open, errno};
    int error = contents(context, file);
    errno = 0;
    if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    return error == 0 ? FileWrite{} : FileWrite{Status::write_failed, error};
}

// A missing file, or a regular file with one name that the caller may write
// and whose owner, group and mode the new file can carry, is replaced: the
// new file is written unseen beside it and renamed over it once it is on the
// device. A symbolic link leads to the file replaced and stays a link. A
// device, FIFO or socket, a file with several names and a file the new one
// could not carry the owner of are written in place; a folder, or a file the
// caller may not write, is cannot_open.
FileWrite write_atomically(const char* name, FileContents contents, void* context);
#ifdef _WIN32
FileWrite write_atomically(const wchar_t* name, FileContents contents, void* context);
#endif

}  // namespace tamrik::detail
