#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/random.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "support/allocation.h"
#include "support/file_system.h"

namespace tamrik::detail {
namespace {

// A file name put together from pieces, in memory that never throws.
class Name {
public:
    // head followed by tail; false when out of memory.
    bool assign(const char* head, std::size_t head_size, const char* tail, std::size_t tail_size) {
        RawArray<char> text = allocate_array<char>(head_size + tail_size + 1);
        if (!text) return false;
        std::memcpy(text.get(), head, head_size);
        std::memcpy(text.get() + head_size, tail, tail_size);
        text[head_size + tail_size] = '\0';
        text_ = std::move(text);
        size_ = head_size + tail_size;
        return true;
    }
    bool assign(const char* text) { return assign(text, std::strlen(text), "", 0); }
    const char* c_str() const { return text_.get(); }
    std::size_t size() const { return size_; }
    // The folder part, with its final '/', or "" for a name in the current folder.
    std::size_t folder_size() const {
        std::size_t n = size_;
        while (n > 0 && text_[n - 1] != '/') --n;
        return n;
    }

private:
    RawArray<char> text_;
    std::size_t size_ = 0;
};

// In a sticky folder that everyone may write to, the system follows only
// the caller's own links and the folder owner's (where symlinks_protected);
// so does the writer, which follows links itself.
bool may_follow(const Name& link, const struct stat& link_status) {
    if (link_status.st_uid == ::geteuid()) return true;
    Name folder;
    if (!folder.assign(link.c_str(), link.folder_size(), "", 0)) return false;
    struct stat status {};
    if (::stat(folder.size() == 0 ? "." : folder.c_str(), &status) != 0) return false;
    const bool shared = (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
    return !shared || status.st_uid == link_status.st_uid || !symlinks_protected();
}

// As the system follows a chain of symbolic links, one link at a time, and
// stops at the first name that is not a link (or does not exist): the name
// that a rename must replace. 0 or an errno value.
int follow_links(const char* name, Name& final_name) {
    if (!final_name.assign(name)) return ENOMEM;
    constexpr int most_links = 40;  // the system's own limit
    for (int link = 0; link <= most_links; ++link) {
        struct stat status {};
        if (::lstat(final_name.c_str(), &status) != 0) return errno == ENOENT ? 0 : errno;
        if (!S_ISLNK(status.st_mode)) return 0;
        if (!may_follow(final_name, status)) return EACCES;
        char target[4096];
        const ssize_t length = ::readlink(final_name.c_str(), target, sizeof target);
        if (length < 0) return errno;
        if (static_cast<std::size_t>(length) == sizeof target) return ENAMETOOLONG;
        Name next;
        const std::size_t folder = target[0] == '/' ? 0 : final_name.folder_size();
        if (!next.assign(final_name.c_str(), folder, target, static_cast<std::size_t>(length))) return ENOMEM;
        final_name = std::move(next);
    }
    return ELOOP;
}

// Random bits from the system for a name no one can guess; false without.
bool random_bytes(unsigned char* out, std::size_t size) {
#if defined(__linux__)
    const ssize_t got = ::getrandom(out, size, 0);
    if (got == static_cast<ssize_t>(size)) return true;
#endif
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool read = ::read(fd, out, size) == static_cast<ssize_t>(size);
    ::close(fd);
    return read;
}

// folder + ".tamrik-<16 random hex digits>.tmp"; short whatever the target's
// name, so it fits wherever the target does.
int random_name(const Name& folder, Name& name) {
    unsigned char bits[8];
    if (!random_bytes(bits, sizeof bits)) return errno != 0 ? errno : EIO;
    char leaf[32] = ".tamrik-";
    std::size_t n = std::strlen(leaf);
    for (const unsigned char b : bits) {
        leaf[n++] = "0123456789abcdef"[b >> 4];
        leaf[n++] = "0123456789abcdef"[b & 15];
    }
    std::memcpy(leaf + n, ".tmp", 5);
    return name.assign(folder.c_str(), folder.size(), leaf, std::strlen(leaf)) ? 0 : ENOMEM;
}

// The permission bits fopen(..., "wb") gives a file it creates: 0666 less
// the process's umask, read without changing it where the system tells it.
mode_t new_file_mode() {
    mode_t mask = 022;
    bool known = false;
#if defined(__linux__)
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        unsigned int value = 0;
        while (!known && std::fgets(line, sizeof line, status) != nullptr) {
            known = std::sscanf(line, "Umask: %o", &value) == 1;
        }
        std::fclose(status);
        mask = static_cast<mode_t>(value);
    }
#endif
    if (!known) {
        mask = ::umask(022);
        ::umask(mask);
    }
    return 0666 & ~mask;
}

// After the rename, which stands whatever this gives: 0, or the errno value
// of a folder the device could not take. A folder the caller may not read
// cannot be opened to sync.
int sync_folder(const Name& folder) {
    const int fd = ::open(folder.size() == 0 ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;
    // Some file systems cannot sync a folder; their renames are as durable as they get.
    const int error = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
    ::close(fd);
    return error;
}

// The new file, written where no one else can open it: unnamed (Linux's
// O_TMPFILE) until it is complete, or else under a random name with only
// its owner's bits. Removed unless it was renamed over the target.
class Temporary {
public:
    explicit Temporary(const Name& folder) : folder_(folder) {}
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;
    ~Temporary() {
        if (stream_ != nullptr)
            std::fclose(stream_);
        else if (fd_ >= 0)
            ::close(fd_);
        if (named_) ::unlink(name_.c_str());
    }

    // 0 or an errno value. An unnamed file for a new target takes the mode
    // that fopen gives at once (umask and the folder's default rules alike):
    // no one can open it before it has a name.
    int create([[maybe_unused]] bool new_file) {
#if defined(O_TMPFILE)
        const char* folder = folder_.size() == 0 ? "." : folder_.c_str();
        fd_ = ::open(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, new_file ? 0666 : 0600);
        if (fd_ >= 0) {
            mode_set_ = new_file;
            return 0;
        }
        // File systems (and kernels) without unnamed files.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
#endif
        constexpr int attempts = 100;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            const int error = random_name(folder_, name_);
            if (error != 0) return error;
            fd_ = ::open(name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd_ >= 0) {
                named_ = true;
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
        return EEXIST;
    }

    // Gives the file the owner and group of the file it replaces; false
    // when the caller may not.
    bool take_owner(uid_t owner, gid_t group) {
        struct stat status {};
        if (::fstat(fd_, &status) != 0) return false;
        if (status.st_uid == owner && status.st_gid == group) return true;
        return ::fchown(fd_, owner, group) == 0;
    }

    // The stream of the file; nullptr (errno set) when out of memory.
    std::FILE* stream() {
        stream_ = ::fdopen(fd_, "wb");
        return stream_;
    }

    // Once every byte is in the stream: the final mode (the replaced file's,
    // or for a new file fopen's), the data and the mode on the device, a name
    // in the folder, the stream closed. 0 or an errno value.
    int complete(const struct stat* replaced) {
        const mode_t mode = replaced != nullptr ? replaced->st_mode & 07777 : new_file_mode();
        if (!mode_set_ && ::fchmod(fd_, mode) != 0) return errno;
        if (::fsync(fd_) != 0) return errno;
        if (!named_) {
            const int error = give_name();
            if (error != 0) return error;
        }
        const int closed = std::fclose(stream_);
        stream_ = nullptr;
        fd_ = -1;
        return closed == 0 ? 0 : errno != 0 ? errno : EIO;
    }

    // 0 or an errno value; the name is gone either way.
    int rename_over(const char* target) {
        if (::rename(name_.c_str(), target) != 0) return errno;
        named_ = false;
        return 0;
    }

private:
    // Links the unnamed file into the folder under a random name: through
    // /proc (any caller), else by the descriptor itself (privileged callers).
    int give_name() {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
        constexpr int attempts = 100;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            const int error = random_name(folder_, name_);
            if (error != 0) return error;
            int linked = ::linkat(AT_FDCWD, self, AT_FDCWD, name_.c_str(), AT_SYMLINK_FOLLOW);
#if defined(AT_EMPTY_PATH)
            if (linked != 0 && errno == ENOENT) linked = ::linkat(fd_, "", AT_FDCWD, name_.c_str(), AT_EMPTY_PATH);
#endif
            if (linked == 0) {
                named_ = true;
                return 0;
            }
            if (errno != EEXIST) return errno;
        }
        return EEXIST;
    }

    const Name& folder_;
    Name name_;
    int fd_ = -1;
    std::FILE* stream_ = nullptr;
    bool named_ = false;
    bool mode_set_ = false;
};

struct Probe {
    int error = 0;           // the caller may not write the file: an errno value
    bool in_folder = false;  // target is the name of the file that name opens
};

// Opens name for writing as fopen would, without emptying it: the caller's
// own right to write it, whatever the folder allows; status gets the file's.
// A name that the system gives but no folder holds (/proc's links to open
// files that are gone) has no folder entry to replace. Another writer's
// rename between the open and the look at the folder is tried again.
Probe probe_file(const char* name, const Name& target, struct stat& status) {
    Probe probe;
    constexpr int attempts = 10;
    for (int attempt = 0; attempt < attempts && !probe.in_folder; ++attempt) {
        const int fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            probe.error = errno;
            return probe;
        }
        const bool opened = ::fstat(fd, &status) == 0;
        ::close(fd);
        struct stat entry {};
        probe.in_folder = opened && S_ISREG(status.st_mode) && ::lstat(target.c_str(), &entry) == 0 &&
                          entry.st_dev == status.st_dev && entry.st_ino == status.st_ino;
    }
    return probe;
}

FileWrite cannot_open(int error) { return FileWrite{Status::cannot_open, error}; }

// A failure to make or name the new file is the folder's. A folder that is
// there yet answers "no such file" makes no files (/proc, /sys).
FileWrite folder_failure(int error, const Name& folder) {
    const char* detail = nullptr;
    struct stat status {};
    if (error == EACCES || error == EPERM)
        detail = "the folder is read-only";
    else if (error == ENOENT && ::stat(folder.size() == 0 ? "." : folder.c_str(), &status) == 0 &&
             S_ISDIR(status.st_mode))
        detail = "the folder takes no new files";
    return FileWrite{Status::cannot_open, error, detail};
}

constexpr FileWrite out_of_memory{Status::out_of_memory};

}  // namespace

bool symlinks_protected() {
    std::FILE* setting = std::fopen("/proc/sys/fs/protected_symlinks", "r");
    if (setting == nullptr) return true;
    const bool on = std::fgetc(setting) != '0';
    std::fclose(setting);
    return on;
}

std::FILE* open_for_writing(const char* name) { return std::fopen(name, "wb"); }

FileWrite write_atomically(const char* name, FileContents contents, void* context) {
    struct stat followed {};
    const bool exists = ::stat(name, &followed) == 0;
    if (!exists && errno != ENOENT) return cannot_open(errno);
    if (exists && S_ISDIR(followed.st_mode)) return cannot_open(EISDIR);
    if (exists && !S_ISREG(followed.st_mode)) return write_in_place(name, contents, context);

    Name target;
    const int followed_error = follow_links(name, target);
    if (followed_error == ENOMEM) return out_of_memory;
    if (followed_error != 0) return cannot_open(followed_error);
    Name folder;
    if (!folder.assign(target.c_str(), target.folder_size(), "", 0)) return out_of_memory;
    if (folder.size() == target.size()) return cannot_open(EISDIR);

    if (exists) {
        const Probe probe = probe_file(name, target, followed);
        if (probe.error != 0) return cannot_open(probe.error);
        if (!probe.in_folder) return write_in_place(name, contents, context);
        // Every name of a hard-linked file sees the new picture.
        if (followed.st_nlink > 1) return write_in_place(target.c_str(), contents, context);
    }

    Temporary temporary(folder);
    const int created = temporary.create(!exists);
    if (created == ENOMEM) return out_of_memory;
    if (created != 0) return folder_failure(created, folder);
    if (exists && !temporary.take_owner(followed.st_uid, followed.st_gid))
        return write_in_place(target.c_str(), contents, context);

    std::FILE* stream = temporary.stream();
    if (stream == nullptr) return out_of_memory;
    int error = contents(context, stream);
    if (error == 0) error = temporary.complete(exists ? &followed : nullptr);
    if (error == 0) error = temporary.rename_over(target.c_str());
    if (error == 0) error = sync_folder(folder);
    return error == 0 ? FileWrite{} : FileWrite{Status::write_failed, error};
}

bool reserve_space([[maybe_unused]] std::FILE* stream, [[maybe_unused]] std::uint64_t bytes) {
#if defined(__linux__) && defined(FALLOC_FL_KEEP_SIZE)
    struct stat status {};
    const int fd = ::fileno(stream);
    if (bytes > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
           ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0;
#else
    return false;
#endif
}

void release_unused_space(std::FILE* stream) {
    // Cutting a file to its own size frees the blocks past its end.
    struct stat status {};
    const int fd = ::fileno(stream);
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) (void)::ftruncate(fd, status.st_size);
}

bool is_folder(std::FILE* stream) {
    struct stat status {};
    return ::fstat(::fileno(stream), &status) == 0 && S_ISDIR(status.st_mode);
}

bool names_folder(const char* name) {
    struct stat status {};
    return ::stat(name, &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace tamrik::detail
