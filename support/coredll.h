#pragma once

// The functions of Windows CE's COREDLL.dll that the library and the module
// call beyond the C library, declared from their documented signatures:
// CE has no headers in this build. Wide strings are CE's 16-bit WCHAR, here
// char16_t; the ARM calling convention is the one convention of CE on ARM.

#include <cstdio>

using DWORD = unsigned long;
using BOOL = int;
using UINT = unsigned int;

constexpr BOOL FALSE = 0;
constexpr UINT CP_ACP = 0;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
// Not among CE's documented flags: a conversion that asks for it and is
// refused is made again without it.
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFF;

extern "C" {
int WideCharToMultiByte(UINT code_page, DWORD flags, const char16_t* wide, int wide_count, char* narrow,
                        int narrow_size, const char* default_char, BOOL* used_default);
int MultiByteToWideChar(UINT code_page, DWORD flags, const char* narrow, int narrow_size, char16_t* wide,
                        int wide_count);
std::FILE* _wfopen(const char16_t* name, const char16_t* mode);
DWORD GetFileAttributesW(const char16_t* name);
DWORD TlsAlloc();
BOOL TlsFree(DWORD index);
void* TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, void* value);
}
