// Writes cut short, in forked children: atomic replacements killed at
// random moments, which must leave the old picture or the new one and no
// partial temporary file; an address-space limit (RLIMIT_AS), under which
// every form reports out_of_memory before it creates or emits anything; and
// a spy of another account that opens every new name in the folder while a
// private file is rewritten, and must read none of it.

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "tamrik/bmp.h"
#include "test_files.h"

using tamrik::BmpImage;
using tamrik::Replace;
using tamrik::Status;
using tamrik::WriteOptions;
using namespace tamrik_test;

namespace {

WriteOptions replacing(Replace replace) {
    WriteOptions options;
    options.replace = replace;
    return options;
}

std::vector<std::string> folder_entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

BmpImage sized(int width, int height, int depth) {
    BmpImage image;
    image.set_size(width, height);
    image.set_bit_depth(depth);
    return image;
}

std::string status_text(const char* what, Status got, Status expected) {
    if (got == expected) return "";
    return std::string(what) + ": " + describe(got) + ", expected " + describe(expected) + "; ";
}

TEST(AddressSpaceLimit, EveryFormReportsOutOfMemoryBeforeWriting) {
    if (sanitized) GTEST_SKIP() << "an address-space limit does not combine with the sanitizers";
    TempDir dir;
    const std::string target = dir.file("out.bmp");
    const ChildRun run = run_in_child([&]() -> std::string {
        // A row buffer of 1.2 MB does not fit into 1 MiB: nothing is opened.
        const BmpImage wide = sized(300000, 4, 32);
        const BmpImage square = sized(2048, 2048, 32);
        if (square.width() != 2048) return "the pixels could not be allocated";
        std::string failures;
        const auto sink = [](void*, const std::uint8_t*, std::size_t) { return false; };
        std::vector<std::uint8_t> memory = {1};
        if (!limit_address_space(1 << 20)) return "setrlimit failed";
        failures += status_text("direct", write_bmp(wide, target.c_str()), Status::out_of_memory);
        failures +=
            status_text("atomic", write_bmp(wide, target.c_str(), replacing(Replace::atomic)), Status::out_of_memory);
        failures += status_text("sink", write_bmp(wide, +sink, nullptr), Status::out_of_memory);
        failures += status_text("memory", write_bmp(wide, memory), Status::out_of_memory);
        if (!memory.empty()) failures += "memory: not emptied";
        // Room for the rows but not for a 16 MiB file in memory.
        if (!limit_address_space(6 << 20)) return "setrlimit failed";
        failures += status_text("memory, 16 MiB", write_bmp(square, memory), Status::out_of_memory);
        return failures;
    });
    EXPECT_TRUE(run.exited_normally) << run.failure;
    EXPECT_EQ(run.failure, "");
    EXPECT_TRUE(folder_entries(dir.path()).empty());
}

}  // namespace

// Kills spread over a large write's time (its rows, the flush to the
// device, the naming and the rename): the target holds the old picture or
// the new one. An unnamed temporary file gets a name only once complete, so
// the one thing a kill may leave is a whole copy, when it falls between the
// naming and the rename.
TEST(AtomicReplace, KilledWritersLeaveAWholePictureAndNoPartialFile) {
    TempDir dir;
    const std::string target = dir.file("picture.bmp");
    BmpImage old = sized(8, 8, 24);
    old.at(3, 3) = tamrik::Pixel{1, 2, 3, 0};
    Bytes old_bytes;
    ASSERT_EQ(write_bmp(old, old_bytes), Status::ok);
    BmpImage large = sized(2000, 2000, 24);  // 12 MB
    large.at(5, 5) = tamrik::Pixel{9, 8, 7, 0};
    Bytes new_bytes;
    ASSERT_EQ(write_bmp(large, new_bytes), Status::ok);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(write_bmp(large, target.c_str(), replacing(Replace::atomic)), Status::ok);
    const auto one_write = std::chrono::steady_clock::now() - start;

    std::mt19937 random(19);
    int kept_old = 0, left_behind = 0;
    constexpr int kills = 40;
    for (int kill_number = 0; kill_number < kills; ++kill_number) {
        write_bytes(target, old_bytes);
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            for (;;) write_bmp(large, target.c_str(), replacing(Replace::atomic));
        }
        const long long write_microseconds = std::chrono::duration_cast<std::chrono::microseconds>(one_write).count();
        std::uniform_int_distribution<long long> moment(0, write_microseconds * 3 / 2);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        kill(writer, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        const Bytes held = read_bytes(target);
        EXPECT_TRUE(held == old_bytes || held == new_bytes) << "kill " << kill_number << ": a torn target";
        kept_old += held == old_bytes;
        for (const std::string& name : folder_entries(dir.path())) {
            if (name == "picture.bmp") continue;
            EXPECT_TRUE(read_bytes(dir.file(name)) == new_bytes) << "kill " << kill_number << ": partial " << name;
            ++left_behind;
            std::remove(dir.file(name).c_str());
        }
    }
    RecordProperty("kills_that_kept_the_old_picture", kept_old);
    RecordProperty("files_left_behind", left_behind);
    std::printf("%d kills: %d kept the old picture, %d left a file behind\n", kills, kept_old, left_behind);
}

// 1,000 rewrites of a mode-0600 file while a spy running as nobody opens
// every name that appears in the folder. At the end a readable file moved
// into the folder shows that the spy could read what it was allowed to.
TEST(AtomicReplace, ASpyOfAnotherAccountReadsNothingOfAPrivateFile) {
    constexpr uid_t nobody = 65534;
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the spy as another account";
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string target = dir.file("secret.bmp");
    write_bytes(target, {1, 2, 3});
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    const Bytes control = {4, 5, 6, 7};
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);

    ChildRun spy;
    std::thread spying([&] {
        spy = run_in_child([&]() -> std::string {
            if (setgid(nobody) != 0 || setuid(nobody) != 0) return "cannot drop root privileges";
            const int events = inotify_init1(IN_CLOEXEC);
            if (events < 0 || inotify_add_watch(events, dir.path().c_str(), IN_CREATE | IN_MOVED_TO) < 0)
                return "inotify failed";
            if (write(ready[1], "x", 1) != 1) return "pipe failed";
            long names = 0, opened = 0, secret_bytes = 0;
            for (bool controlled = false; !controlled;) {
                pollfd wait{events, POLLIN, 0};
                if (poll(&wait, 1, 60000) != 1) return "the control file never came";
                alignas(inotify_event) char buffer[65536];
                const ssize_t got = read(events, buffer, sizeof buffer);
                for (ssize_t at = 0; at < got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    const std::string name = event->len > 0 ? event->name : "";
                    const int fd = open((dir.path() + "/" + name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
                    long bytes = 0;
                    char chunk[65536];
                    for (ssize_t n; fd >= 0 && (n = read(fd, chunk, sizeof chunk)) > 0;) bytes += n;
                    if (fd >= 0) close(fd);
                    if (name == "control") {
                        controlled = true;
                        if (bytes != static_cast<long>(control.size())) return "the spy could not read the control";
                    } else if (name != "control.new") {
                        ++names;
                        opened += fd >= 0;
                        secret_bytes += bytes;
                    }
                }
            }
            if (names < 1000) return "saw " + std::to_string(names) + " new names, not one a rewrite";
            if (opened != 0)
                return "opened " + std::to_string(opened) + " new files, read " + std::to_string(secret_bytes) +
                       " bytes";
            return "";
        });
    });
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    for (int rewrite = 0; rewrite < 1000; ++rewrite) {
        ASSERT_EQ(write_bmp(sized(16, 16, 24), target.c_str(), replacing(Replace::atomic)), Status::ok);
    }
    write_bytes(dir.file("control.new"), control);
    ASSERT_EQ(chmod(dir.file("control.new").c_str(), 0644), 0);
    ASSERT_EQ(rename(dir.file("control.new").c_str(), dir.file("control").c_str()), 0);
    spying.join();
    close(ready[0]);
    close(ready[1]);
    EXPECT_TRUE(spy.exited_normally) << spy.failure;
    EXPECT_EQ(spy.failure, "");
    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}
