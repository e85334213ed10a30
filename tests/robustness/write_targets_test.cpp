// Every kind of target a path write meets, written with Replace::atomic and
// with Replace::direct in a scratch folder: the status and its cause, what
// the target and every other name hold afterwards, their modes and owners,
// and that nothing else (no temporary file) is left in the folder.
//
// The write runs in a child with the umask 027, so a new file is 0640 (not
// the 0600 of a temporary file nor the 0644 of the usual umask). Rows that
// need a second account run, as root, through a child that drops to nobody;
// rows that need root (another user's files, device nodes made with mknod in
// the scratch folder) are skipped otherwise.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "support/file_system.h"
#include "tamrik/bmp.h"
#include "test_files.h"

using tamrik::BmpImage;
using tamrik::Replace;
using tamrik::Status;
using namespace tamrik_test;

namespace {

constexpr uid_t nobody = 65534;
const bool as_root = geteuid() == 0;
// The account of a row's other user: nobody for a root run, else the caller.
const uid_t other_user = as_root ? nobody : geteuid();

BmpImage picture(int width, int height, std::uint8_t shade) {
    BmpImage image;
    image.set_size(width, height);
    for (int i = 0; i < width; ++i)
        for (int j = 0; j < height; ++j) image.at(i, j) = tamrik::Pixel{shade, std::uint8_t(i), std::uint8_t(j), 0};
    return image;
}

Bytes bytes_of(const BmpImage& image) {
    Bytes bytes;
    tamrik::write_bmp(image, bytes);
    return bytes;
}

// 270 KB against the size limit's 64 KiB: that write fails in the rows.
// Over 1 MiB, so that a write takes the file's space before it writes.
const BmpImage new_image = picture(700, 700, 7);
const Bytes new_picture = bytes_of(new_image);
const Bytes old_picture = bytes_of(picture(8, 8, 200));
constexpr rlim_t size_limit = 64 << 10;

enum class Writer { caller, other_user };
// What the files the target leads to hold afterwards.
enum class Holds { old_picture, new_picture, cut, nothing };

struct Outcome {
    Status status;
    const char* detail;
    int error;
    Holds holds;
};

enum class Owner { setup, writer, other_user, third_user };
// Neither the setup's account nor the other user (root runs only).
constexpr uid_t third_user = 1;

// A third user's link in a sticky folder open to all is followed by the
// library's rule for links.
const bool symlinks_protected = tamrik::detail::symlinks_protected();

// One name in the scratch folder after the write: 'f' a file (holding the
// outcome's picture), 'l' a link (to link_to), 'p' a FIFO (whose reader got
// the outcome's picture), 'c' a device, 'd' a folder.
struct Entry {
    std::string name;
    char kind;
    mode_t mode;
    Owner owner;
    const char* link_to = nullptr;
};

// The setup steps a row takes in the scratch folder, as the test's account.
struct Scratch {
    std::string root;
    std::string at(const std::string& name) const { return root + "/" + name; }
    void old(const std::string& name, mode_t mode, uid_t owner = geteuid()) const {
        write_bytes(at(name), old_picture);
        own(name, mode, owner);
    }
    void folder(const std::string& name, mode_t mode, uid_t owner = geteuid()) const {
        mkdir(at(name).c_str(), 0700);
        own(name, mode, owner);
    }
    void own(const std::string& name, mode_t mode, uid_t owner) const {
        if (owner != geteuid() && chown(at(name).c_str(), owner, owner) != 0) ADD_FAILURE() << "chown " << name;
        if (chmod(at(name).c_str(), mode) != 0) ADD_FAILURE() << "chmod " << name;
    }
    void link(const char* to, const std::string& name, uid_t owner = geteuid()) const {
        if (symlink(to, at(name).c_str()) != 0) ADD_FAILURE() << "symlink " << name;
        if (owner != geteuid() && lchown(at(name).c_str(), owner, owner) != 0) ADD_FAILURE() << "lchown " << name;
    }
};

struct Row {
    const char* name;
    bool needs_root;
    Writer writer;
    const char* target;
    std::function<void(const Scratch&)> setup;
    Outcome atomic, direct;
    std::vector<Entry> entries;
    bool size_limit = false;
};

const Outcome written{Status::ok, "", 0, Holds::new_picture};
const Outcome not_writable{Status::cannot_open, "not writable", EACCES, Holds::old_picture};

const std::vector<Row> rows = {
    {"missing",
     false,
     Writer::caller,
     "new.bmp",
     [](const Scratch&) {},
     written,
     written,
     {{"new.bmp", 'f', 0640, Owner::writer}}},
    {"regular file",
     false,
     Writer::caller,
     "pic.bmp",
     [](const Scratch& s) { s.old("pic.bmp", 0604); },
     written,
     written,
     {{"pic.bmp", 'f', 0604, Owner::setup}}},
    {"the caller's read-only file (0444)",
     false,
     Writer::other_user,
     "pic.bmp",
     [](const Scratch& s) { s.old("pic.bmp", 0444, other_user); },
     not_writable,
     not_writable,
     {{"pic.bmp", 'f', 0444, Owner::other_user}}},
    {"another user's file in a shared folder",
     true,
     Writer::other_user,
     "shared/pic.bmp",
     [](const Scratch& s) {
         s.folder("shared", 01777);
         s.old("shared/pic.bmp", 0644);
     },
     not_writable,
     not_writable,
     {{"shared", 'd', 01777, Owner::setup}, {"shared/pic.bmp", 'f', 0644, Owner::setup}}},
    // The caller may write it, and rename over it in a folder open to all,
    // but could not give a new file its owner: it is written in place.
    {"another user's writable file in a folder open to all",
     true,
     Writer::other_user,
     "open/pic.bmp",
     [](const Scratch& s) {
         s.folder("open", 0777);
         s.old("open/pic.bmp", 0666);
     },
     written,
     written,
     {{"open", 'd', 0777, Owner::setup}, {"open/pic.bmp", 'f', 0666, Owner::setup}}},
    // A third user's link: followed only where the system follows it.
    {"a third user's link in a shared folder",
     true,
     Writer::other_user,
     "shared/link",
     [](const Scratch& s) {
         s.folder("shared", 01777);
         s.folder("open", 0777);
         s.old("open/pic.bmp", 0666);
         s.link("../open/pic.bmp", "shared/link", third_user);
     },
     symlinks_protected ? not_writable : written,
     symlinks_protected ? not_writable : written,
     {{"open", 'd', 0777, Owner::setup},
      {"open/pic.bmp", 'f', 0666, Owner::setup},
      {"shared", 'd', 01777, Owner::setup},
      {"shared/link", 'l', 0777, Owner::third_user, "../open/pic.bmp"}}},
    {"another user's file, written by root",
     true,
     Writer::caller,
     "pic.bmp",
     [](const Scratch& s) { s.old("pic.bmp", 0604, nobody); },
     written,
     written,
     {{"pic.bmp", 'f', 0604, Owner::other_user}}},
    {"symbolic link to a file",
     false,
     Writer::caller,
     "link",
     [](const Scratch& s) {
         s.old("pic.bmp", 0604);
         s.link("pic.bmp", "link");
     },
     written,
     written,
     {{"link", 'l', 0777, Owner::setup, "pic.bmp"}, {"pic.bmp", 'f', 0604, Owner::setup}}},
    // Through a second link whose text is relative to its own folder.
    {"symbolic link to a file in another folder",
     false,
     Writer::caller,
     "link",
     [](const Scratch& s) {
         s.folder("other", 0755);
         s.old("other/pic.bmp", 0604);
         s.link("pic.bmp", "other/hop");
         s.link("other/hop", "link");
     },
     written,
     written,
     {{"link", 'l', 0777, Owner::setup, "other/hop"},
      {"other", 'd', 0755, Owner::setup},
      {"other/hop", 'l', 0777, Owner::setup, "pic.bmp"},
      {"other/pic.bmp", 'f', 0604, Owner::setup}}},
    {"dangling symbolic link",
     false,
     Writer::caller,
     "link",
     [](const Scratch& s) {
         s.folder("other", 0755);
         s.link("other/new.bmp", "link");
     },
     written,
     written,
     {{"link", 'l', 0777, Owner::setup, "other/new.bmp"},
      {"other", 'd', 0755, Owner::setup},
      {"other/new.bmp", 'f', 0640, Owner::writer}}},
    // Written in place: every name sees the new picture.
    {"hard-linked file",
     false,
     Writer::caller,
     "pic.bmp",
     [](const Scratch& s) {
         s.old("pic.bmp", 0604);
         if (link(s.at("pic.bmp").c_str(), s.at("alias.bmp").c_str()) != 0) ADD_FAILURE() << "link";
     },
     written,
     written,
     {{"alias.bmp", 'f', 0604, Owner::setup}, {"pic.bmp", 'f', 0604, Owner::setup}}},
    {"FIFO with a reader",
     false,
     Writer::caller,
     "fifo",
     [](const Scratch& s) {
         if (mkfifo(s.at("fifo").c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo";
         s.own("fifo", 0644, geteuid());
     },
     written,
     written,
     {{"fifo", 'p', 0644, Owner::setup}}},
    {"null device made in the scratch folder",
     true,
     Writer::caller,
     "null",
     [](const Scratch& s) {
         if (mknod(s.at("null").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) ADD_FAILURE() << "mknod";
         s.own("null", 0666, geteuid());
     },
     {Status::ok, "", 0, Holds::nothing},
     {Status::ok, "", 0, Holds::nothing},
     {{"null", 'c', 0666, Owner::setup}}},
    {"full device made in the scratch folder",
     true,
     Writer::caller,
     "full",
     [](const Scratch& s) {
         if (mknod(s.at("full").c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) ADD_FAILURE() << "mknod";
         s.own("full", 0666, geteuid());
     },
     {Status::write_failed, "no space left on the device", ENOSPC, Holds::nothing},
     {Status::write_failed, "no space left on the device", ENOSPC, Holds::nothing},
     {{"full", 'c', 0666, Owner::setup}}},
    {"folder",
     false,
     Writer::caller,
     "dir",
     [](const Scratch& s) { s.folder("dir", 0755); },
     {Status::cannot_open, "is a folder", EISDIR, Holds::nothing},
     {Status::cannot_open, "is a folder", EISDIR, Holds::nothing},
     {{"dir", 'd', 0755, Owner::setup}}},
    // The caller's writable file, in a folder only its owner (not the
    // caller) may change: only a write in place is possible.
    {"file in a read-only folder",
     false,
     Writer::other_user,
     "ro/pic.bmp",
     [](const Scratch& s) {
         s.folder("ro", 0755);
         s.old("ro/pic.bmp", 0644, other_user);
         s.own("ro", 0555, geteuid());
     },
     {Status::cannot_open, "the folder is read-only", EACCES, Holds::old_picture},
     written,
     {{"ro", 'd', 0555, Owner::setup}, {"ro/pic.bmp", 'f', 0644, Owner::other_user}}},
    // Writable but not readable: the folder cannot be opened to sync it.
    {"new file in a folder the writer cannot list",
     false,
     Writer::other_user,
     "blind/new.bmp",
     [](const Scratch& s) { s.folder("blind", 0733); },
     written,
     written,
     {{"blind", 'd', 0733, Owner::setup}, {"blind/new.bmp", 'f', 0640, Owner::writer}}},
    {"file-size limit (RLIMIT_FSIZE)",
     false,
     Writer::caller,
     "pic.bmp",
     [](const Scratch& s) { s.old("pic.bmp", 0604); },
     {Status::write_failed, "larger than the file size limit", EFBIG, Holds::old_picture},
     {Status::write_failed, "larger than the file size limit", EFBIG, Holds::cut},
     {{"pic.bmp", 'f', 0604, Owner::setup}},
     true},
};

struct Written {
    Status status = Status::invalid_argument;
    std::string detail;
    int error = -1;
    std::string failure;
};

// The write, in a child: the umask 027, the row's account and limit.
Written write_in_child(const Row& row, Replace replace, const std::string& target) {
    const ChildRun run = run_in_child([&]() -> std::string {
        umask(027);
        if (row.writer == Writer::other_user && as_root && (setgid(nobody) != 0 || setuid(nobody) != 0))
            return "!cannot drop root privileges";
        if (row.size_limit) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{size_limit, size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "!setrlimit failed";
        }
        tamrik::WriteOptions options;
        options.replace = replace;
        tamrik::WriteInfo info;
        const Status status = write_bmp(new_image, target.c_str(), options, &info);
        return std::to_string(static_cast<int>(status)) + " " + std::to_string(info.system_error) + " " + info.detail;
    });
    Written result;
    if (!run.exited_normally || run.failure.empty() || run.failure[0] == '!') {
        result.failure = run.failure;
        return result;
    }
    std::size_t end = 0;
    result.status = static_cast<Status>(std::stoi(run.failure, &end));
    const std::size_t space = run.failure.find(' ', end + 1);
    result.error = std::stoi(run.failure.substr(end + 1, space - end - 1));
    result.detail = run.failure.substr(space + 1);
    return result;
}

std::vector<std::string> names_under(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().lexically_relative(folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool holds(const Bytes& got, Holds expected) {
    switch (expected) {
        case Holds::old_picture: return got == old_picture;
        case Holds::new_picture: return got == new_picture;
        case Holds::cut:
            return !got.empty() && got.size() < new_picture.size() &&
                   std::equal(got.begin(), got.end(), new_picture.begin());
        case Holds::nothing: return got.empty();
    }
    return false;
}

// Reads a FIFO to its end on a thread of its own; a write that never opens
// it is let go by an empty writer.
class FifoReader {
public:
    explicit FifoReader(std::string path)
        : path_(std::move(path)), thread_([this] {
              const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
              if (fd < 0) return;
              std::uint8_t chunk[65536];
              ssize_t n;
              while ((n = read(fd, chunk, sizeof chunk)) > 0) got_.insert(got_.end(), chunk, chunk + n);
              close(fd);
          }) {}
    Bytes finish() {
        const int release = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (release >= 0) close(release);
        thread_.join();
        return got_;
    }

private:
    std::string path_;
    Bytes got_;
    std::thread thread_;
};

std::string check_entry(const Scratch& scratch, const Entry& entry, const Outcome& outcome, uid_t writer,
                        const Bytes* fifo_bytes) {
    struct stat status {};
    if (lstat(scratch.at(entry.name).c_str(), &status) != 0) return "missing";
    const char kind = S_ISREG(status.st_mode)    ? 'f'
                      : S_ISLNK(status.st_mode)  ? 'l'
                      : S_ISFIFO(status.st_mode) ? 'p'
                      : S_ISCHR(status.st_mode)  ? 'c'
                      : S_ISDIR(status.st_mode)  ? 'd'
                                                 : '?';
    if (kind != entry.kind) return std::string("kind ") + kind;
    std::string failures;
    if (kind != 'l' && (status.st_mode & 07777) != entry.mode)
        failures += "mode " + std::to_string(status.st_mode & 07777) + "; ";
    const uid_t owner = entry.owner == Owner::writer       ? writer
                        : entry.owner == Owner::other_user ? other_user
                        : entry.owner == Owner::third_user ? third_user
                                                           : geteuid();
    const gid_t group = owner == nobody || owner == third_user ? owner : getegid();
    if (status.st_uid != owner || status.st_gid != group) failures += "owner " + std::to_string(status.st_uid) + "; ";
    if (kind == 'l') {
        char text[256] = {};
        if (readlink(scratch.at(entry.name).c_str(), text, sizeof text - 1) < 0 || std::string(text) != entry.link_to)
            failures += std::string("link text ") + text + "; ";
    }
    if (kind == 'f' && !holds(read_bytes(scratch.at(entry.name)), outcome.holds)) failures += "content; ";
    // A write that failed gave back the space it took for the whole file.
    if (kind == 'f' && static_cast<std::uint64_t>(status.st_blocks) * 512 >
                           static_cast<std::uint64_t>(status.st_size) + (std::uint64_t{128} << 10))
        failures += "space held past its end; ";
    if (kind == 'p' && (fifo_bytes == nullptr || !holds(*fifo_bytes, outcome.holds))) failures += "reader's bytes; ";
    return failures;
}

TEST(WriteTargets, EachTargetIsReplacedWrittenInPlaceOrRefusedAsItsKindAsks) {
    for (const Row& row : rows) {
        if (row.needs_root && !as_root) {
            std::printf("[ SKIPPED  ] %s: needs root\n", row.name);
            continue;
        }
        for (const Replace replace : {Replace::atomic, Replace::direct}) {
            SCOPED_TRACE(std::string(row.name) + (replace == Replace::atomic ? ", atomic" : ", direct"));
            TempDir dir;
            ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // the other user reaches the files
            const Scratch scratch{dir.path()};
            row.setup(scratch);
            const std::string target = scratch.at(row.target);
            std::unique_ptr<FifoReader> reader;
            const bool fifo =
                std::any_of(row.entries.begin(), row.entries.end(), [](const Entry& e) { return e.kind == 'p'; });
            if (fifo) reader = std::make_unique<FifoReader>(target);

            const Written got = write_in_child(row, replace, target);
            const Bytes fifo_bytes = reader ? reader->finish() : Bytes{};
            ASSERT_EQ(got.failure, "");
            const Outcome& expected = replace == Replace::atomic ? row.atomic : row.direct;
            EXPECT_EQ(got.status, expected.status) << describe(got.status);
            EXPECT_EQ(got.detail, expected.detail);
            EXPECT_EQ(got.error, expected.error) << std::strerror(got.error);

            std::vector<std::string> names;
            for (const Entry& entry : row.entries) names.push_back(entry.name);
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names_under(dir.path()), names) << "a name beyond the row's (a temporary file) remains";
            const uid_t writer = row.writer == Writer::other_user ? other_user : geteuid();
            for (const Entry& entry : row.entries) {
                EXPECT_EQ(check_entry(scratch, entry, expected, writer, reader ? &fifo_bytes : nullptr), "")
                    << entry.name;
            }
            chmod(scratch.at("ro").c_str(), 0755);  // for the folder's removal
        }
    }
}

}  // namespace
