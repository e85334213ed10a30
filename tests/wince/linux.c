/* The test loader's start and its Linux system calls (ARM EABI: number in
 * r7, swi 0). The program's entry takes the arguments from the stack, gives
 * them to the host's wmain as wide strings and exits with its result. */

#include <stdlib.h>
#include <wchar.h>

#include "ce_loader.h"

/* Talks to the Linux kernel directly and starts the program. The linux_ wrappers put their
   arguments into linux_call, and those that return hand back the kernel's result, where a small
   negative value is an error code rather than errno being set. At start, _start saves the original
   stack pointer in r0, aligns sp down to 8 bytes as the ARM procedure call standard asks, and
   calls tamrik_ce_start, which runs wmain and ends in exit. */
static long linux_call(long number, long a, long b, long c, long d, long e, long f) {
    register long r0 __asm__("r0") = a;
    register long r1 __asm__("r1") = b;
    register long r2 __asm__("r2") = c;
    register long r3 __asm__("r3") = d;
    register long r4 __asm__("r4") = e;
    register long r5 __asm__("r5") = f;
    register long r7 __asm__("r7") = number;
    __asm__ volatile("swi 0" : "+r"(r0) : "r"(r1), "r"(r2), "r"(r3), "r"(r4), "r"(r5), "r"(r7) : "memory");
    return r0;
}

enum {
    nr_exit_group = 248,
    nr_read = 3,
    nr_write = 4,
    nr_open = 5,
    nr_close = 6,
    nr_unlink = 10,
    nr_mkdir = 39,
    nr_rmdir = 40,
    nr_munmap = 91,
    nr_fsync = 118,
    nr_mprotect = 125,
    nr_llseek = 140,
    nr_mmap2 = 192,
    nr_stat64 = 195,
    nr_fstat64 = 197,
    nr_getdents64 = 217,
};

long linux_read(int fd, void* buffer, size_t size) {
    return linux_call(nr_read, fd, (long)buffer, (long)size, 0, 0, 0);
}
long linux_write(int fd, const void* buffer, size_t size) {
    return linux_call(nr_write, fd, (long)buffer, (long)size, 0, 0, 0);
}
long linux_open(const char* path, int flags, int mode) {
    return linux_call(nr_open, (long)path, flags | 0400000 /* O_LARGEFILE */, mode, 0, 0, 0);
}
long linux_close(int fd) { return linux_call(nr_close, fd, 0, 0, 0, 0, 0); }
long linux_lseek(int fd, long long offset, int whence, long long* position) {
    /* The offset travels as two 32-bit halves: 0x100000010 goes as 1 and 0x10. The new position
       comes back through the pointer, as it may not fit the 32-bit return value. */
    return linux_call(nr_llseek, fd, (long)(offset >> 32), (long)(offset & 0xFFFFFFFF), (long)position, whence, 0);
}
long linux_mkdir(const char* path, int mode) { return linux_call(nr_mkdir, (long)path, mode, 0, 0, 0, 0); }
long linux_rmdir(const char* path) { return linux_call(nr_rmdir, (long)path, 0, 0, 0, 0, 0); }
long linux_unlink(const char* path) { return linux_call(nr_unlink, (long)path, 0, 0, 0, 0, 0); }
long linux_getdents64(int fd, void* buffer, size_t size) {
    return linux_call(nr_getdents64, fd, (long)buffer, (long)size, 0, 0, 0);
}
long linux_mmap(void* address, size_t size, int protection, int flags) {
    /* The descriptor is fixed at -1 and the offset at 0, so this serves anonymous mappings only
       and the flags must say so. */
    return linux_call(nr_mmap2, (long)address, (long)size, protection, flags, -1, 0);
}
long linux_munmap(void* address, size_t size) { return linux_call(nr_munmap, (long)address, (long)size, 0, 0, 0, 0); }
long linux_mprotect(void* address, size_t size, int protection) {
    return linux_call(nr_mprotect, (long)address, (long)size, protection, 0, 0, 0);
}
long linux_fsync(int fd) { return linux_call(nr_fsync, fd, 0, 0, 0, 0, 0); }

/* struct stat64 of 32-bit ARM: st_mode at byte 16, st_size at byte 48. */
static long stat_result(long result, const uint8_t* status, unsigned* mode, long long* size) {
    /* On failure mode and size are left untouched, so callers must look at the result first. */
    if (result < 0) return result;
    *mode = (unsigned)status[16] | (unsigned)status[17] << 8 | (unsigned)status[18] << 16 | (unsigned)status[19] << 24;
    unsigned long long bytes = 0;
    /* Runs from byte 55 down to byte 48, since the field is stored lowest byte first. */
    for (int k = 7; k >= 0; --k) bytes = bytes << 8 | status[48 + k];
    *size = (long long)bytes;
    return 0;
}
long linux_stat(const char* path, unsigned* mode, long long* size) {
    /* 128 bytes, more than the kernel's structure fills, with the alignment its 64-bit fields
       need. */
    uint64_t status[16];
    return stat_result(linux_call(nr_stat64, (long)path, (long)status, 0, 0, 0, 0), (const uint8_t*)status, mode, size);
}
long linux_fstat(int fd, unsigned* mode, long long* size) {
    uint64_t status[16];
    return stat_result(linux_call(nr_fstat64, fd, (long)status, 0, 0, 0, 0), (const uint8_t*)status, mode, size);
}

_Noreturn void linux_exit(int status) {
    /* The loop keeps the promise not to return, whatever the call does. */
    for (;;) linux_call(nr_exit_group, status, 0, 0, 0, 0, 0);
}

int wmain(int argc, wchar_t** argv);
void tamrik_ce_start(long* stack);

void tamrik_ce_start(long* stack) {
    const int argc = (int)stack[0];
    char** argv = (char**)(stack + 1);
    /* One slot more than argc for the closing null pointer. The array and its strings live until
       the process ends, so nothing frees them. */
    wchar_t** wide = malloc(((size_t)argc + 1) * sizeof *wide);
    if (wide == NULL) linux_exit(255);
    for (int k = 0; k < argc; ++k) {
        wide[k] = (wchar_t*)ce_wide_from_utf8(argv[k]);
        if (wide[k] == NULL) linux_exit(255);
    }
    wide[argc] = NULL;
    /* Goes through exit, not linux_exit, so that buffered output is still written. */
    exit(wmain(argc, wide));
}

/* The stack pointer holds argc, the argument pointers, the environment. */
__asm__(
    ".text\n"
    ".arm\n"
    ".globl _start\n"
    ".type _start, %function\n"
    "_start:\n"
    "    mov r0, sp\n"
    "    bic sp, sp, #7\n"
    "    bl  tamrik_ce_start\n"
    "1:  b   1b\n");
