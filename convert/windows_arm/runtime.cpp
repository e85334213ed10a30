// The run time of the ARM Windows DLL. No C++ run time is packaged for this
// target, and the module needs little of one: nothrow allocation on top of
// msvcrt.dll's malloc and free, the stack probe that the compiler calls for
// frames over a page, and an entry point. The objects have no static
// constructors and throw nothing (-fno-exceptions), so the entry point has
// nothing to set up. Everything else comes from msvcrt.dll and KERNEL32.dll
// through the import libraries made from the .def files beside this one.

#include <cstdlib>
#include <new>

namespace std {
const nothrow_t nothrow{};
}  // namespace std

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }

extern "C" int __stdcall DllMainCRTStartup(void*, unsigned long, void*) { return 1; }

// Windows grows the stack one guard page at a time, so a frame larger than
// a page is touched page by page, from the top, before it is used.
#if defined(__aarch64__)
// In: x15 = frame size / 16. Only x16 and x17 may change; the caller then
// lowers sp by x15 * 16 itself.
__asm__(
    ".text\n"
    ".globl __chkstk\n"
    ".p2align 2\n"
    "__chkstk:\n"
    "    lsl  x16, x15, #4\n"
    "    mov  x17, sp\n"
    "1:  sub  x17, x17, #4096\n"
    "    ldr  xzr, [x17]\n"
    "    subs x16, x16, #4096\n"
    "    b.gt 1b\n"
    "    ret\n");
#else
#error "no stack probe for this processor"
#endif
