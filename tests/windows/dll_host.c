/* dll_host: loads TamrikBMPVector.dll the way a Windows host application
 * does and checks what such a host relies on. Plain C over KERNEL32.dll,
 * msvcrt.dll and VERSION.dll, so that one program serves every Windows
 * target, the ARM ones too, which have no C++ run time for programs.
 *
 *   dll_host --module DLL --source SOURCE_DIR --out DIR
 *       the export by name and by ordinal 1, point files converted through
 *       both (each input and its picture are left in DIR as NAME.pts and
 *       NAME.bmp, for comparison with the Linux module), the bundled example
 *       against its committed picture, paths in and outside the ANSI code
 *       page (none may lead out of its folder), the calls that must write
 *       nothing, in the 32-bit x86 build the calling convention from a stack
 *       aligned to 4 bytes, and last the DLL loaded again at another base
 *       than its preferred one (relocated), giving the same pictures;
 *   dll_host --version-info DLL
 *       the version resource, read as data (so a DLL of another machine too).
 *
 * Prints one line per check; exits 0 when every check passed, 1 otherwise. */

#include <windows.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "module_version.h"
#include "tamrik/vec2bmp.h"

int wmain(int argc, wchar_t** argv);

static int failures = 0;
static int checks = 0;
static int last_check = 0;

static void tally(int ok) {
    ++checks;
    if (!ok) ++failures;
    last_check = ok;
    printf("%s: ", ok ? "ok" : "FAIL");
}

static int end_line(void) {
    printf("\n");
    return last_check;
}

/* check(OK, FORMAT, ...) prints one line and gives OK. It formats with
 * printf itself: the arm64 Wine's msvcrt.dll misreads a Windows va_list
 * (vprintf and its kind). */
#define check(ok, ...) (tally(ok), printf(__VA_ARGS__), end_line())

/* ------------------------------------------------------------------------
 * Wide strings and byte buffers, on the heap: every one is freed by its
 * user. An allocation that fails ends the program (it is a test). */

static void* allocate(size_t size) {
    void* p = malloc(size == 0 ? 1 : size);
    if (p == NULL) {
        printf("FAIL: out of memory\n");
        exit(1);
    }
    return p;
}

/* The concatenation of up to three wide strings (NULL ends the list early). */
static wchar_t* join(const wchar_t* a, const wchar_t* b, const wchar_t* c) {
    const size_t na = wcslen(a), nb = b ? wcslen(b) : 0, nc = c ? wcslen(c) : 0;
    wchar_t* out = allocate((na + nb + nc + 1) * sizeof(wchar_t));
    memcpy(out, a, na * sizeof(wchar_t));
    if (b) memcpy(out + na, b, nb * sizeof(wchar_t));
    if (c) memcpy(out + na + nb, c, nc * sizeof(wchar_t));
    out[na + nb + nc] = 0;
    return out;
}

static wchar_t* widen(const char* text) {
    const size_t n = strlen(text);
    wchar_t* out = allocate((n + 1) * sizeof(wchar_t));
    for (size_t k = 0; k <= n; ++k) out[k] = (unsigned char)text[k];
    return out;
}

typedef struct {
    uint8_t* data;
    size_t size;
} Bytes;

static void bytes_free(Bytes* b) {
    free(b->data);
    b->data = NULL;
    b->size = 0;
}

static int bytes_equal(const Bytes* a, const Bytes* b) {
    return a->size == b->size && (a->size == 0 || memcmp(a->data, b->data, a->size) == 0);
}

static int read_file(const wchar_t* path, Bytes* out) {
    size_t capacity = 8192;
    FILE* f = _wfopen(path, L"rb");
    bytes_free(out);
    if (f == NULL) return 0;
    out->data = allocate(capacity);
    for (;;) {
        if (out->size == capacity) {
            uint8_t* grown = realloc(out->data, capacity * 2);
            if (grown == NULL) break;
            out->data = grown;
            capacity *= 2;
        }
        const size_t n = fread(out->data + out->size, 1, capacity - out->size, f);
        if (n == 0) break;
        out->size += n;
    }
    const int ok = !ferror(f) && out->size < capacity;
    fclose(f);
    return ok;
}

static int write_file(const wchar_t* path, const uint8_t* data, size_t size) {
    FILE* f = _wfopen(path, L"wb");
    if (f == NULL) return 0;
    const int ok = size == 0 || fwrite(data, 1, size, f) == size;
    return fclose(f) == 0 && ok;
}

static int exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

/* The names in a folder (without "." and ".."), as a list to compare. */
typedef struct {
    wchar_t** names;
    size_t count;
} Names;

static void names_add(Names* list, const wchar_t* name) {
    wchar_t** grown = realloc(list->names, (list->count + 1) * sizeof *grown);
    if (grown == NULL) {
        printf("FAIL: out of memory\n");
        exit(1);
    }
    list->names = grown;
    list->names[list->count++] = join(name, NULL, NULL);
}

static void names_free(Names* list) {
    for (size_t k = 0; k < list->count; ++k) free(list->names[k]);
    free(list->names);
    list->names = NULL;
    list->count = 0;
}

static int names_contain(const Names* list, const wchar_t* name) {
    for (size_t k = 0; k < list->count; ++k)
        if (wcscmp(list->names[k], name) == 0) return 1;
    return 0;
}

/* Equal as sets (neither list holds a name twice). */
static int names_equal(const Names* a, const Names* b) {
    if (a->count != b->count) return 0;
    for (size_t k = 0; k < a->count; ++k)
        if (!names_contain(b, a->names[k])) return 0;
    return 1;
}

static Names folder_entries(const wchar_t* dir) {
    Names entries = {NULL, 0};
    WIN32_FIND_DATAW found;
    wchar_t* pattern = join(dir, L"\\*", NULL);
    const HANDLE search = FindFirstFileW(pattern, &found);
    free(pattern);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0)
                names_add(&entries, found.cFileName);
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return entries;
}

/* ------------------------------------------------------------------------
 * Point files */

typedef struct {
    const char* name;
    Bytes points;
} PointCase;

static Bytes bytes_of(const uint8_t* data, size_t size) {
    Bytes b;
    b.data = allocate(size);
    b.size = size;
    if (size > 0) memcpy(b.data, data, size);
    return b;
}

/* Every (x, y) from (0, 0) to (255, 255): each clamp of the canvas. */
static Bytes every_point(void) {
    Bytes b;
    b.size = 4 + 2 * 256 * 256;
    b.data = allocate(b.size);
    memset(b.data, 0, 4);
    for (size_t k = 0; k < 256 * 256; ++k) {
        b.data[4 + 2 * k] = (uint8_t)(k & 0xFF);
        b.data[4 + 2 * k + 1] = (uint8_t)(k >> 8);
    }
    return b;
}

/* A fixed pseudo-random trace, odd in length (a partial final record). */
static Bytes scattered(void) {
    static const uint8_t header[4] = {0x12, 0x34, 0x56, 0x78};
    uint32_t state = 12345;
    Bytes b;
    b.size = 4 + 3001;
    b.data = allocate(b.size);
    memcpy(b.data, header, 4);
    for (size_t k = 4; k < b.size; ++k) {
        state = state * 1103515245u + 12345u;
        b.data[k] = (uint8_t)(state >> 16);
    }
    return b;
}

enum { point_case_count = 12 };

static void make_point_cases(PointCase cases[point_case_count]) {
    static const uint8_t one_byte[] = {7}, three_bytes[] = {7, 8, 9}, header_only[] = {1, 2, 10, 20},
                         one_record[] = {1, 2, 3, 4, 10, 20}, odd_tail[] = {1, 2, 3, 4, 10, 20, 50},
                         origin[] = {0, 0, 0, 0, 0, 0}, far_corner[] = {0, 0, 0, 0, 255, 255},
                         right_edge[] = {0, 0, 0, 0, 200, 5}, last_whole_square[] = {0, 0, 0, 0, 1, 126, 120, 127};
#define TAMRIK_CASE(k, name) cases[k] = (PointCase){#name, bytes_of(name, sizeof name)}
    cases[0] = (PointCase){"empty", bytes_of(NULL, 0)};
    TAMRIK_CASE(1, one_byte);
    TAMRIK_CASE(2, three_bytes);
    TAMRIK_CASE(3, header_only);
    TAMRIK_CASE(4, one_record);
    TAMRIK_CASE(5, odd_tail);
    TAMRIK_CASE(6, origin);
    TAMRIK_CASE(7, far_corner);
    TAMRIK_CASE(8, right_edge);
    TAMRIK_CASE(9, last_whole_square);
#undef TAMRIK_CASE
    cases[10] = (PointCase){"every_point", every_point()};
    cases[11] = (PointCase){"scattered", scattered()};
}

typedef struct {
    HMODULE handle;
    vec2bmp_function by_name;
    vec2bmp_function by_ordinal;
} Module;

static vec2bmp_function as_function(FARPROC proc) {
    vec2bmp_function f;
    _Static_assert(sizeof f == sizeof proc, "procedure pointers differ in size");
    memcpy(&f, &proc, sizeof f);
    return f;
}

/* Finds VEC2BMP both ways; true when both were found and are one function. */
static int find_exports(Module* module, const char* which) {
    const FARPROC named = GetProcAddress(module->handle, "VEC2BMP");
    const FARPROC numbered = GetProcAddress(module->handle, MAKEINTRESOURCEA(1));
    check(named != NULL, "%s: GetProcAddress finds VEC2BMP by name", which);
    check(numbered != NULL, "%s: GetProcAddress finds ordinal 1", which);
    check(named == numbered, "%s: ordinal 1 is VEC2BMP", which);
    module->by_name = named ? as_function(named) : NULL;
    module->by_ordinal = numbered ? as_function(numbered) : NULL;
    return named != NULL && named == numbered;
}

static void check_export_table(const Module* module) {
    check(GetProcAddress(module->handle, MAKEINTRESOURCEA(2)) == NULL, "there is no ordinal 2");
    check(GetProcAddress(module->handle, "VEC2BMP@8") == NULL && GetProcAddress(module->handle, "_VEC2BMP@8") == NULL,
          "no decorated name is exported");
}

/* Converts through one entry point; true when it returned 999. */
static int convert(vec2bmp_function f, const wchar_t* in, const wchar_t* out) { return f(in, out) == 999; }

static void check_point_cases(const Module* module, const wchar_t* out_dir) {
    PointCase cases[point_case_count];
    make_point_cases(cases);
    for (int k = 0; k < point_case_count; ++k) {
        const PointCase* c = &cases[k];
        wchar_t* name = widen(c->name);
        wchar_t* pts = join(out_dir, L"\\", name);
        wchar_t* pts_file = join(pts, L".pts", NULL);
        wchar_t* bmp = join(pts, L".bmp", NULL);
        wchar_t* again = join(pts, L".ordinal.bmp", NULL);
        if (write_file(pts_file, c->points.data, c->points.size)) {
            const int returned =
                convert(module->by_name, pts_file, bmp) && convert(module->by_ordinal, pts_file, again);
            Bytes first = {NULL, 0}, second = {NULL, 0};
            const int written = read_file(bmp, &first) && read_file(again, &second);
            check(returned && written && first.size == 8222 && bytes_equal(&first, &second),
                  "%s: 999, 8222 bytes, the same through name and ordinal", c->name);
            bytes_free(&first);
            bytes_free(&second);
            DeleteFileW(again);
        } else {
            check(0, "cannot write %s.pts", c->name);
        }
        free(name);
        free(pts);
        free(pts_file);
        free(bmp);
        free(again);
        bytes_free(&cases[k].points);
    }
}

/* The file at A has the same bytes as the file at B. */
static int same_file_bytes(const wchar_t* a, const wchar_t* b) {
    Bytes x = {NULL, 0}, y = {NULL, 0};
    const int same = read_file(a, &x) && read_file(b, &y) && bytes_equal(&x, &y);
    bytes_free(&x);
    bytes_free(&y);
    return same;
}

static void check_example(const Module* module, const wchar_t* source_dir, const wchar_t* out_dir) {
    wchar_t* out = join(out_dir, L"\\signature-example.bmp", NULL);
    wchar_t* in = join(source_dir, L"\\examples\\signature.pts", NULL);
    wchar_t* expected = join(source_dir, L"\\examples\\signature.bmp", NULL);
    check(convert(module->by_name, in, out) && same_file_bytes(out, expected),
          "examples/signature.pts gives the committed examples/signature.bmp");
    free(out);
    free(in);
    free(expected);
}

/* Whether the ANSI code page spells text exactly. Windows CE knows no
 * WC_NO_BEST_FIT_CHARS: there the spelling is read back. */
static int representable_in_ansi(const wchar_t* text) {
    BOOL used_default = FALSE;
    if (GetACP() == CP_UTF8) return 1;
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, NULL, 0, NULL, &used_default);
    if (n > 0) return !used_default;
    char narrow[64];
    wchar_t back[64];
    const int length = WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, NULL, &used_default);
    return length > 0 && !used_default && MultiByteToWideChar(CP_ACP, 0, narrow, -1, back, 64) == length &&
           wcscmp(back, text) == 0;
}

/* A name that the ANSI code page spells exactly is opened by that narrow
 * name; any other by its wide name. Either way the file is found and created
 * under the wide name the host gave. */
static void check_paths(const Module* module, const wchar_t* out_dir) {
    static const uint8_t points[] = {0, 0, 0, 0, 10, 20, 30, 40};
    static const struct {
        const char* what;
        const wchar_t* name;
    } names[] = {
        {"Latin-1 letters", L"\u00E9t\u00E9 \u00FC\u00DF\u00E6"},       /* "ete uss ae" with accents */
        {"Chinese letters", L"\u4E2D\u6587\u540D"},                     /* "Chinese name" */
        {"Cyrillic letters", L"\u0436\u0443\u043A \u0418\u043C\u044F"}, /* "zhuk Imya" */
        /* Best fit would spell this "ac", which is another file's name. */
        {"letters that best fit would turn into others", L"\u0101\u0107"}, /* a with a macron, c with an acute */
    };
    printf("ANSI code page: %u\n", GetACP());
    wchar_t* dir = join(out_dir, L"\\paths", NULL);
    CreateDirectoryW(dir, NULL);
    wchar_t* ascii_in = join(dir, L"\\plain.pts", NULL);
    wchar_t* ascii_out = join(dir, L"\\plain.bmp", NULL);
    wchar_t* white_file = join(out_dir, L"\\empty.bmp", NULL);
    Bytes reference = {NULL, 0}, white = {NULL, 0}, written = {NULL, 0};
    check(write_file(ascii_in, points, sizeof points) && convert(module->by_name, ascii_in, ascii_out) &&
              read_file(ascii_out, &reference) && read_file(white_file, &white) && reference.size == 8222 &&
              !bytes_equal(&reference, &white),
          "ASCII paths");
    Names expected_entries = {NULL, 0};
    names_add(&expected_entries, L"plain.pts");
    names_add(&expected_entries, L"plain.bmp");
    names_add(&expected_entries, L"inner");

    for (size_t k = 0; k < sizeof names / sizeof names[0]; ++k) {
        wchar_t* base = join(dir, L"\\", names[k].name);
        wchar_t* in = join(base, L".pts", NULL);
        wchar_t* out = join(base, L".bmp", NULL);
        if (write_file(in, points, sizeof points)) {
            wchar_t* entry = join(names[k].name, L".pts", NULL);
            names_add(&expected_entries, entry);
            free(entry);
            entry = join(names[k].name, L".bmp", NULL);
            names_add(&expected_entries, entry);
            free(entry);
            const int returned = convert(module->by_name, in, out);
            check(returned && read_file(out, &written) && bytes_equal(&written, &reference),
                  "%s (%s): read and written under their wide names", names[k].what,
                  representable_in_ansi(names[k].name) ? "in the code page" : "not in the code page");
        } else {
            check(0, "cannot create the point file named with %s", names[k].what);
        }
        free(base);
        free(in);
        free(out);
    }

    /* FULLWIDTH REVERSE SOLIDUS best-fits to '\\': "..\uFF3C..\uFF3C" would
     * climb out of inner and out of paths. The name stays one name in inner. */
    wchar_t* inner = join(dir, L"\\inner", NULL);
    CreateDirectoryW(inner, NULL);
    wchar_t* climbing = join(inner, L"\\..\uFF3C..\uFF3C", NULL);
    wchar_t* climbing_in = join(climbing, L"paths\uFF3Cplain.pts", NULL);
    wchar_t* climbing_out = join(climbing, L"escape.bmp", NULL);
    Names outside_before = folder_entries(out_dir);
    check(convert(module->by_name, climbing_in, climbing_out) && read_file(climbing_out, &written) &&
              bytes_equal(&written, &white),
          "U+FF3C and dots: nothing read from outside the folder, the picture written inside it under its wide name");
    Names inside = folder_entries(inner), outside_after = folder_entries(out_dir);
    check(inside.count == 1 &&
              wcscmp(inside.names[0],
                     L"..\uFF3C..\uFF3C"
                     L"escape.bmp") == 0 &&
              names_equal(&outside_before, &outside_after),
          "U+FF3C and dots: nothing written outside the folder");

    /* A name converted some other way (UTF-8, say) would leave a file under
     * a garbled name. */
    Names in_dir = folder_entries(dir);
    check(names_equal(&in_dir, &expected_entries), "no file under any other name");

    names_free(&in_dir);
    names_free(&inside);
    names_free(&outside_before);
    names_free(&outside_after);
    names_free(&expected_entries);
    bytes_free(&reference);
    bytes_free(&white);
    bytes_free(&written);
    free(dir);
    free(ascii_in);
    free(ascii_out);
    free(white_file);
    free(inner);
    free(climbing);
    free(climbing_in);
    free(climbing_out);
}

static void check_calls_without_output(const Module* module, const wchar_t* out_dir) {
    wchar_t* in = join(out_dir, L"\\origin.pts", NULL);
    wchar_t* missing_output = join(out_dir, L"\\no\\such\\folder\\out.bmp", NULL);
    wchar_t* missing_top = join(out_dir, L"\\no", NULL);
    wchar_t* out = join(out_dir, L"\\from-missing.bmp", NULL);
    wchar_t* missing_points = join(out_dir, L"\\missing.pts", NULL);
    wchar_t* white = join(out_dir, L"\\empty.bmp", NULL);
    static const uint8_t old_bytes[] = {1, 2, 3};

    check(module->by_name(NULL, NULL) == 999, "null paths: 999");
    check(module->by_name(in, NULL) == 999, "null output path: 999");
    check(convert(module->by_name, in, missing_output) && !exists(missing_top),
          "output in a missing folder: 999, nothing created");
    check(convert(module->by_name, in, out_dir) && exists(out_dir), "a folder as the output: 999");
    check(write_file(out, old_bytes, sizeof old_bytes) && convert(module->by_name, missing_points, out) &&
              same_file_bytes(out, white),
          "a missing point file writes the white canvas over the old file");
    DeleteFileW(out);
    free(in);
    free(missing_output);
    free(missing_top);
    free(out);
    free(missing_points);
    free(white);
}

#if defined(__i386__)
/* The 32-bit entry point as a host of any compiler calls it: __stdcall, so
 * the callee removes its two arguments, and from a stack aligned to 4 bytes
 * only (the Windows x86 convention promises no more). The helper pushes the
 * arguments at esp = 16n - misalign, calls, and reports how far esp moved
 * over the call (0 for __stdcall; esi holds the value before) and whether
 * ebx and edi survived. */
int32_t tamrik_call_at(vec2bmp_function f, const wchar_t* in, const wchar_t* out, uint32_t misalign, int32_t* esp_moved,
                       int32_t* registers_kept);
__asm__(
    ".text\n"
    ".globl _tamrik_call_at\n"
    "_tamrik_call_at:\n"
    "    pushl %ebp\n"
    "    movl  %esp, %ebp\n"
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    andl  $-16, %esp\n"
    "    subl  $8, %esp\n" /* 16-aligned after the two pushes */
    "    subl  20(%ebp), %esp\n"
    "    movl  $0x5eed0001, %ebx\n"
    "    movl  $0x5eed0002, %edi\n"
    "    movl  %esp, %esi\n"
    "    pushl 16(%ebp)\n"
    "    pushl 12(%ebp)\n"
    "    call  *8(%ebp)\n"
    "    movl  %esp, %edx\n"
    "    subl  %esi, %edx\n"
    "    movl  24(%ebp), %ecx\n"
    "    movl  %edx, (%ecx)\n"
    "    xorl  %edx, %edx\n"
    "    cmpl  $0x5eed0001, %ebx\n"
    "    jne   1f\n"
    "    cmpl  $0x5eed0002, %edi\n"
    "    jne   1f\n"
    "    movl  $1, %edx\n"
    "1:  movl  28(%ebp), %ecx\n"
    "    movl  %edx, (%ecx)\n"
    "    leal  -12(%ebp), %esp\n"
    "    popl  %edi\n"
    "    popl  %esi\n"
    "    popl  %ebx\n"
    "    popl  %ebp\n"
    "    ret\n");

static void check_stdcall_frames(const Module* module, const wchar_t* out_dir) {
    static const uint32_t misaligns[] = {0, 4, 8, 12};
    wchar_t* in = join(out_dir, L"\\scattered.pts", NULL);
    wchar_t* expected = join(out_dir, L"\\scattered.bmp", NULL);
    wchar_t* out = join(out_dir, L"\\misaligned.bmp", NULL);
    for (size_t k = 0; k < sizeof misaligns / sizeof misaligns[0]; ++k) {
        int32_t moved = -1, kept = 0;
        const int32_t result = tamrik_call_at(module->by_name, in, out, misaligns[k], &moved, &kept);
        check(
            result == 999 && moved == 0 && kept == 1 && same_file_bytes(out, expected),
            "called with esp 16n-%u: 999, the same picture, its arguments removed, ebx and edi kept (esp moved by %d)",
            (unsigned)misaligns[k], (int)moved);
        DeleteFileW(out);
    }
    free(in);
    free(expected);
    free(out);
}
#endif

/* ------------------------------------------------------------------------
 * The DLL at another base */

static uint32_t le32(const uint8_t* p) {
    return p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* The preferred base and the size of the image, from the DLL file's headers. */
static int preferred_placement(const wchar_t* dll, uint64_t* base, uint32_t* size) {
    Bytes file = {NULL, 0};
    int ok = read_file(dll, &file) && file.size >= 0x40;
    if (ok) {
        const uint32_t pe = le32(file.data + 0x3C);
        ok = pe <= file.size && file.size - pe >= 24 + 64 && memcmp(file.data + pe, "PE\0\0", 4) == 0;
        if (ok) {
            const uint8_t* optional = file.data + pe + 24;
            const unsigned magic = optional[0] | optional[1] << 8;
            if (magic == 0x20B)
                *base = le32(optional + 24) | (uint64_t)le32(optional + 28) << 32;
            else
                *base = le32(optional + 28);
            *size = le32(optional + 56);
            ok = magic == 0x20B || magic == 0x10B;
        }
    }
    bytes_free(&file);
    return ok;
}

/* With the preferred base taken by other memory, the loader must place the
 * DLL elsewhere and apply its base relocations; the pictures must not
 * change. Runs after the first load has been freed. */
static void check_relocated(const wchar_t* dll, HMODULE first_handle, const wchar_t* out_dir) {
    static const char* const compared[] = {"scattered", "every_point", "last_whole_square"};
    uint64_t base = 0;
    uint32_t size = 0;
    if (!check(preferred_placement(dll, &base, &size), "the DLL's preferred base from its headers")) return;
    printf("preferred base 0x%08x%08x, first loaded at %p\n", (unsigned)(base >> 32), (unsigned)base,
           (void*)first_handle);
    void* taken = VirtualAlloc((void*)(uintptr_t)base, size, MEM_RESERVE, PAGE_NOACCESS);
    if (!check(taken == (void*)(uintptr_t)base, "the preferred base reserved by other memory")) {
        if (taken) VirtualFree(taken, 0, MEM_RELEASE);
        return;
    }
    Module moved = {LoadLibraryW(dll), NULL, NULL};
    check(moved.handle != NULL && (uintptr_t)moved.handle != (uintptr_t)base,
          "LoadLibraryW places the DLL at another base (%p)", (void*)moved.handle);
    if (moved.handle != NULL && find_exports(&moved, "relocated")) {
        for (size_t k = 0; k < sizeof compared / sizeof compared[0]; ++k) {
            wchar_t* name = widen(compared[k]);
            wchar_t* stem = join(out_dir, L"\\", name);
            wchar_t* in = join(stem, L".pts", NULL);
            wchar_t* expected = join(stem, L".bmp", NULL);
            wchar_t* out = join(stem, L".relocated.bmp", NULL);
            check(convert(moved.by_name, in, out) && convert(moved.by_ordinal, in, out) &&
                      same_file_bytes(out, expected),
                  "relocated: %s gives the same picture", compared[k]);
            DeleteFileW(out);
            free(name);
            free(stem);
            free(in);
            free(expected);
            free(out);
        }
    }
    if (moved.handle != NULL) check(FreeLibrary(moved.handle) != 0, "relocated: FreeLibrary");
    VirtualFree(taken, 0, MEM_RELEASE);
}

/* ------------------------------------------------------------------------
 * Version resource */

typedef struct {
    wchar_t* path;
    wchar_t* text;
} Text;

typedef struct {
    Text* items;
    size_t count;
} Texts;

static void texts_free(Texts* texts) {
    for (size_t k = 0; k < texts->count; ++k) {
        free(texts->items[k].path);
        free(texts->items[k].text);
    }
    free(texts->items);
}

static uint16_t word_at(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

/* Every string of a version block, by its path of keys. A node is WORD
 * length, WORD value length, WORD type (1: text, length in characters), the
 * key, padding to 4 bytes, the value, padding, then the children. */
static int collect_texts(const uint8_t* node, size_t available, const wchar_t* path, Texts* texts) {
    if (available < 6) return 0;
    const size_t length = word_at(node), value_length = word_at(node + 2), type = word_at(node + 4);
    if (length < 6 || length > available) return 0;
    size_t at = 6;
    while (at + 2 <= length && word_at(node + at) != 0) at += 2;
    if (at + 2 > length) return 0;
    const size_t key_length = (at - 6) >> 1;
    wchar_t* here = allocate((wcslen(path) + 1 + key_length + 1) * sizeof(wchar_t));
    wcscpy(here, path);
    wcscat(here, L"\\");
    wchar_t* key = here + wcslen(here);
    for (size_t k = 0; k < key_length; ++k) key[k] = word_at(node + 6 + 2 * k);
    key[key_length] = 0;
    at = (at + 2 + 3) & ~(size_t)3;
    const size_t value_bytes = type == 1 ? 2 * value_length : value_length;
    if (at + value_bytes > length) {
        free(here);
        return 0;
    }
    const size_t value_at = at;
    at = (at + value_bytes + 3) & ~(size_t)3;
    if (type == 1 && at >= length) { /* a leaf: a string (tables are text nodes too) */
        size_t n = 0;
        while (n < value_length && word_at(node + value_at + 2 * n) != 0) ++n;
        wchar_t* text = allocate((n + 1) * sizeof(wchar_t));
        for (size_t k = 0; k < n; ++k) text[k] = word_at(node + value_at + 2 * k);
        text[n] = 0;
        Text* grown = realloc(texts->items, (texts->count + 1) * sizeof *grown);
        if (grown == NULL) {
            printf("FAIL: out of memory\n");
            exit(1);
        }
        texts->items = grown;
        texts->items[texts->count].path = join(here, NULL, NULL);
        texts->items[texts->count].text = text;
        ++texts->count;
    }
    int ok = 1;
    while (ok && at < length) {
        if (length - at < 6) {
            ok = 0;
            break;
        }
        const size_t child = word_at(node + at);
        ok = collect_texts(node + at, length - at, here, texts);
        at = (at + child + 3) & ~(size_t)3;
    }
    free(here);
    return ok;
}

static void check_version_info(const wchar_t* dll) {
    static const struct {
        const wchar_t* name;
        const wchar_t* text;
    } expected[] = {
        {L"FileDescription", L"TamrikBMPVector DLL"},
        {L"FileVersion", L"" TAMRIK_VERSION_TEXT},
        {L"InternalName", L"TamrikBMPVector"},
        {L"OriginalFilename", L"TamrikBMPVector.DLL"},
        {L"ProductName", L"TamrikBMPVector Dynamic Link Library"},
        {L"ProductVersion", L"" TAMRIK_VERSION_TEXT},
        {L"OLESelfRegister", L""},
    };
    enum { expected_count = sizeof expected / sizeof expected[0] };
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(dll, &ignored);
    uint8_t* block = allocate(size);
    if (size == 0 || !GetFileVersionInfoW(dll, 0, size, block)) {
        check(0, "GetFileVersionInfoW reads the version resource");
        free(block);
        return;
    }

    void* value = NULL;
    UINT length = 0;
    VS_FIXEDFILEINFO fixed;
    memset(&fixed, 0, sizeof fixed);
    if (VerQueryValueW(block, L"\\", &value, &length) && length >= sizeof fixed) memcpy(&fixed, value, sizeof fixed);
    const DWORD version_ms = ((DWORD)TAMRIK_VERSION_MAJOR << 16) | TAMRIK_VERSION_MINOR;
    const DWORD version_ls = ((DWORD)TAMRIK_VERSION_PATCH << 16) | TAMRIK_VERSION_TWEAK;
    check(fixed.dwSignature == 0xFEEF04BD && fixed.dwFileVersionMS == version_ms &&
              fixed.dwFileVersionLS == version_ls && fixed.dwProductVersionMS == version_ms &&
              fixed.dwProductVersionLS == version_ls && fixed.dwFileType == VFT_DLL && fixed.dwFileFlags == 0,
          "fixed file info: version and product version " TAMRIK_VERSION_TEXT ", a DLL, no flags");

    uint16_t translation[2] = {0, 0};
    if (VerQueryValueW(block, L"\\VarFileInfo\\Translation", &value, &length) && length == sizeof translation)
        memcpy(translation, value, sizeof translation);
    check(translation[0] == 0x0409 && translation[1] == 1200, "translation: US English, Unicode (0409, 1200)");

    for (size_t k = 0; k < expected_count; ++k) {
        wchar_t* query = join(L"\\StringFileInfo\\040904b0\\", expected[k].name, NULL);
        value = NULL;
        length = 0;
        const int found = VerQueryValueW(block, query, &value, &length) != 0;
        const wchar_t* got = found && value != NULL ? (const wchar_t*)value : L"";
        check(found && wcsnlen(got, length) == wcslen(expected[k].text) &&
                  wcsncmp(got, expected[k].text, wcslen(expected[k].text)) == 0,
              "VerQueryValueW %ls = \"%ls\"", expected[k].name, expected[k].text);
        free(query);
    }

    Texts texts = {NULL, 0};
    const int parsed = collect_texts(block, size, L"", &texts);
    int matched = 0;
    for (size_t k = 0; k < texts.count; ++k) {
        int known = 0;
        for (size_t e = 0; e < expected_count; ++e) {
            wchar_t* path = join(L"\\VS_VERSION_INFO\\StringFileInfo\\040904b0\\", expected[e].name, NULL);
            if (wcscmp(texts.items[k].path, path) == 0 && wcscmp(texts.items[k].text, expected[e].text) == 0) known = 1;
            free(path);
        }
        if (known)
            ++matched;
        else
            printf("unexpected string: %ls = \"%ls\"\n", texts.items[k].path, texts.items[k].text);
    }
    check(parsed && matched == expected_count && texts.count == expected_count,
          "the string table holds these seven strings and nothing else (%d of %u found, %u in all)", matched,
          (unsigned)expected_count, (unsigned)texts.count);
    texts_free(&texts);
    free(block);
}

static int usage(void) {
    printf(
        "usage: dll_host --module DLL --source SOURCE_DIR --out DIR\n"
        "       dll_host --version-info DLL\n");
    return 2;
}

int wmain(int argc, wchar_t** argv) {
    const wchar_t *module_path = NULL, *source_dir = NULL, *out_dir = NULL, *version_only = NULL;
    if ((argc & 1) == 0) return usage(); /* options come in pairs */
    for (int k = 1; k + 1 < argc; k += 2) {
        if (wcscmp(argv[k], L"--module") == 0)
            module_path = argv[k + 1];
        else if (wcscmp(argv[k], L"--source") == 0)
            source_dir = argv[k + 1];
        else if (wcscmp(argv[k], L"--out") == 0)
            out_dir = argv[k + 1];
        else if (wcscmp(argv[k], L"--version-info") == 0)
            version_only = argv[k + 1];
        else
            return usage();
    }

    if (version_only != NULL) {
        check_version_info(version_only);
    } else {
        if (module_path == NULL || source_dir == NULL || out_dir == NULL) return usage();
        Module module = {LoadLibraryW(module_path), NULL, NULL};
        if (!check(module.handle != NULL, "LoadLibraryW loads the DLL")) return 1;
        if (find_exports(&module, "loaded")) {
            check_export_table(&module);
            check_point_cases(&module, out_dir);
            check_example(&module, source_dir, out_dir);
            check_paths(&module, out_dir);
            check_calls_without_output(&module, out_dir);
#if defined(__i386__)
            check_stdcall_frames(&module, out_dir);
#endif
        }
        const int freed = check(FreeLibrary(module.handle) != 0, "FreeLibrary");
        if (freed && module.by_name != NULL) check_relocated(module_path, module.handle, out_dir);
    }
    printf("%d checks, %d failed\n", checks, failures);
    return failures == 0 ? 0 : 1;
}
