/* The parts of the CE-style test loader (tests/wince): an ARM Linux program
 * without any C library, ARMv4T code throughout, that gives the host
 * program (tests/windows/dll_host.c) and the DLL it loads the functions of
 * Windows CE's COREDLL.dll, made of Linux system calls. */
#ifndef TAMRIK_CE_LOADER_H
#define TAMRIK_CE_LOADER_H

#include <stddef.h>
#include <stdint.h>

/* Linux system calls (linux.c): the result, or -errno. */
long linux_read(int fd, void* buffer, size_t size);
long linux_write(int fd, const void* buffer, size_t size);
long linux_open(const char* path, int flags, int mode);
long linux_close(int fd);
long linux_lseek(int fd, long long offset, int whence, long long* position);
long linux_mkdir(const char* path, int mode);
long linux_rmdir(const char* path);
long linux_unlink(const char* path);
long linux_getdents64(int fd, void* buffer, size_t size);
long linux_mmap(void* address, size_t size, int protection, int flags);
long linux_munmap(void* address, size_t size);
long linux_mprotect(void* address, size_t size, int protection);
long linux_fsync(int fd);
/* The mode and size of a file (struct stat64's). */
long linux_stat(const char* path, unsigned* mode, long long* size);
long linux_fstat(int fd, unsigned* mode, long long* size);
_Noreturn void linux_exit(int status);

enum {
    linux_o_rdonly = 0,
    linux_o_wronly = 1,
    linux_o_rdwr = 2,
    linux_o_creat = 0100,
    linux_o_excl = 0200,
    linux_o_trunc = 01000,
    linux_o_append = 02000,
    linux_o_directory = 040000,
    linux_s_ifmt = 0170000,
    linux_s_ifdir = 0040000,
    linux_s_ifreg = 0100000,
    linux_prot_none = 0,
    linux_prot_read = 1,
    linux_prot_write = 2,
    linux_prot_exec = 4,
    linux_map_private = 2,
    linux_map_fixed = 0x10,
    linux_map_anonymous = 0x20,
    linux_enoent = 2,
    linux_eexist = 17,
    linux_enotdir = 20,
    linux_eisdir = 21,
    linux_enospc = 28,
    linux_enotempty = 39,
};

/* Output to standard output, buffered by lines (libc.c). */
void ce_flush_output(void);

/* Paths: a CE path (16-bit units, '\' or '/' between names, rooted at the
 * Linux root) as a Linux name in UTF-8, and back (coredll.c). NULL when a
 * name has an unpaired surrogate or memory runs out. */
char* ce_linux_path(const uint16_t* path);
uint16_t* ce_wide_from_utf8(const char* text);
void ce_set_last_error(uint32_t error);
uint32_t ce_error_of_errno(long error);

/* The address of the COREDLL.dll function that a DLL's import by this name
 * binds to, or 0 (coredll.c). */
uintptr_t ce_coredll_function(const char* name);

/* A whole file read into memory (pe_loader.c); free() it. */
uint8_t* ce_read_file(const uint16_t* path, size_t* size);

#endif
