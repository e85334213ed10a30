// The stack probe of the ARM Windows DLLs, run on ARM Linux (under qemu-user
// in the armhf and aarch64 builds): it returns what the caller expects,
// keeps every register it may not change, and survives frames of many pages.

#include <cstdint>

#include <gtest/gtest.h>

#include "module/windows_arm/chkstk.h"

__asm__(TAMRIK_CHKSTK_ASM);

namespace {

// Up to 64 pages below the stack pointer, in steps that leave every
// remainder of a page.
constexpr std::uint32_t largest_frame = 64 * 4096;
constexpr std::uint32_t frame_step = 4096 * 3 + 40;

TEST(ArmWindowsStackProbe, KeepsRegistersAndReturnsTheFrameSize) {
    for (std::uint32_t bytes = 16; bytes <= largest_frame; bytes += frame_step) {
#if defined(__aarch64__)
        std::uint64_t x15 = bytes / 16, x0 = 0x1111, x9 = 0x9999, x14 = 0xEEEE;
        __asm__ volatile(
            "mov x15, %0\n mov x0, %1\n mov x9, %2\n mov x14, %3\n"
            "bl __chkstk\n"
            "mov %0, x15\n mov %1, x0\n mov %2, x9\n mov %3, x14\n"
            : "+r"(x15), "+r"(x0), "+r"(x9), "+r"(x14)
            :
            : "x0", "x9", "x14", "x15", "x16", "x17", "x30", "cc", "memory");
        EXPECT_EQ(x15, bytes / 16) << bytes;
        EXPECT_EQ(x0, 0x1111u);
        EXPECT_EQ(x9, 0x9999u);
        EXPECT_EQ(x14, 0xEEEEu);
#else
        std::uint32_t r4 = bytes / 4, r0 = 0x1111, r5 = 0x5555, r6 = 0x6666;
        __asm__ volatile(
            "mov r4, %0\n mov r0, %1\n mov r5, %2\n mov r6, %3\n"
            "bl __chkstk\n"
            "mov %0, r4\n mov %1, r0\n mov %2, r5\n mov %3, r6\n"
            : "+r"(r4), "+r"(r0), "+r"(r5), "+r"(r6)
            :
            : "r0", "r4", "r5", "r6", "r12", "lr", "cc", "memory");
        EXPECT_EQ(r4, bytes) << bytes;
        EXPECT_EQ(r0, 0x1111u);
        EXPECT_EQ(r5, 0x5555u);
        EXPECT_EQ(r6, 0x6666u);
#endif
    }
}

}  // namespace
