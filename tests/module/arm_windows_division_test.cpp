// The division helpers of the 32-bit ARM Windows DLL, checked against this
// machine's own division (natively, and under qemu-arm in the armhf build).

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "module/windows_arm/division.h"

namespace {

using tamrik::detail::divide_signed;
using tamrik::detail::divide_signed_64;
using tamrik::detail::divide_unsigned;
using tamrik::detail::divide_unsigned_64;
using tamrik::detail::in_registers;

// Runs the DLL's 32-bit and 64-bit division helpers over pairs of operands and compares quotients
// and remainders with what the C++ operators / and % give. operands() supplies the 32-bit values
// and operands_64() widens that same list, so both sweeps repeat exactly from run to run. Pairs
// whose result C++ leaves undefined are skipped in the sweeps; the overflowing signed quotient is
// checked against fixed values instead. One test pins how a result is packed into a single 64-bit
// value.
constexpr std::uint32_t umax = std::numeric_limits<std::uint32_t>::max();
constexpr std::int32_t smin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t smax = std::numeric_limits<std::int32_t>::max();

// Edge values of both operands, and a fixed pseudo-random sweep whose
// operands have every length in bits.
std::vector<std::uint32_t> operands() {
    std::vector<std::uint32_t> out = {0,          1,          2,          3,          7,        10,
                                      255,        256,        4095,       4096,       65535,    65536,
                                      0x7FFFFFFE, 0x7FFFFFFF, 0x80000000, 0x80000001, umax - 1, umax};
    // The start must not be zero, since the xor-shift steps below would keep a zero state at zero.
    // A fixed start makes a failing pair reproducible.
    std::uint32_t state = 2463534242u;
    for (int k = 0; k < 400; ++k) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The shift runs from 0 to 31, so values range from full 32-bit words down to 0 or 1.
        // Zeros can occur, so the sweeps must skip them as divisors.
        out.push_back(state >> (k % 32));
    }
    return out;
}

TEST(ArmWindowsDivision, UnsignedMatchesTheMachine) {
    const auto values = operands();
    for (std::uint32_t n : values)
        for (std::uint32_t d : values) {
            if (d == 0) continue;
            const auto r = divide_unsigned(n, d);
            ASSERT_EQ(r.quotient, n / d) << n << " / " << d;
            ASSERT_EQ(r.remainder, n % d) << n << " % " << d;
        }
}

TEST(ArmWindowsDivision, SignedTruncatesTowardZero) {
    const auto values = operands();
    for (std::uint32_t nb : values)
        for (std::uint32_t db : values) {
            const auto n = static_cast<std::int32_t>(nb), d = static_cast<std::int32_t>(db);
            // smin / -1 would be 2147483648, one more than smax, so n / d has no defined value to
            // compare with; the next test states the expected result by hand.
            if (d == 0 || (n == smin && d == -1)) continue;
            const auto r = divide_signed(n, d);
            ASSERT_EQ(static_cast<std::int32_t>(r.quotient), n / d) << n << " / " << d;
            ASSERT_EQ(static_cast<std::int32_t>(r.remainder), n % d) << n << " % " << d;
        }
}

// Each row satisfies n = quotient * d + remainder, with the remainder taking the sign of n: -7 =
// -3 * 2 + -1, but 7 = -3 * -2 + 1. In the last row the quotient wraps back to smin and the
// remainder is 0.
TEST(ArmWindowsDivision, SignedEdgesAndTheOverflowingQuotient) {
    const struct {
        std::int32_t n, d, quotient, remainder;
    } cases[] = {
        {7, 2, 3, 1},       {-7, 2, -3, -1},      {7, -2, -3, 1},        {-7, -2, 3, -1},
        {smin, 1, smin, 0}, {smin, smax, -1, -1}, {smax, smin, 0, smax}, {smin, -1, smin, 0},
    };
    for (const auto& c : cases) {
        const auto r = divide_signed(c.n, c.d);
        EXPECT_EQ(static_cast<std::int32_t>(r.quotient), c.quotient) << c.n << " / " << c.d;
        EXPECT_EQ(static_cast<std::int32_t>(r.remainder), c.remainder) << c.n << " % " << c.d;
    }
}

TEST(ArmWindowsDivision, ResultPacksQuotientLowRemainderHigh) {
    // umax / 16 is 0x0FFFFFFF with remainder 15, so 0xF appears in the upper half.
    EXPECT_EQ(in_registers(divide_unsigned(umax, 16)), 0x0000000F0FFFFFFFu);
    // The quotient -3 is 0xFFFFFFFD and the remainder -1 is 0xFFFFFFFF; each half keeps its own
    // 32-bit two's complement pattern.
    EXPECT_EQ(in_registers(divide_signed(-7, 2)), 0xFFFFFFFFFFFFFFFDu);
    // Compiles only while divide_unsigned can be evaluated in constant expressions.
    static_assert(divide_unsigned(100, 7).quotient == 14 && divide_unsigned(100, 7).remainder == 2);
}

// 64-bit operands: the 32-bit sweep in either half, and the edges.
std::vector<std::uint64_t> operands_64() {
    std::vector<std::uint64_t> out = {0,
                                      1,
                                      2,
                                      3,
                                      10,
                                      0xFFFFFFFFu,
                                      0x100000000u,
                                      0x7FFFFFFFFFFFFFFFu,
                                      0x8000000000000000u,
                                      0x8000000000000001u,
                                      ~std::uint64_t{1},
                                      ~std::uint64_t{0}};
    std::uint64_t shift = 0;
    for (std::uint32_t v : operands()) {
        // v is widened before shifting, because a shift by 32, which moves it wholly into the
        // upper half, is undefined on a 32-bit type. The product wraps modulo 2^64 and fills in
        // further bits.
        out.push_back((std::uint64_t{v} << (shift % 33)) ^ (std::uint64_t{v} * 0x9E3779B97F4A7C15u >> (shift % 64)));
        ++shift;
    }
    return out;
}

TEST(ArmWindowsDivision, SixtyFourBitsMatchTheMachine) {
    const auto values = operands_64();
    constexpr std::int64_t min64 = std::numeric_limits<std::int64_t>::min();
    for (std::uint64_t n : values)
        for (std::uint64_t d : values) {
            if (d == 0) continue;
            const auto u = divide_unsigned_64(n, d);
            ASSERT_EQ(u.quotient, n / d) << n << " / " << d;
            ASSERT_EQ(u.remainder, n % d) << n << " % " << d;
            const auto sn = static_cast<std::int64_t>(n), sd = static_cast<std::int64_t>(d);
            // Stands after the unsigned checks, so this bit pattern is still divided as unsigned;
            // only the signed comparison is left out, and the pair is checked after the loops.
            if (sn == min64 && sd == -1) continue;
            const auto s = divide_signed_64(sn, sd);
            ASSERT_EQ(static_cast<std::int64_t>(s.quotient), sn / sd) << sn << " / " << sd;
            ASSERT_EQ(static_cast<std::int64_t>(s.remainder), sn % sd) << sn << " % " << sd;
        }
    const auto edge = divide_signed_64(min64, -1);
    EXPECT_EQ(static_cast<std::int64_t>(edge.quotient), min64);
    EXPECT_EQ(edge.remainder, 0u);
}

}  // namespace
