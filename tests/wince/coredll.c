/* The functions of Windows CE's COREDLL.dll that the test loader gives the
 * host program and binds the DLL's imports to, each doing what CE's does,
 * over Linux system calls:
 * - paths are CE's, rooted at the Linux root ("\tmp\x" is /tmp/x), with '\'
 *   or '/' between names; CE has no drives and no current folder;
 * - the ANSI code page is 1252, as on CE devices for Western Europe and the
 *   US. WideCharToMultiByte takes only the flags CE documents (no
 *   WC_NO_BEST_FIT_CHARS) and spells a letter outside the code page by a
 *   best-fit letter (a with a macron as 'a', FULLWIDTH REVERSE SOLIDUS as
 *   '\'), else by the default character;
 * - streams are unbuffered, so setvbuf and fflush have nothing to change;
 *   setvbuf takes Microsoft's mode numbers, as CE's C library does;
 * - CE's stream library opens no folder;
 * - one thread: thread-local storage is one slot array. */

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "ce_loader.h"

/* Gives Windows calls a Linux body: a wide name goes through ce_linux_path to UTF-8, a system call
   does the work, and a negative result is turned into one of these error numbers. failed() keeps
   that number in last_error, where GetLastError finds it. The narrow fopen converts its name and
   joins _wfopen, whose Stream the other stream functions take as their FILE. Folder searches,
   address reservations and thread-local slots each keep their own state, and ce_coredll_function
   looks up by name what a DLL can bind to. */
enum {
    error_file_not_found = 2,
    error_path_not_found = 3,
    error_access_denied = 5,
    error_invalid_handle = 6,
    error_not_enough_memory = 8,
    error_no_more_files = 18,
    error_disk_full = 112,
    error_invalid_parameter = 87,
    error_insufficient_buffer = 122,
    error_invalid_name = 123,
    error_dir_not_empty = 145,
    error_already_exists = 183,
    error_invalid_flags = 1004,
};

/* Successful calls leave this as it was, except TlsGetValue, so it means something only right
   after a failure. */
static uint32_t last_error = 0;

void ce_set_last_error(uint32_t error) { last_error = error; }
DWORD GetLastError(void) { return last_error; }
static void SetLastError(DWORD error) { last_error = error; }

/* Takes the positive errno, so callers negate the system call's result first: -2 from linux_open
   becomes 2, linux_enoent, and gives error_file_not_found. Numbers without a case, linux_eisdir
   among them, count as access denied. */
uint32_t ce_error_of_errno(long error) {
    switch (error) {
        case linux_enoent: return error_file_not_found;
        case linux_enotdir: return error_path_not_found;
        case linux_eexist: return error_already_exists;
        case linux_enospc: return error_disk_full;
        case linux_enotempty: return error_dir_not_empty;
        default: return error_access_denied;
    }
}

/* A failed call's result, with its error. */
static long failed(uint32_t error) {
    /* The zero becomes NULL, FALSE or a count of 0 by the caller's cast. Callers with another
       failure value use the comma operator, as in (failed(error), INVALID_HANDLE_VALUE), to set
       the error and still return their own value. */
    last_error = error;
    return 0;
}

/* ------------------------------------------------------------------------
 * Paths */

char* ce_linux_path(const uint16_t* path) {
    const size_t n = wcslen((const wchar_t*)path);
    /* Three bytes a unit are enough: a single unit takes at most three, and a surrogate pair takes
       four for its two units. The 2 covers an added leading slash and the terminator. */
    char* out = malloc(3 * n + 2);
    if (out == NULL) return NULL;
    size_t at = 0;
    /* A name without a leading separator is taken from the root: tmp\x becomes /tmp/x. An empty
       path becomes "/", which FindFirstFileW needs for the pattern \*. */
    if (path[0] != '\\' && path[0] != '/') out[at++] = '/';
    for (size_t k = 0; k < n; ++k) {
        uint32_t c = path[k];
        if (c >= 0xDC00 && c < 0xE000) goto unpaired;
        if (c >= 0xD800 && c < 0xDC00) {
            /* Looking one unit ahead stays inside the string: after the last unit comes the
               terminator, which is no low surrogate. */
            if (!(path[k + 1] >= 0xDC00 && path[k + 1] < 0xE000)) goto unpaired;
            /* Each half carries ten bits: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
               0x1F600, written below as F0 9F 98 80. The ++k uses up the low half, which the loop
               would otherwise reject as unpaired. */
            c = 0x10000 + ((c - 0xD800) << 10) + (path[++k] - 0xDC00u);
        }
        if (c == '\\' || c == '/') {
            out[at++] = '/';
        } else if (c < 0x80) {
            out[at++] = (char)c;
        } else if (c < 0x800) {
            out[at++] = (char)(0xC0 | c >> 6);
            out[at++] = (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[at++] = (char)(0xE0 | c >> 12);
            out[at++] = (char)(0x80 | (c >> 6 & 0x3F));
            out[at++] = (char)(0x80 | (c & 0x3F));
        } else {
            out[at++] = (char)(0xF0 | c >> 18);
            out[at++] = (char)(0x80 | (c >> 12 & 0x3F));
            out[at++] = (char)(0x80 | (c >> 6 & 0x3F));
            out[at++] = (char)(0x80 | (c & 0x3F));
        }
    }
    out[at] = '\0';
    return out;
unpaired:
    free(out);
    return NULL;
}

uint16_t* ce_wide_from_utf8(const char* text) {
    const size_t n = strlen(text);
    /* One unit a byte is enough: four bytes give at most two units, and a bad byte gives one. */
    uint16_t* out = malloc((n + 1) * sizeof *out);
    if (out == NULL) return NULL;
    size_t at = 0;
    for (size_t k = 0; k < n;) {
        const uint8_t b = (uint8_t)text[k];
        /* The top bits of the first byte tell the length; 0 marks a byte that cannot start a
           character, such as a stray 0x80. */
        const int length = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        uint32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        int ok = length > 0 && k + (size_t)length <= n;
        for (int i = 1; ok && i < length; ++i) {
            const uint8_t next = (uint8_t)text[k + (size_t)i];
            ok = (next & 0xC0) == 0x80;
            c = c << 6 | (next & 0x3F);
        }
        /* Only one byte is skipped, so a good character after a bad first byte is still decoded:
           C3 41 gives U+FFFD and then 'A'. */
        if (!ok) {
            out[at++] = 0xFFFD;
            ++k;
            continue;
        }
        k += (size_t)length;
        if (c >= 0x10000) {
            /* The reverse of the pairing in ce_linux_path: 0x1F600 less 0x10000 is 0xF600, whose
               upper ten bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00. */
            out[at++] = (uint16_t)(0xD800 + ((c - 0x10000) >> 10));
            out[at++] = (uint16_t)(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out[at++] = (uint16_t)c;
        }
    }
    out[at] = 0;
    return out;
}

/* ------------------------------------------------------------------------
 * Code page 1252 */

static const uint16_t cp1252_high[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

/* Latin Extended-A (U+0100 to U+017F) by its base letters. */
static const char latin_extended_a[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOo??"
    "RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUu"
    "WwYyYZzZzZzs";

/* The byte for c: exact (1), best fit (2), or none (0). */
static int cp1252_byte(uint32_t c, uint8_t* byte) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        *byte = (uint8_t)c;
        return 1;
    }
    /* The exact table comes before the best-fit letters because they overlap: U+0160 is byte 0x8A
       here, and would otherwise come out as a plain S. */
    for (int k = 0; k < 32; ++k) {
        if (cp1252_high[k] == c) {
            *byte = (uint8_t)(0x80 + k);
            return 1;
        }
    }
    if (c >= 0x100 && c < 0x180 && latin_extended_a[c - 0x100] != '?') {
        *byte = (uint8_t)latin_extended_a[c - 0x100];
        return 2;
    }
    /* These run in step with ASCII from '!' on: U+FF3C lies 0x3B past the start and becomes 0x5C,
       the backslash. */
    if (c >= 0xFF01 && c <= 0xFF5E) { /* the fullwidth forms of ASCII */
        *byte = (uint8_t)(c - 0xFF01 + 0x21);
        return 2;
    }
    return 0;
}

UINT GetACP(void) { return 1252; }

int WideCharToMultiByte(UINT code_page, DWORD flags, const wchar_t* wide, int wide_count, char* narrow, int narrow_size,
                        const char* default_char, BOOL* used_default) {
    /* CE's flags: WC_COMPOSITECHECK, WC_DISCARDNS, WC_SEPCHARS, WC_DEFAULTCHAR. */
    if (flags & ~(DWORD)(0x200 | 0x10 | 0x20 | 0x40)) return (int)failed(error_invalid_flags);
    if ((code_page != CP_ACP && code_page != 1252) || wide == NULL || narrow_size < 0)
        return (int)failed(error_invalid_parameter);
    /* A negative count means a terminated string, whose terminator is converted and counted too.
       With a given count, the output is terminated only if the input was. */
    const size_t count = wide_count < 0 ? wcslen(wide) + 1 : (size_t)wide_count;
    const uint8_t fallback = default_char != NULL ? (uint8_t)default_char[0] : '?';
    size_t written = 0;
    BOOL defaulted = FALSE;
    for (size_t k = 0; k < count; ++k) {
        uint32_t c = wide[k];
        /* c keeps the high surrogate, for which cp1252_byte has no byte, so a whole pair gives one
           default character, not two. */
        if (c >= 0xD800 && c < 0xDC00 && k + 1 < count && wide[k + 1] >= 0xDC00 && wide[k + 1] < 0xE000) ++k;
        uint8_t byte = 0;
        if (!cp1252_byte(c, &byte)) {
            byte = fallback;
            defaulted = TRUE;
        }
        /* With a size of 0 the loop only counts, so a caller can ask for the size it needs.
           Otherwise a full buffer ends the call with an error, and the bytes stored until then
           stay there. */
        if (narrow_size != 0) {
            if (written == (size_t)narrow_size) return (int)failed(error_insufficient_buffer);
            narrow[written] = (char)byte;
        }
        ++written;
    }
    /* A best-fit letter does not count as a default, so FALSE does not mean that the text would
       convert back unchanged. */
    if (used_default != NULL) *used_default = defaulted;
    return (int)written;
}

int MultiByteToWideChar(UINT code_page, DWORD flags, const char* narrow, int narrow_size, wchar_t* wide,
                        int wide_count) {
    /* MB_PRECOMPOSED, MB_COMPOSITE, MB_USEGLYPHCHARS, MB_ERR_INVALID_CHARS;
     * every byte of code page 1252 is a character. */
    if (flags & ~(DWORD)(1 | 2 | 4 | 8)) return (int)failed(error_invalid_flags);
    if ((code_page != CP_ACP && code_page != 1252) || narrow == NULL || wide_count < 0)
        return (int)failed(error_invalid_parameter);
    const size_t count = narrow_size < 0 ? strlen(narrow) + 1 : (size_t)narrow_size;
    /* Each byte makes one unit, so the size is known without converting, and a buffer that is too
       small is refused before anything is written to it. */
    if (wide_count == 0) return (int)count;
    if (count > (size_t)wide_count) return (int)failed(error_insufficient_buffer);
    for (size_t k = 0; k < count; ++k) {
        const uint8_t b = (uint8_t)narrow[k];
        /* Only 0x80 to 0x9F need the table, 0x80 becoming 0x20AC; the other bytes equal their
           Unicode numbers. */
        wide[k] = b >= 0x80 && b < 0xA0 ? cp1252_high[b - 0x80] : b;
    }
    return (int)count;
}

/* ------------------------------------------------------------------------
 * Streams */

typedef struct {
    int fd;
    int at_end;
    /* Set by a failed read or write and kept until fclose, which then returns EOF even if closing
       works. */
    int failed;
} Stream;

FILE* _wfopen(const wchar_t* name, const wchar_t* mode) {
    if (name == NULL || mode == NULL) return NULL;
    int flags = 0, plus = 0;
    /* The letters b and t change nothing, as bytes pass untranslated either way; any other letter
       refuses the call. */
    for (const wchar_t* m = mode + 1; *m; ++m) {
        if (*m == '+')
            plus = 1;
        else if (*m != 'b' && *m != 't')
            return NULL;
    }
    switch (mode[0]) {
        case 'r': flags = plus ? linux_o_rdwr : linux_o_rdonly; break;
        case 'w': flags = (plus ? linux_o_rdwr : linux_o_wronly) | linux_o_creat | linux_o_trunc; break;
        case 'a': flags = (plus ? linux_o_rdwr : linux_o_wronly) | linux_o_creat | linux_o_append; break;
        default: return NULL;
    }
    char* path = ce_linux_path((const uint16_t*)name);
    if (path == NULL) return (FILE*)failed(error_invalid_name);
    const long fd = linux_open(path, flags, 0666);
    free(path);
    if (fd < 0) return (FILE*)failed(ce_error_of_errno(-fd));
    unsigned file_mode = 0;
    long long size = 0;
    /* Linux opens a folder for reading without an error, so the type has to be checked on the open
       descriptor. */
    if (linux_fstat((int)fd, &file_mode, &size) != 0 || (file_mode & linux_s_ifmt) == linux_s_ifdir) {
        linux_close((int)fd);
        return (FILE*)failed(error_access_denied);
    }
    Stream* stream = malloc(sizeof *stream);
    if (stream == NULL) {
        linux_close((int)fd);
        return (FILE*)failed(error_not_enough_memory);
    }
    stream->fd = (int)fd;
    stream->at_end = 0;
    stream->failed = 0;
    return (FILE*)stream;
}

/* A narrow name is the ANSI code page's spelling of the wide one. */
FILE* fopen(const char* restrict name, const char* restrict mode) {
    if (name == NULL || mode == NULL) return NULL;
    const int n = MultiByteToWideChar(CP_ACP, 0, name, -1, NULL, 0);
    wchar_t* wide = n > 0 ? malloc((size_t)n * sizeof *wide) : NULL;
    wchar_t wide_mode[8] = {0};
    /* At most seven letters go into eight zeroed units, so the mode stays terminated. */
    for (int k = 0; k < 7 && mode[k]; ++k) wide_mode[k] = (unsigned char)mode[k];
    FILE* opened = NULL;
    if (wide != NULL && MultiByteToWideChar(CP_ACP, 0, name, -1, wide, n) == n) opened = _wfopen(wide, wide_mode);
    free(wide);
    return opened;
}

size_t fread(void* restrict buffer, size_t size, size_t count, FILE* restrict file) {
    Stream* stream = (Stream*)file;
    if (size == 0 || count == 0) return 0;
    if (count > (size_t)-1 / size) return 0;
    const size_t wanted = size * count;
    size_t got = 0;
    /* One read may bring fewer bytes than asked for, so the loop runs until the request is met,
       the file ends or a read fails. Only a read of 0 bytes marks the end: asking for exactly the
       bytes that are left keeps feof at 0. */
    while (got < wanted) {
        const long n = linux_read(stream->fd, (uint8_t*)buffer + got, wanted - got);
        if (n < 0) {
            stream->failed = 1;
            break;
        }
        if (n == 0) {
            stream->at_end = 1;
            break;
        }
        got += (size_t)n;
    }
    /* Only whole items count: 10 bytes read with a size of 4 give 2, though all 10 are in the
       buffer. */
    return got / size;
}

size_t fwrite(const void* restrict buffer, size_t size, size_t count, FILE* restrict file) {
    Stream* stream = (Stream*)file;
    if (size == 0 || count == 0) return 0;
    if (count > (size_t)-1 / size) return 0;
    const size_t wanted = size * count;
    size_t put = 0;
    while (put < wanted) {
        const long n = linux_write(stream->fd, (const uint8_t*)buffer + put, wanted - put);
        /* A write of 0 bytes counts as a failure too, as trying again without progress could loop
           forever. */
        if (n <= 0) {
            stream->failed = 1;
            break;
        }
        put += (size_t)n;
    }
    return put / size;
}

int feof(FILE* file) { return ((Stream*)file)->at_end; }
int ferror(FILE* file) { return ((Stream*)file)->failed; }
/* There is nothing to write out, so this only repeats whether an earlier read or write failed. */
int fflush(FILE* file) { return file != NULL && ((Stream*)file)->failed ? EOF : 0; }

int fclose(FILE* file) {
    Stream* stream = (Stream*)file;
    /* The close stands first in the condition so that it runs for a failed stream too. The Stream
       is freed whatever the result, so the pointer is dead even after EOF. */
    const int result = linux_close(stream->fd) == 0 && !stream->failed ? 0 : EOF;
    free(stream);
    return result;
}

/* Microsoft's numbers: _IOFBF 0, _IOLBF 0x40, _IONBF 4. */
static int ce_setvbuf(FILE* file, char* buffer, int mode, size_t size) {
    (void)file;
    (void)buffer;
    /* Only the arguments are judged. The size matters for the two buffered modes alone: mode 4
       takes size 0, while mode 0 with size 1 gives -1. */
    if (mode != 0 && mode != 0x40 && mode != 4) return -1;
    if (mode != 4 && (size < 2 || size > 0x7FFFFFFF)) return -1;
    return 0;
}

/* ------------------------------------------------------------------------
 * Files and folders */

DWORD GetFileAttributesW(const wchar_t* name) {
    char* path = ce_linux_path((const uint16_t*)name);
    if (path == NULL) return (DWORD)(failed(error_invalid_name), INVALID_FILE_ATTRIBUTES);
    unsigned mode = 0;
    long long size = 0;
    const long result = linux_stat(path, &mode, &size);
    free(path);
    if (result < 0) return (DWORD)(failed(ce_error_of_errno(-result)), INVALID_FILE_ATTRIBUTES);
    return (mode & linux_s_ifmt) == linux_s_ifdir ? FILE_ATTRIBUTE_DIRECTORY : 0x20 /* ARCHIVE */;
}

BOOL CreateDirectoryW(const wchar_t* name, void* security) {
    (void)security;
    char* path = ce_linux_path((const uint16_t*)name);
    if (path == NULL) return (BOOL)failed(error_invalid_name);
    const long result = linux_mkdir(path, 0777);
    free(path);
    return result == 0 ? TRUE : (BOOL)failed(ce_error_of_errno(-result));
}

BOOL DeleteFileW(const wchar_t* name) {
    char* path = ce_linux_path((const uint16_t*)name);
    if (path == NULL) return (BOOL)failed(error_invalid_name);
    const long result = linux_unlink(path);
    free(path);
    return result == 0 ? TRUE : (BOOL)failed(ce_error_of_errno(-result));
}

typedef struct {
    int fd;
    uint8_t entries[4096];
    /* The bytes of entries filled by the last read; at is the offset of the next record, and
       reaching used calls for another read. */
    long used;
    long at;
} Search;

/* The next name of the folder other than "." and "..", which CE does not
 * list. */
static int next_entry(Search* search, WIN32_FIND_DATAW* found) {
    for (;;) {
        if (search->at >= search->used) {
            search->used = linux_getdents64(search->fd, search->entries, sizeof search->entries);
            search->at = 0;
            if (search->used <= 0) return 0;
        }
        const uint8_t* entry = search->entries + search->at;
        /* A Linux directory record holds its length in 16 bits at offset 16 and its name from
           offset 19. at moves on before the name is judged, so each continue below goes to the
           next record. */
        search->at += entry[16] | entry[17] << 8;
        const char* name = (const char*)entry + 19;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        uint16_t* wide = ce_wide_from_utf8(name);
        /* The name and its terminator must fit cFileName, so a longer one is left out of the
           listing, not cut short. */
        if (wide == NULL || wcslen((wchar_t*)wide) >= MAX_PATH) {
            free(wide);
            continue;
        }
        memset(found, 0, sizeof *found);
        wcscpy(found->cFileName, (wchar_t*)wide);
        free(wide);
        return 1;
    }
}

/* Patterns of the form FOLDER\* only. */
HANDLE FindFirstFileW(const wchar_t* pattern, WIN32_FIND_DATAW* found) {
    const size_t n = wcslen(pattern);
    if (n < 2 || pattern[n - 1] != '*' || (pattern[n - 2] != '\\' && pattern[n - 2] != '/'))
        return (HANDLE)(failed(error_invalid_parameter), INVALID_HANDLE_VALUE);
    wchar_t* folder = malloc(n * sizeof *folder);
    if (folder == NULL) return (HANDLE)(failed(error_not_enough_memory), INVALID_HANDLE_VALUE);
    /* Drops the separator and the star: \tmp\* has 6 units, of which the first 4, \tmp, name the
       folder. */
    memcpy(folder, pattern, (n - 2) * sizeof *folder);
    folder[n - 2] = 0;
    char* path = ce_linux_path((const uint16_t*)folder);
    free(folder);
    if (path == NULL) return (HANDLE)(failed(error_invalid_name), INVALID_HANDLE_VALUE);
    const long fd = linux_open(path, linux_o_rdonly | linux_o_directory, 0);
    free(path);
    if (fd < 0) return (HANDLE)(failed(error_path_not_found), INVALID_HANDLE_VALUE);
    Search* search = malloc(sizeof *search);
    if (search == NULL) {
        linux_close((int)fd);
        return (HANDLE)(failed(error_not_enough_memory), INVALID_HANDLE_VALUE);
    }
    search->fd = (int)fd;
    /* Equal offsets make the first next_entry read from the folder. */
    search->used = search->at = 0;
    /* A folder with nothing to list gives no handle, so the search is released here and the caller
       has nothing to close. */
    if (!next_entry(search, found)) {
        FindClose(search);
        return (HANDLE)(failed(error_no_more_files), INVALID_HANDLE_VALUE);
    }
    return search;
}

BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* found) {
    return next_entry(search, found) ? TRUE : (BOOL)failed(error_no_more_files);
}

BOOL FindClose(HANDLE search) {
    if (search == NULL || search == INVALID_HANDLE_VALUE) return (BOOL)failed(error_invalid_handle);
    linux_close(((Search*)search)->fd);
    free(search);
    return TRUE;
}

/* ------------------------------------------------------------------------
 * Memory */

typedef struct {
    void* at;
    size_t size;
} Reservation;

/* A NULL at marks a free slot, so eight reservations can stand at once. */
static Reservation reservations[8];

/* Reservations at a given address only, as the host makes them. */
void* VirtualAlloc(void* address, size_t size, DWORD type, DWORD protect) {
    if (type != MEM_RESERVE || protect != PAGE_NOACCESS || address == NULL)
        return (void*)failed(error_invalid_parameter);
    for (int k = 0; k < 8; ++k) {
        if (reservations[k].at != NULL) continue;
        /* Without linux_map_fixed the address is only a hint: the kernel may choose another place,
           and does not replace a mapping already there. */
        const long at = linux_mmap(address, size, linux_prot_none, linux_map_private | linux_map_anonymous);
        if (at != (long)address) {
            /* Results from -4095 to -1 are errors. A plain sign test would not do, since a 32-bit
               address from 0x80000000 up is negative as a long too. A mapping at another place is
               given back before the call fails. */
            if (at < 0 && at > -4096) return (void*)failed(error_not_enough_memory);
            linux_munmap((void*)at, size);
            return (void*)failed(error_invalid_parameter);
        }
        reservations[k].at = address;
        reservations[k].size = size;
        return address;
    }
    return (void*)failed(error_not_enough_memory);
}

BOOL VirtualFree(void* address, size_t size, DWORD type) {
    if (type != MEM_RELEASE || size != 0) return (BOOL)failed(error_invalid_parameter);
    for (int k = 0; k < 8; ++k) {
        /* The address must be the start of a reservation, whose length comes from the slot. The
           NULL test keeps a free slot from matching. */
        if (reservations[k].at == address && address != NULL) {
            linux_munmap(address, reservations[k].size);
            reservations[k].at = NULL;
            return TRUE;
        }
    }
    return (BOOL)failed(error_invalid_parameter);
}

/* ------------------------------------------------------------------------
 * Thread-local storage: 64 slots, as CE's TLS_MINIMUM_AVAILABLE. */

static uint8_t tls_taken[64];
static void* tls_values[64];

static DWORD TlsAlloc(void) {
    for (DWORD k = 0; k < 64; ++k) {
        if (!tls_taken[k]) {
            tls_taken[k] = 1;
            /* Clears what an earlier owner stored, as TlsFree leaves the value in place. */
            tls_values[k] = NULL;
            return k;
        }
    }
    return (DWORD)(failed(error_not_enough_memory), 0xFFFFFFFF);
}

static BOOL TlsFree(DWORD index) {
    if (index >= 64 || !tls_taken[index]) return (BOOL)failed(error_invalid_parameter);
    tls_taken[index] = 0;
    return TRUE;
}

static void* TlsGetValue(DWORD index) {
    if (index >= 64) return (void*)failed(error_invalid_parameter);
    /* NULL can be a stored value, so the error is cleared to let the caller tell it from a
       failure. */
    SetLastError(0);
    return tls_values[index];
}

static BOOL TlsSetValue(DWORD index, void* value) {
    if (index >= 64) return (BOOL)failed(error_invalid_parameter);
    tls_values[index] = value;
    return TRUE;
}

/* ------------------------------------------------------------------------
 * The functions a DLL's imports bind to, by name */

typedef void (*Function)(void);

/* Names must match letter for letter. setvbuf leads to ce_setvbuf, and functions not listed, such
   as CreateDirectoryW and VirtualAlloc, cannot be bound by an import. */
static const struct {
    const char* name;
    /* Held under one common pointer type, so a call has to go through the function's real type. */
    Function function;
} exports[] = {
    {"_wfopen", (Function)_wfopen},
    {"fclose", (Function)fclose},
    {"feof", (Function)feof},
    {"ferror", (Function)ferror},
    {"fflush", (Function)fflush},
    {"fopen", (Function)fopen},
    {"fread", (Function)fread},
    {"free", (Function)free},
    {"fwrite", (Function)fwrite},
    {"GetFileAttributesW", (Function)GetFileAttributesW},
    {"GetLastError", (Function)GetLastError},
    {"malloc", (Function)malloc},
    {"memcpy", (Function)memcpy},
    {"memmove", (Function)memmove},
    {"memset", (Function)memset},
    {"MultiByteToWideChar", (Function)MultiByteToWideChar},
    {"setvbuf", (Function)ce_setvbuf},
    {"TlsAlloc", (Function)TlsAlloc},
    {"TlsFree", (Function)TlsFree},
    {"TlsGetValue", (Function)TlsGetValue},
    {"TlsSetValue", (Function)TlsSetValue},
    {"WideCharToMultiByte", (Function)WideCharToMultiByte},
    {"wcslen", (Function)wcslen},
};

uintptr_t ce_coredll_function(const char* name) {
    for (size_t k = 0; k < sizeof exports / sizeof exports[0]; ++k)
        if (strcmp(exports[k].name, name) == 0) return (uintptr_t)exports[k].function;
    return 0;
}
