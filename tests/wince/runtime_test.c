/* The ARM EABI division helpers of the Windows CE DLL's run time
 * (module/windows_arm/aeabi_division.cpp) as GCC calls them from ARMv4T code,
 * which has no divide instruction: the quotients and remainders of edge
 * operands and of a fixed pseudo-random set, worked out beforehand by
 * Python's integers, on each processor model. The 64-bit helpers return in
 * four registers through stubs of their own. */

#include <stdint.h>
#include <stdio.h>

#include "ce_loader.h"

/* Runs fixed tables of division cases through the compiler's / and % operators and compares both
   results with stored answers. The main function walks four tables in turn, 64-bit then 32-bit,
   unsigned before signed, and hands each verdict to a shared tally that keeps two counters. A
   mismatch is printed and counted but does not stop the run, so one run shows every failing case.
   The counters are read once at the end, for the summary line and the exit code. */
int wmain(int argc, wchar_t** argv);

static int passed = 0, failed = 0;

static void tally(int ok, const char* what, int k) {
    if (ok) {
        ++passed;
    } else {
        /* The case number is the zero-based row of the table: "__aeabi_uldivmod case 2" is the
           third row of unsigned_64, 0x8000000000000000 by 3. */
        ++failed;
        printf("FAIL: %s case %d\n", what, k);
    }
}

/* Each row satisfies n = q * d + r with r < d. Row 3 has a divisor just over 32 bits: 0x7FFFFFFF *
   0x100000001 = 0x7FFFFFFF7FFFFFFF, and adding 0x80000001 gives n. A new row must not have d = 0,
   which C leaves undefined. */
static const struct {
    uint64_t n, d, q, r;
} unsigned_64[] = {
    {0xFFFFFFFFFFFFFFFFu, 0x0000000000000001u, 0xFFFFFFFFFFFFFFFFu, 0x0000000000000000u},
    {0xFFFFFFFFFFFFFFFFu, 0xFFFFFFFFFFFFFFFFu, 0x0000000000000001u, 0x0000000000000000u},
    {0x8000000000000000u, 0x0000000000000003u, 0x2AAAAAAAAAAAAAAAu, 0x0000000000000002u},
    {0x8000000000000000u, 0x0000000100000001u, 0x000000007FFFFFFFu, 0x0000000080000001u},
    {0xAB54A98CEB1F0AD2u, 0x000000003ADE68B1u, 0x00000002E90EDC8Fu, 0x00000000143C73F3u},
    {0x0000000000000005u, 0x0000000000000007u, 0x0000000000000000u, 0x0000000000000005u},
    {0x00000000FFFFFFFFu, 0x0000000100000000u, 0x0000000000000000u, 0x00000000FFFFFFFFu},
    {0x123456789ABCDEF0u, 0x0000000000012345u, 0x0000100005B00205u, 0x000000000000A497u},
    {0x7AD98A70A603E9E1u, 0x00000000F5010841u, 0x00000000805D0528u, 0x00000000D9145AB9u},
    {0x12EE52D232477961u, 0x0000000000000041u, 0x004A8F0F0C96C2DAu, 0x0000000000000007u},
    {0x8A20D9BFD30288E7u, 0x0000000040BEE385u, 0x0000000222266F55u, 0x000000001F3C52BEu},
    {0xD09B0BF1D58AF959u, 0x0000FDC92EEF070Eu, 0x000000000000D26Cu, 0x0000F291F4EA8371u},
    {0x3D657B91E8E0E237u, 0x0000490CD2437577u, 0x000000000000D729u, 0x000003ED946C2128u},
    {0xEAF5C04FBAD02341u, 0x1427C9D4A77BF531u, 0x000000000000000Bu, 0x0D40142C887C9A26u},
    {0xD6AD24679C5D1EDBu, 0x0001ABEFC65A478Bu, 0x000000000000806Cu, 0x0000B812CA817037u},
    {0x0D7E8A95BD7BBC07u, 0x0001661AFE21EE08u, 0x00000000000009A5u, 0x0000C840C03F08DFu},
};

/* C truncates the quotient toward zero and the remainder takes the sign of n, so -7 / 2 is -3
   remainder -1, not -4 remainder 1. INT64_MIN by -1 must stay out: its quotient, 2^63, does not
   fit. */
static const struct {
    int64_t n, d, q, r;
} signed_64[] = {
    {INT64_MIN, 1LL, INT64_MIN, 0LL},
    {INT64_MIN, 9223372036854775807LL, -1LL, -1LL},
    {-7LL, 2LL, -3LL, -1LL},
    {7LL, -2LL, -3LL, 1LL},
    {-7LL, -2LL, 3LL, -1LL},
    {-9223372036854775807LL, -1LL, 9223372036854775807LL, 0LL},
    {9223372036854775807LL, INT64_MIN, 0LL, 9223372036854775807LL},
    {6364450158953445288LL, 1268474993746942879LL, 5LL, 22075190218730893LL},
    {2772809233692515745LL, 438617232LL, 6321706105LL, 399914385LL},
    {8775351285529897647LL, 2785789922550711175LL, 3LL, 417981517877764122LL},
    {3317363117046970015LL, -4611686018427387861LL, 0LL, 3317363117046970015LL},
    {-6426543000572048452LL, 1097537161498LL, -5855421LL, -856856267794LL},
    {8771165960477591813LL, -1073741709LL, -8168785739LL, 628903862LL},
    {7188187096344617324LL, -1771660965505217978LL, -4LL, 101543234323745412LL},
    {5825497643208910235LL, 117005639486207142LL, 49LL, 92221308384760277LL},
};

/* Operands with the top bit set tell unsigned from signed division: 0x80000000 by 3 must give
   0x2AAAAAAA, where a signed reading would give a negative quotient. */
static const struct {
    uint32_t n, d, q, r;
} unsigned_32[] = {
    {0xFFFFFFFFu, 0x00000007u, 0x24924924u, 0x00000003u}, {0xFFFFFFFFu, 0xFFFFFFFFu, 0x00000001u, 0x00000000u},
    {0x80000000u, 0x00000003u, 0x2AAAAAAAu, 0x00000002u}, {0x00000064u, 0x00000007u, 0x0000000Eu, 0x00000002u},
    {0x00000001u, 0x00000002u, 0x00000000u, 0x00000001u},
};

static const struct {
    int32_t n, d, q, r;
} signed_32[] = {
    {INT32_MIN, 1, INT32_MIN, 0},
    {INT32_MIN, 2147483647, -1, -1},
    {-7, 2, -3, -1},
    {7, -2, -3, 1},
    {-7, -2, 3, -1},
    {2147483647, INT32_MIN, 0, 2147483647},
};

/* Works on true arrays only, since a pointer would give the wrong size; the cast matches the int
   loop counters. */
#define COUNT(table) (int)(sizeof table / sizeof table[0])

int wmain(int argc, wchar_t** argv) {
    (void)argc;
    (void)argv;
    /* Volatile operands: the compiler calls the helpers instead of folding. */
    for (int k = 0; k < COUNT(unsigned_64); ++k) {
        volatile uint64_t n = unsigned_64[k].n, d = unsigned_64[k].d;
        /* The remainder is worked out only when the quotient matched, so a FAIL line does not tell
           which of the two was wrong. */
        tally(n / d == unsigned_64[k].q && n % d == unsigned_64[k].r, "__aeabi_uldivmod", k);
    }
    for (int k = 0; k < COUNT(signed_64); ++k) {
        volatile int64_t n = signed_64[k].n, d = signed_64[k].d;
        tally(n / d == signed_64[k].q && n % d == signed_64[k].r, "__aeabi_ldivmod", k);
    }
    for (int k = 0; k < COUNT(unsigned_32); ++k) {
        volatile uint32_t n = unsigned_32[k].n, d = unsigned_32[k].d;
        tally(n / d == unsigned_32[k].q && n % d == unsigned_32[k].r, "__aeabi_uidiv, __aeabi_uidivmod", k);
    }
    for (int k = 0; k < COUNT(signed_32); ++k) {
        volatile int32_t n = signed_32[k].n, d = signed_32[k].d;
        tally(n / d == signed_32[k].q && n % d == signed_32[k].r, "__aeabi_idiv, __aeabi_idivmod", k);
    }
    /* The tables hold 16, 15, 5 and 6 rows, so a full pass prints "42 passed, 0 failed". */
    printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
