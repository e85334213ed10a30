// The run time of the ARM Windows DLLs. No C++ run time is packaged for
// these targets, and the module needs little of one: nothrow allocation on
// top of msvcrt.dll's malloc and free, the stack probe that the compiler
// calls for frames over a page, on 32 bits the division helpers, and an
// entry point. The objects have no static
// constructors and throw nothing (-fno-exceptions), so the entry point has
// nothing to set up. Everything else comes from msvcrt.dll and KERNEL32.dll
// through the import libraries made from the .def files beside this one.

#include <cstdint>
#include <cstdlib>
#include <new>

#include "convert/windows_arm/division.h"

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
#elif defined(__arm__)
// In: r4 = frame size / 4. Out: r4 = frame size in bytes; only r4, r12 and
// the flags may change, and the caller lowers sp by r4 itself. The last
// probe is at the frame's lowest word.
__asm__(
    ".text\n"
    ".syntax unified\n"
    ".thumb\n"
    ".globl __chkstk\n"
    ".p2align 2\n"
    ".thumb_func\n"
    "__chkstk:\n"
    "    push  {r5, r6}\n"
    "    lsls  r4, r4, #2\n"
    "    add   r12, sp, #8\n"
    "    sub   r5, r12, r4\n"
    "1:  sub   r12, r12, #4096\n"
    "    cmp   r12, r5\n"
    "    it    lo\n"
    "    movlo r12, r5\n"
    "    ldr   r6, [r12]\n"
    "    cmp   r12, r5\n"
    "    bhi   1b\n"
    "    pop   {r5, r6}\n"
    "    bx    lr\n");

// Windows' division helpers take the divisor first.
extern "C" std::uint64_t __rt_udiv(std::uint32_t divisor, std::uint32_t dividend) {
    return tamrik::arm_windows::in_registers(tamrik::arm_windows::divide_unsigned(dividend, divisor));
}
extern "C" std::uint64_t __rt_sdiv(std::int32_t divisor, std::int32_t dividend) {
    return tamrik::arm_windows::in_registers(tamrik::arm_windows::divide_signed(dividend, divisor));
}
#else
#error "no stack probe for this processor"
#endif
