/*
 * Supplies the POSIX file operations behind writing in place and replacing a file. For a
 * replacement the caller creates a new file, copies the target's mode, writes, flushes to the
 * device and only then renames.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "bmpio/file_system.h"

namespace tamrik::detail {

std::FILE* open_for_writing(const char* name) { return std::fopen(name, "wb"); }

std::FILE* create_new_file(const char* name) {
    // 0666 less the umask: the mode fopen gives a file it creates.
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // errno stays as open set it; the caller tries another name on EEXIST.
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "wb");
    // A failed fdopen leaves the descriptor with its caller.
    if (file == nullptr) ::close(fd);
    return file;
}

void copy_permissions(std::FILE* file, const char* model) {
    struct stat status {};
    // With no regular file to copy from, the created mode stays.
    if (::stat(model, &status) == 0 && S_ISREG(status.st_mode)) {
        ::fchmod(::fileno(file), status.st_mode & 07777);
    }
}

bool replace_file(const char* from, const char* to) { return std::rename(from, to) == 0; }

void remove_file(const char* name) { std::remove(name); }

bool is_folder(std::FILE* stream) {
    struct stat status {};
    return ::fstat(::fileno(stream), &status) == 0 && S_ISDIR(status.st_mode);
}

bool names_folder(const char* name) {
    struct stat status {};
    return ::stat(name, &status) == 0 && S_ISDIR(status.st_mode);
}

// fsync covers only what fflush has already handed to the system.
bool flush_to_storage(std::FILE* stream) { return std::fflush(stream) == 0 && ::fsync(::fileno(stream)) == 0; }

unsigned long process_id() { return static_cast<unsigned long>(::getpid()); }

}  // namespace tamrik::detail
