/* The C library of the test loader, as CE's COREDLL.dll exports it to the
 * host program and the DLL: memory, strings, formatted output, exit. Every
 * allocation is a mapping of its own, so that a read or write past a block
 * or after its release faults at once. */

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "ce_loader.h"

/* Gives the loader, the host and the DLL their C runtime without any other library beneath it:
   plain byte loops for memory and strings, an allocator and a small printf. malloc writes the size
   of each block's mapping just before the memory it returns, and free and realloc read it back
   from there. Printed text from printf, puts and putchar passes through put into one static
   buffer, which ce_flush_output writes to descriptor 1. The buffer is shared and has no lock, and
   exit flushes what is still in it. */
void* memcpy(void* restrict to, const void* restrict from, size_t n) {
    uint8_t* t = to;
    const uint8_t* f = from;
    while (n--) *t++ = *f++;
    return to;
}

/* Copies upward when the target lies below the source and downward otherwise, so that overlapping
   bytes are read before they are overwritten. Moving 4 bytes up by one place starts with index 3. */
void* memmove(void* to, const void* from, size_t n) {
    uint8_t* t = to;
    const uint8_t* f = from;
    if (t < f) {
        while (n--) *t++ = *f++;
    } else {
        while (n--) t[n] = f[n];
    }
    return to;
}

void* memset(void* to, int value, size_t n) {
    uint8_t* t = to;
    while (n--) *t++ = (uint8_t)value;
    return to;
}

int memcmp(const void* a, const void* b, size_t n) {
    const uint8_t *x = a, *y = b;
    for (size_t k = 0; k < n; ++k)
        if (x[k] != y[k]) return x[k] < y[k] ? -1 : 1;
    return 0;
}

void* memchr(const void* s, int c, size_t n) {
    const uint8_t* p = s;
    for (size_t k = 0; k < n; ++k)
        if (p[k] == (uint8_t)c) return (void*)(p + k);
    return NULL;
}

size_t strlen(const char* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

int strcmp(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return (unsigned char)*a - (unsigned char)*b;
}

size_t wcslen(const wchar_t* s) {
    size_t n = 0;
    while (s[n]) ++n;
    return n;
}

size_t wcsnlen(const wchar_t* s, size_t limit) {
    size_t n = 0;
    while (n < limit && s[n]) ++n;
    return n;
}

int wcsncmp(const wchar_t* a, const wchar_t* b, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        if (a[k] != b[k]) return a[k] < b[k] ? -1 : 1;
        if (a[k] == 0) return 0;
    }
    return 0;
}

/* The limit is the largest size_t, so in practice only a difference or the terminator ends the
   comparison. */
int wcscmp(const wchar_t* a, const wchar_t* b) { return wcsncmp(a, b, (size_t)-1); }

wchar_t* wcscpy(wchar_t* restrict to, const wchar_t* restrict from) {
    size_t k = 0;
    /* The test comes after the copy, so the terminator is copied too. */
    do to[k] = from[k];
    while (from[k++]);
    return to;
}

wchar_t* wcscat(wchar_t* restrict to, const wchar_t* restrict from) {
    wcscpy(to + wcslen(to), from);
    return to;
}

/* A block: its mapping's size in the first word, the memory 16 bytes on. */
enum { block_header = 16, page = 4096 };

void* malloc(size_t size) {
    /* The cap also keeps the rounding sum below from wrapping around a 32-bit size_t. */
    if (size > 0x40000000) return NULL;
    /* Rounds header and block up to whole pages: 100 bytes take 4096, 4081 bytes take 8192, and a
       size of 0 still gets one page. */
    const size_t mapped = (size + block_header + page - 1) / page * page;
    const long at =
        linux_mmap(NULL, mapped, linux_prot_read | linux_prot_write, linux_map_private | linux_map_anonymous);
    /* The kernel reports errors as -4095 to -1. A mapping in the upper half of the address space
       is negative as a long too, so the sign alone does not tell a failure. */
    if (at < 0 && at > -4096) return NULL;
    *(size_t*)at = mapped;
    return (uint8_t*)at + block_header;
}

void free(void* p) {
    if (p == NULL) return;
    /* Works only for the exact pointer that malloc returned, since the size is read 16 bytes
       before it. */
    uint8_t* block = (uint8_t*)p - block_header;
    linux_munmap(block, *(size_t*)block);
}

void* calloc(size_t count, size_t size) {
    /* Rejects a product that would wrap; size is tested first to avoid dividing by zero. */
    if (size != 0 && count > (size_t)-1 / size) return NULL;
    return malloc(count * size); /* fresh mappings are zero */
}

void* realloc(void* p, size_t size) {
    if (p == NULL) return malloc(size);
    /* This is the usable room in the mapping, not the size once asked for: a block of 100 bytes
       counts as 4080, so growing it to 200 copies 200 bytes, all of them mapped. */
    const size_t had = *(size_t*)((uint8_t*)p - block_header) - block_header;
    void* grown = malloc(size);
    /* The old block stays valid and still belongs to the caller. */
    if (grown == NULL) return NULL;
    memcpy(grown, p, had < size ? had : size);
    free(p);
    return grown;
}

/* Standard output, flushed at each line end. */
static char output[1024];
static size_t output_used = 0;

void ce_flush_output(void) {
    size_t at = 0;
    while (at < output_used) {
        const long n = linux_write(1, output + at, output_used - at);
        if (n <= 0) break;
        at += (size_t)n;
    }
    /* Reset even when a write failed, because put relies on having room after a flush. */
    output_used = 0;
}

static void put(char c) {
    if (output_used == sizeof output) ce_flush_output();
    output[output_used++] = c;
    if (c == '\n') ce_flush_output();
}

static void put_text(const char* s) {
    while (*s) put(*s++);
}

/* A wide text as UTF-8. */
static void put_wide(const wchar_t* s) {
    for (; *s; ++s) {
        uint32_t c = *s;
        if (c >= 0xD800 && c < 0xDC00 && s[1] >= 0xDC00 && s[1] < 0xE000) {
            /* Joins a surrogate pair: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. An
               unpaired surrogate skips this and is put out in the three-byte form. */
            c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00u);
            ++s;
        }
        if (c < 0x80) {
            put((char)c);
        } else if (c < 0x800) {
            put((char)(0xC0 | c >> 6));
            put((char)(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            put((char)(0xE0 | c >> 12));
            put((char)(0x80 | (c >> 6 & 0x3F)));
            put((char)(0x80 | (c & 0x3F)));
        } else {
            put((char)(0xF0 | c >> 18));
            put((char)(0x80 | (c >> 12 & 0x3F)));
            put((char)(0x80 | (c >> 6 & 0x3F)));
            put((char)(0x80 | (c & 0x3F)));
        }
    }
}

static void put_number(uint32_t value, unsigned base, int width, char fill) {
    char digits[12];
    int n = 0;
    /* Digits come out lowest first and are printed in reverse. The loop runs at least once, so 0
       prints as "0"; a 32-bit value needs at most 10 decimal digits. */
    do {
        digits[n++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0);
    while (width-- > n) put(fill);
    while (n > 0) put(digits[--n]);
}

/* The forms the host uses: %s %ls %c %d %u %x %p %%, a width and 0 fill. */
int vprintf(const char* restrict format, va_list arguments) {
    for (const char* f = format; *f; ++f) {
        if (*f != '%') {
            put(*f);
            continue;
        }
        ++f;
        char fill = ' ';
        int width = 0;
        if (*f == '0') fill = *f++;
        while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
        const int wide = *f == 'l' ? (++f, 1) : 0;
        switch (*f) {
            case 's':
                if (wide) {
                    const wchar_t* s = va_arg(arguments, const wchar_t*);
                    put_wide(s ? s : L"(null)");
                } else {
                    const char* s = va_arg(arguments, const char*);
                    put_text(s ? s : "(null)");
                }
                break;
            case 'c': put((char)va_arg(arguments, int)); break;
            case 'd': {
                const int v = va_arg(arguments, int);
                if (v < 0) put('-');
                /* Negating as unsigned keeps the lowest int, -2147483648, free of signed overflow. */
                put_number(v < 0 ? 0u - (uint32_t)v : (uint32_t)v, 10, width, fill);
                break;
            }
            case 'u': put_number(va_arg(arguments, unsigned), 10, width, fill); break;
            case 'x': put_number(va_arg(arguments, unsigned), 16, width, fill); break;
            case 'p':
                put_text("0x");
                put_number((uint32_t)(uintptr_t)va_arg(arguments, void*), 16, 8, '0');
                break;
            case '%': put('%'); break;
            /* Without knowing the argument's type, the later ones cannot be fetched, so formatting
               stops here. */
            default: put_text("<bad format>"); return -1;
        }
    }
    return 0;
}

int printf(const char* restrict format, ...) {
    va_list arguments;
    va_start(arguments, format);
    const int result = vprintf(format, arguments);
    va_end(arguments);
    return result;
}

int puts(const char* s) {
    put_text(s);
    put('\n');
    return 0;
}

int putchar(int c) {
    put((char)c);
    return (unsigned char)c;
}

_Noreturn void exit(int status) {
    /* The kernel knows nothing of this buffer, so text without a final newline would be lost
       without the flush. */
    ce_flush_output();
    linux_exit(status);
}

_Noreturn void abort(void) {
    /* The newline makes put flush, so no separate flush is needed before leaving. */
    put_text("abort\n");
    linux_exit(134);
}
