// The division helpers that GCC calls for ARM processors without a divide
// instruction (the ARM EABI's run-time functions), for the Windows CE DLL:
// shifting and subtracting in division.h, which the unit tests check.

#include <cstdint>

#include "module/windows_arm/division.h"

using tamrik::detail::divide_signed;
using tamrik::detail::divide_signed_64;
using tamrik::detail::divide_unsigned;
using tamrik::detail::divide_unsigned_64;
using tamrik::detail::Division64;
using tamrik::detail::in_registers;

extern "C" {

std::uint32_t __aeabi_uidiv(std::uint32_t dividend, std::uint32_t divisor) {
    return divide_unsigned(dividend, divisor).quotient;
}
std::int32_t __aeabi_idiv(std::int32_t dividend, std::int32_t divisor) {
    return static_cast<std::int32_t>(divide_signed(dividend, divisor).quotient);
}
// Quotient in r0, remainder in r1: a 64-bit result with the quotient in its
// low half.
std::uint64_t __aeabi_uidivmod(std::uint32_t dividend, std::uint32_t divisor) {
    return in_registers(divide_unsigned(dividend, divisor));
}
std::uint64_t __aeabi_idivmod(std::int32_t dividend, std::int32_t divisor) {
    return in_registers(divide_signed(dividend, divisor));
}

// The 64-bit helpers return the quotient in r1:r0 and the remainder in
// r3:r2, which no C function can: each is a stub in ARM state that has a
// worker fill a result on its stack and loads the four registers from it
// (ARMv4T has no ldrd), returning with bx so that Thumb callers work.
void tamrik_aeabi_uldivmod(std::uint64_t dividend, std::uint64_t divisor, Division64* out) {
    *out = divide_unsigned_64(dividend, divisor);
}
void tamrik_aeabi_ldivmod(std::int64_t dividend, std::int64_t divisor, Division64* out) {
    *out = divide_signed_64(dividend, divisor);
}

}  // extern "C"

#define TAMRIK_AEABI_DIV64_STUB(name, worker) \
    ".text\n"                                 \
    ".arm\n"                                  \
    ".globl " name                            \
    "\n"                                      \
    ".type " name                             \
    ", %function\n"                           \
    ".p2align 2\n" name                       \
    ":\n"                                     \
    "    push {r4, lr}\n"                     \
    "    sub  sp, sp, #24\n"                  \
    "    add  r4, sp, #8\n"                   \
    "    str  r4, [sp]\n"                     \
    "    bl   " worker                        \
    "\n"                                      \
    "    ldr  r0, [sp, #8]\n"                 \
    "    ldr  r1, [sp, #12]\n"                \
    "    ldr  r2, [sp, #16]\n"                \
    "    ldr  r3, [sp, #20]\n"                \
    "    add  sp, sp, #24\n"                  \
    "    pop  {r4, lr}\n"                     \
    "    bx   lr\n"
__asm__(TAMRIK_AEABI_DIV64_STUB("__aeabi_uldivmod", "tamrik_aeabi_uldivmod"));
__asm__(TAMRIK_AEABI_DIV64_STUB("__aeabi_ldivmod", "tamrik_aeabi_ldivmod"));
