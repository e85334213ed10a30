/* The Windows CE functions that tests/windows/dll_host.c calls, as the test
 * loader provides them (tests/wince): declared here from CE's documented
 * signatures, for the host built as a CE program (_WIN32 and _WIN32_WCE,
 * 16-bit wchar_t). CE's COREDLL.dll exports each of them. */
#ifndef TAMRIK_WINCE_TEST_WINDOWS_H
#define TAMRIK_WINCE_TEST_WINDOWS_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

/* newlib's macros of these read its own FILE; CE's are functions. */
#undef feof
#undef ferror
#undef clearerr

/* ARM has one calling convention. */
#define __stdcall
#define WINAPI

typedef int BOOL;
typedef unsigned long DWORD;
typedef unsigned int UINT;
typedef void* HANDLE;
typedef struct tamrik_ce_module* HMODULE; /* the module's base address */
typedef intptr_t (*FARPROC)(void);

#define TRUE 1
#define FALSE 0
#define MAX_PATH 260
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define INVALID_FILE_ATTRIBUTES ((DWORD)0xFFFFFFFF)
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define CP_ACP 0
#define CP_UTF8 65001
#define WC_NO_BEST_FIT_CHARS 0x400
#define MB_ERR_INVALID_CHARS 0x8
#define MEM_RESERVE 0x2000
#define MEM_RELEASE 0x8000
#define PAGE_NOACCESS 0x01
#define VFT_DLL 2
#define MAKEINTRESOURCEA(n) ((const char*)(uintptr_t)(n))

typedef struct {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
} FILETIME;

/* CE's form: an object store identifier, and no short name. */
typedef struct {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwOID;
    wchar_t cFileName[MAX_PATH];
} WIN32_FIND_DATAW;

typedef struct {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;

HMODULE LoadLibraryW(const wchar_t* name);
/* CE's GetProcAddress takes a wide name; GetProcAddressA a narrow one. */
FARPROC GetProcAddressA(HMODULE module, const char* name);
#define GetProcAddress GetProcAddressA
BOOL FreeLibrary(HMODULE module);
void* VirtualAlloc(void* address, size_t size, DWORD type, DWORD protect);
BOOL VirtualFree(void* address, size_t size, DWORD type);

DWORD GetLastError(void);
UINT GetACP(void);
int WideCharToMultiByte(UINT code_page, DWORD flags, const wchar_t* wide, int wide_count, char* narrow, int narrow_size,
                        const char* default_char, BOOL* used_default);
int MultiByteToWideChar(UINT code_page, DWORD flags, const char* narrow, int narrow_size, wchar_t* wide,
                        int wide_count);

FILE* _wfopen(const wchar_t* name, const wchar_t* mode);
DWORD GetFileAttributesW(const wchar_t* name);
BOOL CreateDirectoryW(const wchar_t* name, void* security);
BOOL DeleteFileW(const wchar_t* name);
HANDLE FindFirstFileW(const wchar_t* pattern, WIN32_FIND_DATAW* found);
BOOL FindNextFileW(HANDLE search, WIN32_FIND_DATAW* found);
BOOL FindClose(HANDLE search);

DWORD GetFileVersionInfoSizeW(const wchar_t* name, DWORD* handle);
BOOL GetFileVersionInfoW(const wchar_t* name, DWORD handle, DWORD size, void* block);
BOOL VerQueryValueW(const void* block, const wchar_t* sub_block, void** value, UINT* length);

#endif
