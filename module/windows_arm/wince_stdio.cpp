// Where newlib's headers, which the Windows CE DLL is compiled with, and
// CE's C library differ: the buffering modes of setvbuf, which CE numbers as
// Microsoft's C library does (_IOFBF 0, _IOLBF 0x40, _IONBF 4; newlib's are
// 0, 1 and 2). Every other constant the DLL passes to COREDLL.dll is the
// same in both, or its own (support/coredll.h).

#include <cstddef>
#include <cstdio>

// COREDLL.dll's setvbuf, under another name in the link (coredll.def).
extern "C" int tamrik_coredll_setvbuf(std::FILE* stream, char* buffer, int mode, std::size_t size);

extern "C" int setvbuf(std::FILE* stream, char* buffer, int mode, std::size_t size) {
    constexpr int full = 0x0000, line = 0x0040, none = 0x0004;
    const int ce_mode = mode == _IOFBF ? full : mode == _IOLBF ? line : mode == _IONBF ? none : -1;
    return ce_mode < 0 ? -1 : tamrik_coredll_setvbuf(stream, buffer, ce_mode, size);
}
