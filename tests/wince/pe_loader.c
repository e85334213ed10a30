/* LoadLibraryW, GetProcAddressA and FreeLibrary of the test loader, doing
 * what CE's loader does with a DLL: it refuses an image that is not an ARM
 * (0x1C0) DLL for CE's GUI subsystem of version 5.00 or older, maps it at
 * a base other than its preferred one (CE places DLLs where it likes),
 * applies its base relocations, binds each import to a COREDLL.dll
 * function of coredll.c by name (an import from another DLL, by ordinal or
 * of a function the loader does not know makes the load fail), gives each
 * section its protection, and calls the entry point with
 * DLL_PROCESS_ATTACH, and at FreeLibrary with DLL_PROCESS_DETACH. Each
 * refusal prints its reason. Also the version resource as data
 * (GetFileVersionInfoW and VerQueryValueW), from the file. */

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "ce_loader.h"

/* Turns a DLL file into a running module and answers queries about it. LoadLibraryW reads the file
   into memory, and load checks it, copies it to a fresh mapping, relocates it, binds its imports,
   sets page protections and calls the entry point, in that order, because the earlier steps write
   to pages that may become read-only and the DLL's code needs them all done. Only then does the
   module join the loaded list, where GetProcAddressA and FreeLibrary look it up by base address.
   The version functions use no loaded module: they read the file anew and find the resource
   through its section table. */
enum {
    page = 4096,
    dll_process_detach = 0,
    dll_process_attach = 1,
    error_mod_not_found = 126,
    error_bad_exe_format = 193,
    error_proc_not_found = 127,
    error_resource_data_not_found = 1812,
};

/* Builds values from single bytes, so fields may sit at any alignment: the bytes C0 01 give 0x1C0. */
static uint32_t u16(const uint8_t* p) { return p[0] | (uint32_t)p[1] << 8; }
static uint32_t u32(const uint8_t* p) { return u16(p) | u16(p + 2) << 16; }

/* Returns the whole file in a block the caller frees, or NULL if it cannot be opened, is not a
   regular file, is too large or ends early. The size is meaningful only with a non-NULL result,
   since some failures leave it unset. */
uint8_t* ce_read_file(const uint16_t* name, size_t* size) {
    char* path = ce_linux_path(name);
    if (path == NULL) return NULL;
    const long fd = linux_open(path, linux_o_rdonly, 0);
    free(path);
    if (fd < 0) return NULL;
    unsigned mode = 0;
    long long length = 0;
    uint8_t* data = NULL;
    if (linux_fstat((int)fd, &mode, &length) == 0 && (mode & linux_s_ifmt) == linux_s_ifreg && length < 0x10000000) {
        data = malloc((size_t)length + 1);
        size_t got = 0;
        /* A read may deliver less than was asked for, so it is repeated until the length is
           reached; 0 or an error ends it. */
        while (data != NULL && got < (size_t)length) {
            const long n = linux_read((int)fd, data + got, (size_t)length - got);
            if (n <= 0) break;
            got += (size_t)n;
        }
        if (data != NULL && got != (size_t)length) {
            free(data);
            data = NULL;
        }
        *size = got;
    }
    linux_close((int)fd);
    return data;
}

/* The headers of a PE file, checked: their offsets in it. */
typedef struct {
    /* The pointers below all lead into this buffer, so the structure is of use only until the
       buffer is freed. */
    const uint8_t* file;
    size_t size;
    const uint8_t* coff;
    const uint8_t* optional;
    const uint8_t* sections;
    uint32_t section_count;
} Headers;

/* The result 0 serves as false for the checks and, cast to HMODULE, as the null module in load, so
   a refusal fits in one return statement. */
static int refuse(const char* why) {
    printf("loader: %s\n", why);
    ce_set_last_error(error_bad_exe_format);
    return 0;
}

static int read_headers(const uint8_t* file, size_t size, Headers* h) {
    h->file = file;
    h->size = size;
    if (size < 0x40 || file[0] != 'M' || file[1] != 'Z') return refuse("no MZ header");
    const uint32_t pe = u32(file + 0x3C);
    /* 24 bytes are the signature and the COFF header; 224 are a PE32 optional header with 16 data
       directories (96 + 16 * 8). Testing pe against size first keeps the subtraction from
       wrapping. */
    if (pe > size || size - pe < 24 + 224 || memcmp(file + pe, "PE\0\0", 4) != 0) return refuse("no PE header");
    h->coff = file + pe + 4;
    h->optional = h->coff + 20;
    h->section_count = u16(h->coff + 2);
    const uint32_t optional_size = u16(h->coff + 16);
    if (optional_size < 224 || u16(h->optional) != 0x10B) return refuse("not a PE32 image");
    h->sections = h->optional + optional_size;
    /* A section header takes 40 bytes. The count comes from 16 bits, so the product stays far
       below 32 bits. */
    if ((size_t)(h->sections - file) + 40u * h->section_count > size) return refuse("the section table is cut short");
    return 1;
}

/* The file offset of an RVA, or 0. */
static uint32_t file_offset(const Headers* h, uint32_t rva, uint32_t length) {
    for (uint32_t k = 0; k < h->section_count; ++k) {
        const uint8_t* s = h->sections + 40 * k;
        const uint32_t address = u32(s + 12), raw_size = u32(s + 16), raw = u32(s + 20);
        /* The whole range must lie in the section's data in the file; bytes that exist only in
           memory do not count. With a section at 0x3000, raw data at 0x400 and raw size 0x200, RVA
           0x3010 gives 0x410. Comparing differences instead of sums avoids wrapping. */
        if (rva >= address && rva - address <= raw_size && raw_size - (rva - address) >= length && raw <= h->size &&
            h->size - raw >= raw_size)
            return raw + (rva - address);
    }
    return 0;
}

/* A loaded DLL; its handle is its base address, as on Windows. */
typedef struct Module {
    uint8_t* base;
    uint32_t size;
    /* This and exports are RVAs, to be added to base when used. An entry of 0 means that the DLL
       has no entry point to call. */
    uint32_t entry;
    uint32_t exports;
    uint32_t exports_size;
    struct Module* next;
} Module;

/* The newest module comes first. A module is in the list only from a successful attach until
   FreeLibrary. */
static Module* loaded = NULL;

/* Compares addresses without following the handle, so an unknown or already released one yields
   NULL instead of a fault. */
static Module* module_of(HMODULE handle) {
    for (Module* m = loaded; m != NULL; m = m->next)
        if ((HMODULE)m->base == handle && handle != NULL) return m;
    return NULL;
}

typedef int (*DllEntry)(void* instance, DWORD reason, void* reserved);

static int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

static int same_name_ignoring_case(const char* a, const char* b) {
    while (*a && lower(*a) == lower(*b)) ++a, ++b;
    /* Equal here only if both strings ended together: "COREDLL" against "COREDLL.dll" stops with a
       terminator facing a dot. */
    return *a == *b;
}

/* Within the mapped image: [rva, rva + length). */
static int inside(const Module* m, uint32_t rva, uint32_t length) { return rva <= m->size && m->size - rva >= length; }

/* Adds delta to each 32-bit address the table lists. A block has a page RVA, its own size and
   16-bit entries with the type in the top 4 bits and the offset in the low 12. With page 0x1000,
   entry 0x3010 is type 3 at 0x1010; if the image moved from 0x10000000 to 0x41235000, the word
   0x10001010 there becomes 0x41236010. */
static int apply_relocations(Module* m, uint32_t rva, uint32_t size, uint32_t delta, int* count) {
    if (!inside(m, rva, size)) return refuse("the base relocations lie outside the image");
    for (uint32_t at = rva; at + 8 <= rva + size;) {
        const uint32_t block_page = u32(m->base + at), block_size = u32(m->base + at + 4);
        /* A size below 8 could not even hold the block's header, and a size of 0 would keep the
           outer loop from moving on. */
        if (block_size < 8 || block_size % 2 || block_size > rva + size - at)
            return refuse("a bad base relocation block");
        for (uint32_t e = 8; e + 2 <= block_size; e += 2) {
            const uint32_t entry = u16(m->base + at + e), type = entry >> 12, site = block_page + (entry & 0xFFF);
            if (type == 0) continue; /* IMAGE_REL_BASED_ABSOLUTE: padding */
            if (type != 3) {
                printf("loader: base relocation type %u at 0x%x: CE's ARM loader moves 32-bit addresses only\n",
                       (unsigned)type, (unsigned)site);
                return 0;
            }
            if (!inside(m, site, 4)) return refuse("a base relocation outside the image");
            uint8_t* p = m->base + site;
            /* Unsigned arithmetic wraps, so this also holds when the new base is below the
               preferred one. */
            const uint32_t moved = u32(p) + delta;
            p[0] = (uint8_t)moved, p[1] = (uint8_t)(moved >> 8), p[2] = (uint8_t)(moved >> 16),
            p[3] = (uint8_t)(moved >> 24);
            ++*count;
        }
        at += block_size;
    }
    return 1;
}

/* Walks the 20-byte import descriptors up to an all-zero one and writes each function's address
   into the import address table. It needs the image still writable, and counts the slots it fills. */
static int bind_imports(Module* m, uint32_t rva, int* count) {
    for (uint32_t d = rva;; d += 20) {
        if (!inside(m, d, 20)) return refuse("the import directory lies outside the image");
        const uint32_t lookup = u32(m->base + d), name = u32(m->base + d + 12), table = u32(m->base + d + 16);
        if (lookup == 0 && name == 0 && table == 0) return 1;
        /* The terminator must be found inside the image before the name may be used as a C string. */
        if (!inside(m, name, 1) || memchr(m->base + name, 0, m->size - name) == NULL)
            return refuse("an imported DLL's name lies outside the image");
        const char* dll = (const char*)m->base + name;
        if (!same_name_ignoring_case(dll, "COREDLL.dll")) {
            printf("loader: imports from %s: this CE-style loader binds COREDLL.dll only\n", dll);
            return 0;
        }
        /* A DLL without a lookup table keeps the names in the address table itself. That works
           because each entry is read before its slot is overwritten. */
        const uint32_t names = lookup != 0 ? lookup : table;
        for (uint32_t k = 0;; ++k) {
            if (!inside(m, names + 4 * k, 4) || !inside(m, table + 4 * k, 4))
                return refuse("an import table outside the image");
            const uint32_t entry = u32(m->base + names + 4 * k);
            if (entry == 0) break;
            /* The top bit marks an import by ordinal, with the number in the low 16 bits;
               otherwise the entry is the RVA of a name. */
            if (entry & 0x80000000u) {
                printf("loader: import %u of %s by ordinal: CE's ordinals are not known here\n",
                       (unsigned)(entry & 0xFFFF), dll);
                return 0;
            }
            /* The name follows a 2-byte hint, hence the offset of 2 here and below. */
            if (!inside(m, entry + 2, 1) || memchr(m->base + entry + 2, 0, m->size - entry - 2) == NULL)
                return refuse("an imported name lies outside the image");
            const char* function_name = (const char*)m->base + entry + 2;
            const uint32_t address = (uint32_t)ce_coredll_function(function_name);
            if (address == 0) {
                printf("loader: %s!%s: no such function in this COREDLL.dll\n", dll, function_name);
                return 0;
            }
            uint8_t* slot = m->base + table + 4 * k;
            slot[0] = (uint8_t)address, slot[1] = (uint8_t)(address >> 8), slot[2] = (uint8_t)(address >> 16),
            slot[3] = (uint8_t)(address >> 24);
            ++*count;
        }
    }
}

/* Bases other than the preferred one, each load the next: deltas with bits
 * in every nibble a page-aligned address can have. */
static const uint32_t bases[] = {0x41235000, 0x2468A000, 0x56789000};
/* Keeps counting across loads, so that successive loads start from different bases. */
static unsigned loads = 0;

/* The address is only a hint to the kernel, which may choose another, so the result is compared
   with the preferred base and given back if it matches. Returns NULL on a mapping error or after
   three tries. */
static uint8_t* map_elsewhere(uint32_t preferred, uint32_t size) {
    for (unsigned tries = 0; tries < 3; ++tries) {
        const uint32_t hint = bases[loads++ % 3];
        if (hint == preferred) continue;
        const long at = linux_mmap((void*)(uintptr_t)hint, size, linux_prot_read | linux_prot_write,
                                   linux_map_private | linux_map_anonymous);
        if (at < 0 && at > -4096) return NULL;
        if ((uint32_t)at != preferred) return (uint8_t*)at;
        linux_munmap((void*)at, size);
    }
    return NULL;
}

/* The file buffer stays the caller's, and the Module keeps no pointer into it. Refusals before the
   mapping exists return at once; later ones go through the labels at the end, which release the
   mapping and the Module. */
static HMODULE load(const uint8_t* file, size_t file_size) {
    Headers h;
    if (!read_headers(file, file_size, &h)) return NULL;
    const uint32_t machine = u16(h.coff), characteristics = u16(h.coff + 18);
    const uint8_t* o = h.optional;
    if (machine != 0x1C0) return (HMODULE)(uintptr_t)refuse("not an ARM image (machine 0x1C0)");
    /* Both bits must be set: 0x0002 for an executable image and 0x2000 for a DLL. */
    if ((characteristics & 0x2002) != 0x2002) return (HMODULE)(uintptr_t)refuse("not an executable DLL");
    if (characteristics & 0x0001) return (HMODULE)(uintptr_t)refuse("the base relocations are stripped");
    if (u16(o + 68) != 9) return (HMODULE)(uintptr_t)refuse("not for the WINDOWS_CE_GUI subsystem (9)");
    /* The major number goes in the upper half, so one comparison orders versions: 4.20 is 0x40014,
       below 0x50000 for 5.00. */
    const uint32_t subsystem_version = u16(o + 48) << 16 | u16(o + 50);
    if (subsystem_version > (5u << 16 | 0)) return (HMODULE)(uintptr_t)refuse("made for a CE newer than 5.00");
    const uint32_t preferred = u32(o + 28), alignment = u32(o + 32), size = u32(o + 56), headers_size = u32(o + 60);
    /* At least 16 data directories are required because the code below reads them at fixed
       offsets, entry n at 96 + 8 * n. */
    if (alignment != page || size == 0 || size > 0x2000000 || headers_size > size || headers_size > file_size ||
        u32(o + 92) < 16)
        return (HMODULE)(uintptr_t)refuse("bad image layout");

    Module* m = malloc(sizeof *m);
    if (m == NULL) return NULL;
    m->size = (size + page - 1) / page * page;
    m->base = map_elsewhere(preferred, m->size);
    if (m->base == NULL) {
        free(m);
        return (HMODULE)(uintptr_t)refuse("no room for the image");
    }
    memcpy(m->base, file, headers_size);
    for (uint32_t k = 0; k < h.section_count; ++k) {
        const uint8_t* s = h.sections + 40 * k;
        const uint32_t virtual_size = u32(s + 8), address = u32(s + 12), raw_size = u32(s + 16), raw = u32(s + 20);
        /* File padding beyond the virtual size is not copied, and memory beyond the file's data
           stays zero from the fresh mapping. With virtual size 0x1800 and raw size 0x600, 0x600
           bytes are copied and 0x1200 stay zero. */
        const uint32_t copied = raw_size < virtual_size ? raw_size : virtual_size;
        if (address % page || !inside(m, address, virtual_size > raw_size ? virtual_size : raw_size) ||
            raw > file_size || file_size - raw < copied) {
            refuse("a section lies outside the image or the file");
            goto fail;
        }
        memcpy(m->base + address, file + raw, copied);
    }

    const uint32_t delta = (uint32_t)(uintptr_t)m->base - preferred;
    int relocated = 0, bound = 0;
    /* Directory 5 holds the base relocations. They are compulsory here, as map_elsewhere never
       returns the preferred base. */
    if (u32(o + 96 + 5 * 8 + 4) == 0 ||
        !apply_relocations(m, u32(o + 96 + 5 * 8), u32(o + 96 + 5 * 8 + 4), delta, &relocated))
        goto fail_relocations;
    /* Directory 1 holds the imports; a DLL without any is accepted. */
    if (u32(o + 96 + 8 + 4) != 0 && !bind_imports(m, u32(o + 96 + 8), &bound)) goto fail;
    m->exports = u32(o + 96);
    m->exports_size = u32(o + 96 + 4);
    m->entry = u32(o + 16);

    /* Headers read-only; each section as its characteristics say. */
    linux_mprotect(m->base, page, linux_prot_read);
    /* From here on the image must not be patched any more, since a section may lose its write
       permission. */
    for (uint32_t k = 0; k < h.section_count; ++k) {
        const uint8_t* s = h.sections + 40 * k;
        const uint32_t virtual_size = u32(s + 8), address = u32(s + 12), flags = u32(s + 36);
        /* Each section is at least readable; 0x20000000 adds execution and 0x80000000 adds
           writing. */
        int protection = linux_prot_read;
        if (flags & 0x20000000) protection |= linux_prot_exec;
        if (flags & 0x80000000) protection |= linux_prot_write;
        linux_mprotect(m->base + address, (virtual_size + page - 1) / page * page, protection);
    }
    printf("loader: mapped at %p (preferred 0x%08x), %d base relocations applied, %d imports from COREDLL.dll bound\n",
           (void*)m->base, (unsigned)preferred, relocated, bound);

    if (m->entry != 0) {
        if (!inside(m, m->entry, 4)) {
            refuse("the entry point lies outside the image");
            goto fail;
        }
        const DllEntry entry = (DllEntry)(uintptr_t)(m->base + m->entry);
        /* A result of 0 means the DLL declines to load. It is then unmapped without a detach call. */
        if (!entry(m->base, dll_process_attach, NULL)) {
            printf("loader: the entry point refused DLL_PROCESS_ATTACH\n");
            goto fail;
        }
    }
    /* Linked only after the attach call, so a DLL that looks up its own handle during attach does
       not find it yet. */
    m->next = loaded;
    loaded = m;
    return (HMODULE)m->base;

fail_relocations:
    /* apply_relocations has already printed its own reason, so only the missing table is reported
       here. */
    if (u32(o + 96 + 5 * 8 + 4) == 0) refuse("no base relocations, and the image cannot stay at its preferred base");
fail:
    linux_munmap(m->base, m->size);
    free(m);
    /* Covers the failures that only printed a message, such as an unknown import, and replaces any
       error code the DLL's entry point may have set. */
    ce_set_last_error(error_bad_exe_format);
    return NULL;
}

/* A file that cannot be read gives error 126, while an image that load refuses gives 193. The
   file's buffer can be freed either way, because the module runs from its own mapping. */
HMODULE LoadLibraryW(const wchar_t* name) {
    size_t size = 0;
    uint8_t* file = ce_read_file((const uint16_t*)name, &size);
    if (file == NULL) {
        ce_set_last_error(error_mod_not_found);
        return NULL;
    }
    HMODULE module = load(file, size);
    free(file);
    return module;
}

/* Finds an export by name or ordinal and returns its address in the mapped image. NULL covers an
   unknown handle, a damaged export directory, a missing function and a forwarder alike, but the
   last error is set only when the index is out of range. */
FARPROC GetProcAddressA(HMODULE handle, const char* name) {
    const Module* m = module_of(handle);
    if (m == NULL || m->exports_size < 40 || !inside(m, m->exports, 40)) return NULL;
    const uint8_t* directory = m->base + m->exports;
    const uint32_t ordinal_base = u32(directory + 16), functions = u32(directory + 20), names = u32(directory + 24);
    const uint32_t function_table = u32(directory + 28), name_table = u32(directory + 32),
                   ordinal_table = u32(directory + 36);
    if (!inside(m, function_table, 4 * functions) || !inside(m, name_table, 4 * names) ||
        !inside(m, ordinal_table, 2 * names))
        return NULL;
    uint32_t index = 0xFFFFFFFF;
    /* A value below 0x10000 is an ordinal passed as a pointer, in the form MAKEINTRESOURCEA
       produces. */
    if ((uintptr_t)name < 0x10000) {
        /* With an ordinal base of 1, ordinal 3 is index 2. An ordinal below the base wraps to a
           huge index, which the range test below rejects. */
        index = (uint32_t)(uintptr_t)name - ordinal_base;
    } else {
        for (uint32_t k = 0; k < names; ++k) {
            const uint32_t at = u32(m->base + name_table + 4 * k);
            /* Room for the wanted name and its terminator is checked first; strcmp reads no
               further than that, so it stays within the image. */
            if (inside(m, at, (uint32_t)strlen(name) + 1) && strcmp((const char*)m->base + at, name) == 0) {
                /* The ordinal table runs parallel to the name table, and its values are indexes
                   into the function table, without the ordinal base. */
                index = u16(m->base + ordinal_table + 2 * k);
                break;
            }
        }
    }
    if (index >= functions) return (FARPROC)(uintptr_t)(ce_set_last_error(error_proc_not_found), 0);
    const uint32_t rva = u32(m->base + function_table + 4 * index);
    /* No forwarders: an address inside the export directory names one. */
    if (rva == 0 || !inside(m, rva, 4) || (rva >= m->exports && rva < m->exports + m->exports_size)) return NULL;
    return (FARPROC)(uintptr_t)(m->base + rva);
}

/* Each LoadLibraryW call makes a module of its own, so there is no load count and a single call
   here ends it. The module leaves the list before the detach call, so its handle is no longer
   found while its entry point runs. */
BOOL FreeLibrary(HMODULE handle) {
    Module* m = module_of(handle);
    if (m == NULL) return FALSE;
    for (Module** link = &loaded; *link != NULL; link = &(*link)->next) {
        if (*link == m) {
            *link = m->next;
            break;
        }
    }
    /* Must come before the unmapping, as it runs code inside the image. The result is ignored,
       since a detach cannot be refused. */
    if (m->entry != 0) ((DllEntry)(uintptr_t)(m->base + m->entry))(m->base, dll_process_detach, NULL);
    linux_munmap(m->base, m->size);
    free(m);
    return TRUE;
}

/* ------------------------------------------------------------------------
 * The version resource, read from the file */

/* The first data of type RT_VERSION (16) and name 1 in the resource tree. */
static const uint8_t* version_resource(const Headers* h, uint32_t* length) {
    /* Directory 2 holds the resources. The tree is read from the file, and its inner offsets count
       from the root, not from the image base. */
    const uint32_t root_rva = u32(h->optional + 96 + 2 * 8), root_size = u32(h->optional + 96 + 2 * 8 + 4);
    const uint32_t root = file_offset(h, root_rva, root_size);
    if (root == 0 || root_size < 16) return NULL;
    uint32_t directory = root;
    const uint32_t wanted[3] = {16, 1, 0xFFFFFFFF}; /* any language */
    /* The levels are type, name and language. Each directory has a 16-byte header, then 8-byte
       entries holding an id and a target. */
    for (int level = 0; level < 3; ++level) {
        const uint8_t* d = h->file + directory;
        /* Adds the entries with names to those with numbers. A named entry has the top bit set in
           its id, so it cannot match 16 or 1. */
        const uint32_t count = u16(d + 12) + u16(d + 14);
        if (directory - root + 16 + 8 * count > root_size) return NULL;
        uint32_t next = 0;
        for (uint32_t k = 0; k < count && next == 0; ++k) {
            const uint32_t id = u32(d + 16 + 8 * k), target = u32(d + 20 + 8 * k);
            if (wanted[level] == 0xFFFFFFFF || id == wanted[level]) next = target;
        }
        /* The top bit of a target marks a subdirectory. It must be set on the first two levels and
           clear on the third, which leads to the data entry. */
        if (next == 0 || ((next & 0x80000000u) != 0) != (level < 2)) return NULL;
        directory = root + (next & 0x7FFFFFFF);
        if (directory - root + 16 > root_size) return NULL;
    }
    /* The data entry gives an RVA, unlike the offsets inside the tree, so it must be translated
       through the section table. */
    const uint32_t data = file_offset(h, u32(h->file + directory), u32(h->file + directory + 4));
    if (data == 0) return NULL;
    *length = u32(h->file + directory + 4);
    return h->file + data;
}

DWORD GetFileVersionInfoSizeW(const wchar_t* name, DWORD* handle) {
    size_t size = 0;
    uint8_t* file = ce_read_file((const uint16_t*)name, &size);
    Headers h;
    uint32_t length = 0;
    if (handle != NULL) *handle = 0;
    /* The order matters: h is filled only if the file was read, and searched only if its headers
       passed. Any failure ends as length 0, which the caller sees as having no version resource. */
    if (file == NULL || !read_headers(file, size, &h) || version_resource(&h, &length) == NULL) length = 0;
    free(file);
    if (length == 0) ce_set_last_error(error_resource_data_not_found);
    return length;
}

BOOL GetFileVersionInfoW(const wchar_t* name, DWORD handle, DWORD size, void* block) {
    (void)handle;
    size_t file_size = 0;
    uint8_t* file = ce_read_file((const uint16_t*)name, &file_size);
    Headers h;
    uint32_t length = 0;
    const uint8_t* data = file != NULL && read_headers(file, file_size, &h) ? version_resource(&h, &length) : NULL;
    /* Copies no more than the caller's block holds, so a smaller block receives a shortened
       resource and the call still succeeds. */
    if (data != NULL) memcpy(block, data, length < size ? length : size);
    free(file);
    return data != NULL;
}

/* A version block's node: WORD length, WORD value length, WORD type, the
 * key, padding to 4 bytes, the value, padding, the children. */
BOOL VerQueryValueW(const void* block, const wchar_t* sub_block, void** value, UINT* length) {
    const uint8_t* node = block;
    const wchar_t* path = sub_block;
    /* Each round either returns the current node's value, once the path is used up, or steps down
       to the child named by the next part. "\VarFileInfo\Translation" takes three rounds: the
       root, VarFileInfo and Translation. The value returned points into the caller's block, so it
       lasts only as long as that block. */
    for (;;) {
        while (*path == '\\') ++path;
        const uint32_t node_length = u16(node), value_length = u16(node + 2), type = u16(node + 4);
        uint32_t at = 6;
        while (at + 2 <= node_length && u16(node + at) != 0) at += 2;
        /* Steps over the key's terminator and rounds up to 4: the 15 letters of VS_VERSION_INFO
           end at byte 36, the terminator at 38, and the value starts at 40. */
        at = (at + 2 + 3) & ~3u;
        /* Text values (type 1) give their length in 16-bit characters, binary ones in bytes. */
        const uint32_t value_bytes = type == 1 ? 2 * value_length : value_length;
        if (*path == 0) {
            *value = (void*)(node + at);
            *length = value_length;
            /* An empty text value still counts as found, an empty binary one does not. */
            return value_length != 0 || type == 1;
        }
        size_t key_length = 0;
        while (path[key_length] && path[key_length] != '\\') ++key_length;
        uint32_t child = (at + value_bytes + 3) & ~3u;
        const uint8_t* found = NULL;
        while (child + 6 <= node_length && found == NULL) {
            const uint8_t* c = node + child;
            size_t k = 0;
            while (k < key_length && lower(u16(c + 6 + 2 * k)) == lower(path[k])) ++k;
            /* The child's key must end here as well, or "String" would match "StringFileInfo". */
            if (k == key_length && u16(c + 6 + 2 * k) == 0) found = c;
            /* A node of length 0 would leave the offset where it is and the search without an end. */
            if (u16(c) == 0) break;
            child = (child + u16(c) + 3) & ~3u;
        }
        if (found == NULL) return FALSE;
        node = found;
        /* Leaves the path at the next backslash, which the top of the loop skips, or at its end. */
        path += key_length;
    }
}
