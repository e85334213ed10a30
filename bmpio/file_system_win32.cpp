/*
 * Supplies the Windows file operations in narrow and wide forms, the narrow names being limited to
 * the ANSI code page. New files are opened through the C runtime's descriptors, which can refuse
 * an existing name, and are then wrapped as streams for the writer.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cstdio>

#include "bmpio/file_system.h"

namespace tamrik::detail {
namespace {

// Takes over the descriptor: the stream owns it on success, and it is closed here when no stream
// can be made.
std::FILE* stream_of(int fd) {
    if (fd < 0) return nullptr;
    std::FILE* file = ::_fdopen(fd, "wb");
    if (file == nullptr) ::_close(fd);
    return file;
}

// _O_EXCL makes an existing name fail rather than be emptied, and _O_BINARY keeps newline bytes in
// pixel data from being expanded.
constexpr int new_file_flags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY;
constexpr int new_file_mode = _S_IREAD | _S_IWRITE;
// The rename is done once the new file is on the device.
constexpr DWORD replace_flags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;

}  // namespace

std::FILE* open_for_writing(const char* name) { return std::fopen(name, "wb"); }
std::FILE* open_for_writing(const wchar_t* name) { return ::_wfopen(name, L"wb"); }
std::FILE* open_for_reading(const wchar_t* name) { return ::_wfopen(name, L"rb"); }

std::FILE* create_new_file(const char* name) { return stream_of(::_open(name, new_file_flags, new_file_mode)); }
std::FILE* create_new_file(const wchar_t* name) { return stream_of(::_wopen(name, new_file_flags, new_file_mode)); }

// A new file takes the access rules of its folder, as a file made in place
// does; a read-only target is not replaced at all.
void copy_permissions(std::FILE*, const char*) {}
void copy_permissions(std::FILE*, const wchar_t*) {}

// MoveFileEx is used because the C runtime's rename fails on Windows when the target exists.
bool replace_file(const char* from, const char* to) { return ::MoveFileExA(from, to, replace_flags) != 0; }
bool replace_file(const wchar_t* from, const wchar_t* to) { return ::MoveFileExW(from, to, replace_flags) != 0; }

void remove_file(const char* name) { std::remove(name); }
void remove_file(const wchar_t* name) { ::_wremove(name); }

bool is_folder(std::FILE* stream) {
    struct _stat64 status {};
    return ::_fstat64(::_fileno(stream), &status) == 0 && (status.st_mode & _S_IFDIR) != 0;
}

// A name that cannot be queried, such as a missing one, counts as no folder.
bool names_folder(const char* name) {
    struct _stat64 status {};
    return ::_stat64(name, &status) == 0 && (status.st_mode & _S_IFDIR) != 0;
}

bool names_folder(const wchar_t* name) {
    struct _stat64 status {};
    return ::_wstat64(name, &status) == 0 && (status.st_mode & _S_IFDIR) != 0;
}

// The stream's buffer must be emptied first, since _commit sees only what has reached the
// descriptor.
bool flush_to_storage(std::FILE* stream) { return std::fflush(stream) == 0 && ::_commit(::_fileno(stream)) == 0; }

unsigned long process_id() { return static_cast<unsigned long>(::GetCurrentProcessId()); }

}  // namespace tamrik::detail
