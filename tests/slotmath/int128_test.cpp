// The 128-bit sums on targets without a native 128-bit type: the two-halves integer must give
// the native type's bits, and the helpers of the modulo by multiplication the exact quotients.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "int128.h"
#include "rand48.h"

namespace slotmath {
namespace {

std::string text(Int128Pair v) {
  if (v == Int128Pair(0)) return "0";
  const bool negative = v.negative();
  Int128Pair u = negative ? -v : v;
  std::string s;
  while (u > Int128Pair(0)) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(u % Int128Pair(10))));
    u /= Int128Pair(10);
  }
  return negative ? "-" + s : s;
}

// Values whose decimal text is known on every target: products past 64 bits, signs, carries.
TEST(Int128Pair, ProductsSumsAndQuotientsHaveTheirDecimalText) {
  const Int128Pair big = Int128Pair(int64_t{3037000499}) * int64_t{3037000499};  // just below 2^63
  EXPECT_EQ(text(big), "9223372030926249001");
  EXPECT_EQ(text(big * big), "85070591620872599158135621271853498001");
  EXPECT_EQ(text(Int128Pair(int64_t{-4000000000}) * int64_t{4000000000} * int64_t{4000000000}), "-64000000000000000000000000000");
  EXPECT_EQ(text(Int128Pair(UINT64_MAX) + Int128Pair(1)), "18446744073709551616");
  EXPECT_EQ(text(Int128Pair(0) - Int128Pair(UINT64_MAX) - Int128Pair(1)), "-18446744073709551616");
  EXPECT_EQ(text(Int128Pair(int64_t{-7}) / Int128Pair(2)), "-3");
  EXPECT_EQ(text(Int128Pair(int64_t{-7}) % Int128Pair(2)), "-1");
  EXPECT_LT(Int128Pair(int64_t{-1}), Int128Pair(0));
  EXPECT_GT(Int128Pair(UINT64_MAX) * Int128Pair(2), Int128Pair(UINT64_MAX));
  EXPECT_EQ(static_cast<long double>(Int128Pair(int64_t{-5}) * int64_t{3}), -15.0L);
  EXPECT_EQ(static_cast<long double>(Int128Pair(uint64_t{1} << 63) * Int128Pair(4)), 36893488147419103232.0L);
}

#if defined(__SIZEOF_INT128__)
// On a 64-bit host the pair must agree with the native type bit for bit.
TEST(Int128Pair, AgreesWithTheNativeType) {
  Rand48 r(11);
  auto draw = [&r] {
    const uint64_t a = (uint64_t{r.next()} << 33) ^ (uint64_t{r.next()} << 2) ^ r.next();
    return static_cast<int64_t>(a);
  };
  auto same = [](Int128Pair p, __int128 n) {
    return static_cast<uint64_t>(p) == static_cast<uint64_t>(n) &&
           static_cast<uint64_t>(p / Int128Pair(UINT64_MAX) / Int128Pair(UINT64_MAX)) ==
               static_cast<uint64_t>(n / static_cast<__int128>(UINT64_MAX) / static_cast<__int128>(UINT64_MAX));
  };
  for (int i = 0; i < 2000; ++i) {
    const int64_t a = draw(), b = draw(), c = draw() >> (i % 60);
    const Int128Pair pa(a), pb(b), pc(c);
    const __int128 na = a, nb = b, nc = c;
    // Products past 128 bits wrap in the pair; the native reference wraps through its unsigned twin.
    using wrap = unsigned __int128;
    const __int128 wrapped = static_cast<__int128>(wrap(na) * wrap(nb) - wrap(nc) * wrap(nc) * wrap(na));
    ASSERT_TRUE(same(pa * pb, na * nb)) << a << " * " << b;
    ASSERT_TRUE(same(pa * pb + pc, na * nb + nc)) << a << " * " << b << " + " << c;
    ASSERT_TRUE(same(pa * pb - pc * pc * pa, wrapped)) << a << ", " << b << ", " << c;
    ASSERT_EQ(pa * pb < pc * pc, na * nb < nc * nc) << a << ", " << b << ", " << c;
    if (c != 0) {
      ASSERT_TRUE(same((pa * pb) / pc, (na * nb) / nc)) << a << " * " << b << " / " << c;
      ASSERT_TRUE(same((pa * pb) % pc, (na * nb) % nc)) << a << " * " << b << " % " << c;
    }
    ASSERT_EQ(static_cast<long double>(pa * Int128Pair(c >> 40)), static_cast<long double>(na * (nc >> 40)));
  }
}
#endif

TEST(Int128Helpers, HighProductAndLongDivisionAreExact) {
  struct Case {
    uint64_t a;
    uint32_t b;
    uint64_t high;  // (a * b) >> 64
  };
  for (const Case& c : std::vector<Case>{{0, 7, 0},
                                         {UINT64_MAX, 0xFFFFFFFFu, 0xFFFFFFFEu},
                                         {uint64_t{1} << 63, 2, 1},
                                         {0x8000000080000000ull, 0xFFFFFFFFu, 0x7FFFFFFFu},
                                         {0x123456789ABCDEF0ull, 0x10000u, 0x1234u}})
    EXPECT_EQ(mul_high_64x32(c.a, c.b), c.high) << c.a << " * " << c.b;
  // ceil((c + 1) * 2^64 / d), which FastMod::below takes: d = 3, c = 1 gives ceil(2^65 / 3).
  EXPECT_EQ(div_96_by_32(2, 2, 3), 0xAAAAAAAAAAAAAAABull);
  EXPECT_EQ(div_96_by_32(1, 0, 0xFFFFFFFFu), 0x0000000100000001ull);
  EXPECT_EQ(div_96_by_32(0, UINT64_MAX, 1u << 31), uint64_t{0x1FFFFFFFF});
#if defined(__SIZEOF_INT128__)
  Rand48 r(3);
  for (int i = 0; i < 5000; ++i) {
    const uint64_t a = (uint64_t{r.next()} << 33) ^ (uint64_t{r.next()} << 2) ^ r.next();
    const uint32_t d = r.next() | 1u;
    const uint32_t hi = r.next() % d;
    ASSERT_EQ(mul_high_64x32(a, d), static_cast<uint64_t>((static_cast<unsigned __int128>(a) * d) >> 64));
    ASSERT_EQ(div_96_by_32(hi, a, d), static_cast<uint64_t>(((static_cast<unsigned __int128>(hi) << 64) + a) / d));
  }
#endif
}

}  // namespace
}  // namespace slotmath
