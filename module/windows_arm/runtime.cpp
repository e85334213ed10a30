// The run time of the ARM Windows DLLs, Windows CE's among them. No C++ run
// time is packaged for these targets, and the module needs little of one:
// nothrow allocation on top of the C library's malloc and free, and on
// desktop Windows the stack probe that the compiler calls for frames over a
// page, on 32 bits the division helpers, and an entry point (Windows CE's
// helpers and entry point are in aeabi_division.cpp and wince_entry.cpp).
// The objects have no static constructors and throw nothing
// (-fno-exceptions), so the entry point has nothing to set up. Everything
// else comes from msvcrt.dll and KERNEL32.dll, or COREDLL.dll on CE,
// through the import definitions beside this file.

#include <cstdint>
#include <cstdlib>
#include <new>

#include "module/windows_arm/chkstk.h"
#include "module/windows_arm/division.h"

namespace std {
const nothrow_t nothrow{};
}  // namespace std

void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

#if !defined(_WIN32_WCE)
extern "C" int __stdcall DllMainCRTStartup(void*, unsigned long, void*) { return 1; }

#if defined(TAMRIK_CHKSTK_ASM)
__asm__(TAMRIK_CHKSTK_ASM);
#else
#error "no stack probe for this processor"
#endif

#if defined(__arm__)
// Windows' division helpers take the divisor first.
extern "C" std::uint64_t __rt_udiv(std::uint32_t divisor, std::uint32_t dividend) {
    return tamrik::detail::in_registers(tamrik::detail::divide_unsigned(dividend, divisor));
}
extern "C" std::uint64_t __rt_sdiv(std::int32_t divisor, std::int32_t dividend) {
    return tamrik::detail::in_registers(tamrik::detail::divide_signed(dividend, divisor));
}

// The 64-bit helpers return the quotient in r1:r0 and the remainder in
// r3:r2, which no C function can; each is a short stub that has a worker
// fill a result on its stack and loads the four registers from it.
extern "C" void tamrik_rt_udiv64(std::uint64_t divisor, std::uint64_t dividend, tamrik::detail::Division64* out) {
    *out = tamrik::detail::divide_unsigned_64(dividend, divisor);
}
extern "C" void tamrik_rt_sdiv64(std::int64_t divisor, std::int64_t dividend, tamrik::detail::Division64* out) {
    *out = tamrik::detail::divide_signed_64(dividend, divisor);
}
#define TAMRIK_DIV64_STUB(name, worker) \
    ".text\n"                           \
    ".syntax unified\n"                 \
    ".thumb\n"                          \
    ".globl " name                      \
    "\n"                                \
    ".p2align 2\n"                      \
    ".thumb_func\n" name                \
    ":\n"                               \
    "    push {r4, lr}\n"               \
    "    sub  sp, sp, #24\n"            \
    "    add  r4, sp, #8\n"             \
    "    str  r4, [sp]\n"               \
    "    bl   " worker                  \
    "\n"                                \
    "    ldrd r0, r1, [sp, #8]\n"       \
    "    ldrd r2, r3, [sp, #16]\n"      \
    "    add  sp, sp, #24\n"            \
    "    pop  {r4, pc}\n"
__asm__(TAMRIK_DIV64_STUB("__rt_udiv64", "tamrik_rt_udiv64"));
__asm__(TAMRIK_DIV64_STUB("__rt_sdiv64", "tamrik_rt_sdiv64"));
#endif
#endif
