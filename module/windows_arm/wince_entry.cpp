// The Windows CE DLL's entry point, and the C library's errno, which CE's
// C library lacks and newlib's headers reach through __errno(). Each thread
// has its own, in a thread-local slot taken when the DLL is loaded, so
// calls on several threads do not share it.

#include <cstdlib>

#include "support/coredll.h"

namespace {

constexpr DWORD process_detach = 0;
constexpr DWORD process_attach = 1;
constexpr DWORD thread_detach = 3;

DWORD errno_slot = TLS_OUT_OF_INDEXES;
// For a thread whose own could not be allocated: it then holds only the
// library's causes of failures, which VEC2BMP does not read.
int errno_without_memory = 0;

void free_thread_errno() {
    std::free(TlsGetValue(errno_slot));
    TlsSetValue(errno_slot, nullptr);
}

}  // namespace

extern "C" int* __errno() {
    void* own = TlsGetValue(errno_slot);
    if (own == nullptr) {
        own = std::malloc(sizeof(int));
        if (own == nullptr || !TlsSetValue(errno_slot, own)) {
            std::free(own);
            return &errno_without_memory;
        }
        *static_cast<int*>(own) = 0;
    }
    return static_cast<int*>(own);
}

// No static constructors to run (the link refuses them); a DLL without its
// slot does not load.
extern "C" BOOL DllMainCRTStartup(void*, DWORD reason, void*) {
    switch (reason) {
        case process_attach: errno_slot = TlsAlloc(); return errno_slot != TLS_OUT_OF_INDEXES;
        case thread_detach: free_thread_errno(); break;
        case process_detach:
            free_thread_errno();
            TlsFree(errno_slot);
            errno_slot = TLS_OUT_OF_INDEXES;
            break;
        default: break;
    }
    return 1;
}
