// 100,000 VEC2BMP calls in one process, through the loaded module as a host
// makes them: memory stays flat after a warm-up and no file descriptor is
// left open. Every thousandth output is compared with the first.

#include <dirent.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "module_host.h"
#include "tamrik/vec2bmp.h"
#include "test_files.h"

using namespace tamrik_test;

namespace {

long resident_kib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        long value = 0;
        if (key == "VmRSS:" && status >> value) return value;
        status.ignore(1 << 10, '\n');
    }
    return -1;
}

int open_descriptors() {
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) return -1;
    int count = 0;
    while (readdir(fds) != nullptr) ++count;
    closedir(fds);
    return count;
}

TEST(LongRun, HundredThousandConversionsKeepMemoryAndDescriptorsFlat) {
    const ModuleHost module(TAMRIK_MODULE_PATH);
    const vec2bmp_function convert = module.vec2bmp();
    ASSERT_NE(convert, nullptr) << module.error();

    TempDir dir;
    // A few hundred points spread over the canvas, edges included.
    Bytes points = {0, 0, 0, 0};
    for (int k = 0; k < 300; ++k) {
        points.push_back(static_cast<std::uint8_t>(k * 37));
        points.push_back(static_cast<std::uint8_t>(k * 91 + 3));
    }
    write_bytes(dir.file("in.pts"), points);
    const std::u16string in = u16(dir.file("in.pts"));
    const std::u16string out = u16(dir.file("out.bmp"));
    const std::u16string missing = u16(dir.file("no/such/folder/out.bmp"));

    constexpr int calls = 100000;
    constexpr int warm_up = 2000;  // past what a sanitizer's quarantine of freed memory holds
    const int fds_before = open_descriptors();
    Bytes first;
    long rss_after_warm_up = 0;
    for (int k = 0; k < calls; ++k) {
        // One call in a hundred fails to write: that path must not leak either.
        const std::u16string& target = k % 100 == 99 ? missing : out;
        ASSERT_EQ(convert(in.c_str(), target.c_str()), 999) << "call " << k;
        if (k == 0) first = read_bytes(dir.file("out.bmp"));
        if (k % 1000 == 0) {
            ASSERT_EQ(read_bytes(dir.file("out.bmp")), first) << "call " << k;
        }
        if (k == warm_up) rss_after_warm_up = resident_kib();
    }
    ASSERT_EQ(first.size(), 8222u);
    const long rss_growth = resident_kib() - rss_after_warm_up;
    std::printf("  resident memory after %d calls: %ld KiB, growth since call %d: %ld KiB\n", calls, resident_kib(),
                warm_up, rss_growth);
    // A leak of 64 bytes a call would add 6 MiB.
    EXPECT_LT(rss_growth, 4 * 1024);
    EXPECT_EQ(open_descriptors(), fds_before);
}

}  // namespace
