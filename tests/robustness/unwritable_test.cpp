// Outputs that cannot be written, beyond those of the writer's and the
// module's own tests (a missing folder, a folder, a full device): a read-only
// file, which write_file must report and VEC2BMP survive, both leaving the
// file as it was; and an image whose file would not fit the header's 32-bit
// size fields, which write_file must refuse before it opens (so empties)
// anything.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"
#include "module_host.h"
#include "tamrik/bmp_image.h"
#include "tamrik/vec2bmp.h"
#include "test_files.h"

using tamrik::BmpImage;
using namespace tamrik_test;

namespace {

// The account a root test run drops to, so that a file's mode binds it.
constexpr uid_t nobody = 65534;

// A mode-0444 file binds everyone but root, who may write any file. Run as
// root, the checks run in a child that has dropped to the nobody account;
// where that is not allowed, the test is skipped.
TEST(Unwritable, ReadOnlyFileIsReportedAndLeftAsItWas) {
    const ModuleHost module(TAMRIK_MODULE_PATH);
    const vec2bmp_function convert = module.vec2bmp();
    ASSERT_NE(convert, nullptr) << module.error();

    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // the nobody account must reach the files
    const std::string target = dir.file("read-only.bmp");
    const std::string points = dir.file("in.pts");
    const Bytes before = {1, 2, 3};
    write_bytes(target, before);
    write_bytes(points, {0, 0, 0, 0, 5, 5});
    ASSERT_EQ(chmod(target.c_str(), 0444), 0);

    const bool as_root = geteuid() == 0;
    const ChildRun run = run_in_child([&]() -> std::string {
        if (as_root && (setgid(nobody) != 0 || setuid(nobody) != 0)) return "skip: cannot drop root privileges";
        if (std::FILE* probe = std::fopen(target.c_str(), "r+b")) {
            std::fclose(probe);
            return "skip: the mode-0444 file is writable for this account";
        }
        BmpImage image;
        image.set_size(3, 2);
        if (image.write_file(target.c_str())) return "write_file reported success";
        if (convert(u16(points).c_str(), u16(target).c_str()) != 999) return "VEC2BMP did not return 999";
        return "";
    });
    if (run.failure.rfind("skip: ", 0) == 0) GTEST_SKIP() << run.failure.substr(6);
    EXPECT_TRUE(run.exited_normally) << run.failure;
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(read_bytes(target), before);
}

long available_memory_kib() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    long value = 0;
    std::string unit;
    while (meminfo >> key >> value >> unit) {
        if (key == "MemAvailable:") return value;
    }
    return 0;
}

// The smallest such file needs 4 GiB of pixels: 1 column of 2^30 rows at
// 32 bits, 4 bytes a row, 54 + 2^32 bytes. Built in a child, and only where
// that much memory is free.
TEST(Unwritable, FileBeyondThirtyTwoBitSizesIsRefusedBeforeOpening) {
    constexpr long needed_kib = 8L * 1024 * 1024;
    if (available_memory_kib() < needed_kib) GTEST_SKIP() << "needs 8 GiB of free memory";
    TempDir dir;
    const std::string target = dir.file("too-big.bmp");
    const Bytes before = {4, 5, 6};
    write_bytes(target, before);
    const ChildRun run = run_in_child([&]() -> std::string {
        BmpImage image;
        if (!image.set_size(1, 1 << 30)) return "skip: the pixels could not be allocated";
        image.set_bit_depth(32);
        if (image.write_file(target.c_str())) return "write_file reported success";
        return "";
    });
    if (run.failure.rfind("skip: ", 0) == 0) GTEST_SKIP() << run.failure.substr(6);
    EXPECT_TRUE(run.exited_normally) << run.failure;
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(read_bytes(target), before);
}

}  // namespace
