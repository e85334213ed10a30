// Writes that fail partway, in forked children: a file-size limit
// (RLIMIT_FSIZE, with SIGXFSZ ignored so that the write reports EFBIG) over
// a target that holds a picture, where the atomic write must leave that
// picture and no temporary file and the direct write must report the
// failure; and an address-space limit (RLIMIT_AS), under which every form
// reports out_of_memory before it creates or emits anything.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// 768 KiB of rows against a 64 KiB limit: the write fails in the rows.
class FileSizeLimit : public ::testing::Test {
protected:
    void SetUp() override {
        BmpImage old = sized(8, 8, 24);
        old.at(3, 3) = tamrik::Pixel{1, 2, 3, 0};
        ASSERT_TRUE(old.write_file(target.c_str()));
        old_picture = read_bytes(target);
    }
    ChildRun write_under_limit(Replace replace) const {
        return run_in_child([&]() -> std::string {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{limit_bytes, limit_bytes};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return "setrlimit failed";
            return status_text("write_bmp", write_bmp(sized(512, 512, 24), target.c_str(), replacing(replace)),
                               Status::write_failed);
        });
    }
    static constexpr rlim_t limit_bytes = 64 << 10;
    TempDir dir;
    const std::string target = dir.file("picture.bmp");
    Bytes old_picture;
};

TEST_F(FileSizeLimit, AtomicWriteLeavesTheOldPictureAndNoTemporaryFile) {
    const ChildRun run = write_under_limit(Replace::atomic);
    EXPECT_TRUE(run.exited_normally) << run.failure;
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(read_bytes(target), old_picture);
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"picture.bmp"});
}

TEST_F(FileSizeLimit, DirectWriteReportsTheFailure) {
    const ChildRun run = write_under_limit(Replace::direct);
    EXPECT_TRUE(run.exited_normally) << run.failure;
    EXPECT_EQ(run.failure, "");
    const Bytes cut = read_bytes(target);
    EXPECT_LE(cut.size(), limit_bytes);
    EXPECT_NE(cut, old_picture);
}

// A replaced file keeps who may read it.
TEST(AtomicReplace, KeepsTheTargetsPermissions) {
    TempDir dir;
    const std::string target = dir.file("private.bmp");
    write_bytes(target, {1, 2, 3});
    ASSERT_EQ(chmod(target.c_str(), 0600), 0);
    ASSERT_EQ(write_bmp(sized(3, 3, 8), target.c_str(), replacing(Replace::atomic)), Status::ok);
    struct stat status {};
    ASSERT_EQ(stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(read_bytes(target).size(), 1078u + 12);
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
        failures += status_text("atomic", write_bmp(wide, target.c_str(), replacing(Replace::atomic)),
                                Status::out_of_memory);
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
