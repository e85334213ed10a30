// The stack probe of the ARM Windows DLLs, as the text of a top-level asm
// statement (runtime.cpp), so that the ARM Linux tests run it as well.
// Windows grows the stack one guard page at a time, so a frame larger than
// a page is touched page by page, from the top down to its lowest word,
// before it is used.
#pragma once

#if defined(__aarch64__)
// In: x15 = frame size / 16. Only x16, x17 and the flags may change; the
// caller then lowers sp by x15 * 16 itself.
#define TAMRIK_CHKSTK_ASM          \
    ".text\n"                      \
    ".globl __chkstk\n"            \
    ".p2align 2\n"                 \
    "__chkstk:\n"                  \
    "    lsl  x16, x15, #4\n"      \
    "    mov  x17, sp\n"           \
    "    sub  x16, x17, x16\n"     \
    "1:  sub  x17, x17, #4096\n"   \
    "    cmp  x17, x16\n"          \
    "    csel x17, x17, x16, hi\n" \
    "    ldr  xzr, [x17]\n"        \
    "    cmp  x17, x16\n"          \
    "    b.hi 1b\n"                \
    "    ret\n"
#elif defined(__arm__)
// In: r4 = frame size / 4. Out: r4 = frame size in bytes; only r4, r12 and
// the flags may change, and the caller lowers sp by r4 itself.
#define TAMRIK_CHKSTK_ASM         \
    ".text\n"                     \
    ".syntax unified\n"           \
    ".thumb\n"                    \
    ".globl __chkstk\n"           \
    ".p2align 2\n"                \
    ".thumb_func\n"               \
    "__chkstk:\n"                 \
    "    push  {r5, r6}\n"        \
    "    lsls  r4, r4, #2\n"      \
    "    add   r12, sp, #8\n"     \
    "    sub   r5, r12, r4\n"     \
    "1:  sub   r12, r12, #4096\n" \
    "    cmp   r12, r5\n"         \
    "    it    lo\n"              \
    "    movlo r12, r5\n"         \
    "    ldr   r6, [r12]\n"       \
    "    cmp   r12, r5\n"         \
    "    bhi   1b\n"              \
    "    pop   {r5, r6}\n"        \
    "    bx    lr\n"
#endif
