/* The entry point of the test programs on ARM Windows, where no C run
 * time's start files exist: msvcrt.dll's __wgetmainargs gives the wide
 * command line to wmain, and exit() flushes the streams. The stack probe
 * that the compiler calls for frames over a page is the one the DLL has. */

#include <stdlib.h>
#include <wchar.h>

#include "module/windows_arm/chkstk.h"

int wmain(int argc, wchar_t** argv);

typedef struct {
    int new_mode;
} startup_info;

int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** environment, int expand_wildcards, startup_info* info);

void tamrik_host_start(void);

void tamrik_host_start(void) {
    int argc = 0;
    wchar_t** argv = NULL;
    wchar_t** environment = NULL;
    startup_info info = {0};
    if (__wgetmainargs(&argc, &argv, &environment, 0, &info) != 0) exit(255);
    exit(wmain(argc, argv));
}

#if defined(TAMRIK_CHKSTK_ASM)
__asm__(TAMRIK_CHKSTK_ASM);
#else
#error "no stack probe for this processor"
#endif
