/*
 * Replaces files by way of a temporary one: write_atomically has contents fill a randomly named
 * file in the target's folder, closes it, and only then puts it under the target's name. A name
 * that already exists first goes through examine, which chooses between replacing, writing in
 * place and refusing. Failures from Windows calls and from the C library both end up as errno
 * values in the returned FileWrite. The remaining functions open streams and tell folders from
 * files. The macro has to stand before stdlib.h, which declares rand_s only when it is defined.
 */
#define _CRT_RAND_S
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cwchar>

#include "support/allocation.h"
#include "support/file_system.h"

namespace tamrik::detail {
namespace {

// Windows' errors as the errno values WriteInfo gives.
int errno_of(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
        case ERROR_LOCK_VIOLATION: return EACCES;
        case ERROR_SHARING_VIOLATION: return EBUSY;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_WRITE_PROTECT: return EROFS;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY: return ENOMEM;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_DIRECTORY: return ENOTDIR;
        case ERROR_INVALID_NAME: return EINVAL;
        case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;
        // Codes without a case of their own become EIO, so a failure never comes out as 0, which
        // write_atomically takes for success.
        default: return EIO;
    }
}

// A wide name put together from pieces, in memory that never throws.
struct WideName {
    // size leaves out the terminator and changes only on success; a failed allocation gives false.
    bool assign(const wchar_t* head, std::size_t head_size, const wchar_t* tail, std::size_t tail_size) {
        text = allocate_array<wchar_t>(head_size + tail_size + 1);
        if (!text) return false;
        std::wmemcpy(text.get(), head, head_size);
        std::wmemcpy(text.get() + head_size, tail, tail_size);
        text[head_size + tail_size] = L'\0';
        size = head_size + tail_size;
        return true;
    }
    // The folder part, with its final separator (or drive), or 0 characters.
    std::size_t folder_size() const {
        // Scans back to the last separator or drive colon: C:\a\b.bmp gives 5, C:b.bmp gives 2 and
        // b.bmp gives 0, which puts the temporary file in the current folder.
        std::size_t n = size;
        while (n > 0 && text[n - 1] != L'\\' && text[n - 1] != L'/' && text[n - 1] != L':') --n;
        return n;
    }
    RawArray<wchar_t> text;
    std::size_t size = 0;
};

// folder + ".tamrik-<16 random hex digits>.tmp", from the system's random bits.
bool random_name(const WideName& target, WideName& name) {
    // The name takes 8 + 16 + 4 = 28 characters and a terminator, which fits the 32; a longer
    // prefix must keep within that.
    wchar_t leaf[32] = L".tamrik-";
    std::size_t n = std::wcslen(leaf);
    for (int half = 0; half < 2; ++half) {
        unsigned int bits = 0;
        if (rand_s(&bits) != 0) return false;
        // Lowest four bits first, so 0x1234abcd is written as dcba4321.
        for (int digit = 0; digit < 8; ++digit, bits >>= 4) leaf[n++] = L"0123456789abcdef"[bits & 15];
    }
    // The fifth character is the terminator, which wcslen below depends on.
    std::wmemcpy(leaf + n, L".tmp", 5);
    // The target's own folder keeps both names on one volume, as the final replace or move
    // requires.
    return name.assign(target.text.get(), target.folder_size(), leaf, std::wcslen(leaf));
}

std::FILE* create_new_file(const wchar_t* name) {
    // _O_EXCL makes an existing name fail with EEXIST instead of opening that file;
    // write_atomically then tries another name.
    const int fd = ::_wopen(name, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* file = ::_wfdopen(fd, L"wb");
    // The stream owns fd only once _wfdopen succeeds; until then it must be closed here.
    if (file == nullptr) ::_close(fd);
    return file;
}

// How an existing name is written: the file it leads to (through symbolic
// links) replaced when it is a disk file with one name that the caller may
// write, else in place or not at all.
enum class Existing { replace, write_in_place, refuse };

Existing examine(const wchar_t* name, WideName& target, int& error) {
    // Asking for GENERIC_WRITE tests the caller's right to write, while OPEN_EXISTING neither
    // creates nor empties the file. Links are followed, so the handle is that of the file they
    // lead to.
    const HANDLE file = ::CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD failure = ::GetLastError();
        // A name that is there but leads nowhere: a dangling link, which the
        // stream library follows to make its target.
        if (failure == ERROR_FILE_NOT_FOUND) return Existing::write_in_place;
        error = errno_of(failure);
        return Existing::refuse;
    }
    // The fallback: a device or pipe, a file with several hard links, or a failed query below
    // leaves this value. Replacing one of several hard links would leave the other names with the
    // old contents.
    Existing way = Existing::write_in_place;
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileType(file) == FILE_TYPE_DISK && ::GetFileInformationByHandle(file, &information) &&
        information.nNumberOfLinks == 1) {
        const DWORD length = ::GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length > 0 && target.assign(L"", 0, L"", length)) {
            const DWORD written =
                ::GetFinalPathNameByHandleW(file, target.text.get(), length, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
            // On success the count leaves out the terminator and is below length; a path that has
            // grown since the first call gives a larger one.
            if (written > 0 && written < length) {
                target.size = written;
                way = Existing::replace;
            }
        }
    }
    ::CloseHandle(file);
    return way;
}

// The stream library reports a folder as EACCES, where POSIX systems say EISDIR.
template <class Attributes>
std::FILE* folder_is_eisdir(std::FILE* opened, Attributes attributes) {
    // The attributes are looked up only after an EACCES failure; other errors keep their errno.
    if (opened == nullptr && errno == EACCES) {
        const DWORD found = attributes();
        if (found != INVALID_FILE_ATTRIBUTES && (found & FILE_ATTRIBUTE_DIRECTORY) != 0) errno = EISDIR;
    }
    return opened;
}

FileWrite cannot_open(int error) { return FileWrite{Status::cannot_open, error}; }

constexpr FileWrite out_of_memory{Status::out_of_memory};

}  // namespace

std::FILE* open_for_writing(const char* name) {
    return folder_is_eisdir(std::fopen(name, "wb"), [&] { return ::GetFileAttributesA(name); });
}
std::FILE* open_for_writing(const wchar_t* name) {
    return folder_is_eisdir(::_wfopen(name, L"wb"), [&] { return ::GetFileAttributesW(name); });
}
std::FILE* open_for_reading(const wchar_t* name) { return ::_wfopen(name, L"rb"); }

FileWrite write_atomically(const wchar_t* name, FileContents contents, void* context) {
    // These are the attributes of the name itself, so a dangling link counts as existing and is
    // left to examine.
    const DWORD attributes = ::GetFileAttributesW(name);
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    // Only a missing last part of the path counts as a new name. A missing folder gives
    // ERROR_PATH_NOT_FOUND and ends here as ENOENT.
    if (!exists && ::GetLastError() != ERROR_FILE_NOT_FOUND) return cannot_open(errno_of(::GetLastError()));
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return cannot_open(EISDIR);
    // As Windows refuses to open it for writing (Wine run as root does not).
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY) != 0) return cannot_open(EACCES);

    WideName target;
    if (exists) {
        int error = 0;
        const Existing way = examine(name, target, error);
        if (way == Existing::refuse) return cannot_open(error);
        if (way == Existing::write_in_place) return write_in_place(name, contents, context);
    } else if (!target.assign(name, std::wcslen(name), L"", 0)) {
        return out_of_memory;
    }

    WideName temporary;
    std::FILE* file = nullptr;
    constexpr int attempts = 100;
    for (int attempt = 0; attempt < attempts && file == nullptr; ++attempt) {
        if (!random_name(target, temporary)) return out_of_memory;
        // Cleared so that an EEXIST left from the previous attempt cannot pass for the result of
        // this one.
        errno = 0;
        file = create_new_file(temporary.text.get());
        // Only a name clash is worth another random name; other errors would come back each time.
        if (file == nullptr && errno != EEXIST) break;
    }
    if (file == nullptr) {
        // errno is EEXIST after 100 clashes; the same value stands in if the failure set none.
        const int error = errno != 0 ? errno : EEXIST;
        const char* detail = error == EACCES ? "the folder is read-only" : nullptr;
        return FileWrite{Status::cannot_open, error, detail};
    }
    int error = contents(context, file);
    // Needs the descriptor still open, so it comes before fclose, and is skipped once contents has
    // failed.
    if (error == 0 && ::_commit(::_fileno(file)) != 0) error = errno;
    errno = 0;
    // fclose stands first in the condition so that the stream is closed even after an error, since
    // an open file could be neither moved nor removed below. The earliest error is kept, and EIO
    // covers a failure that set no errno.
    if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    // ReplaceFileW gives the new file the replaced one's attributes,
    // creation time and access rules; a new name takes the folder's.
    if (error == 0 && exists &&
        !::ReplaceFileW(target.text.get(), temporary.text.get(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr,
                        nullptr))
        error = errno_of(::GetLastError());
    // The name was free at the start; if a file has appeared there since, the flag lets the move
    // replace it.
    if (error == 0 && !exists &&
        !::MoveFileExW(temporary.text.get(), target.text.get(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        error = errno_of(::GetLastError());
    if (error == 0) return FileWrite{};
    ::_wremove(temporary.text.get());
    // The temporary file has been given up for removal by now, and error still holds the first
    // failure, not the outcome of that removal.
    return FileWrite{Status::write_failed, error};
}

// By the wide name the stream library would open: the ANSI code page's.
FileWrite write_atomically(const char* name, FileContents contents, void* context) {
    // With -1 the length counts the terminator, so even an empty name gives 1 and 0 means failure.
    const int length = ::MultiByteToWideChar(CP_ACP, 0, name, -1, nullptr, 0);
    if (length <= 0) return cannot_open(errno_of(::GetLastError()));
    RawArray<wchar_t> wide = allocate_array<wchar_t>(static_cast<std::size_t>(length));
    if (!wide) return out_of_memory;
    if (::MultiByteToWideChar(CP_ACP, 0, name, -1, wide.get(), length) != length)
        return cannot_open(errno_of(::GetLastError()));
    return write_atomically(wide.get(), contents, context);
}

bool reserve_space(std::FILE*, std::uint64_t) { return false; }

void release_unused_space(std::FILE*) {}

// A stream whose status cannot be read counts as no folder.
bool is_folder(std::FILE* stream) {
    struct _stat64 status {};
    return ::_fstat64(::_fileno(stream), &status) == 0 && (status.st_mode & _S_IFDIR) != 0;
}

bool names_folder(const char* name) {
    struct _stat64 status {};
    return ::_stat64(name, &status) == 0 && (status.st_mode & _S_IFDIR) != 0;
}

bool names_folder(const wchar_t* name) {
    struct _stat64 status {};
    return ::_wstat64(name, &status) == 0 && (status.st_mode & _S_IFDIR) != 0;
}

}  // namespace tamrik::detail
