#include <stdlib.h>

#include <gtest/gtest.h>

#include <vector>

#include "engine_state.h"
#include "rand48.h"

namespace slotmath {
namespace {

TEST(Rand48, MatchesLibcForManySeeds) {
  // The last seed needs more than 32 bits: where long has only 32 (32-bit ARM) it arrives cut
  // to its low half, which is all srand48 reads of a wider one.
  for (long long wide : {0LL, 1LL, 42LL, 1700000000LL, -5LL, 0x7FFFFFFFLL, 0x123456789LL}) {
    const long seed = static_cast<long>(wide);
    srand48(seed);
    Rand48 mine(seed);
    for (int i = 0; i < 20000; ++i) {
      const long theirs = lrand48();
      ASSERT_EQ(static_cast<long>(mine.next()), theirs) << "seed " << seed << " draw " << i;
    }
  }
}

TEST(Rand48, SeedSetsTheDocumentedState) {
  srand48(0x1234);
  // The seed fills the upper 32 bits above a fixed low word: 0x1234 becomes 0x1234330E.
  EXPECT_EQ(testing::libc_rand48_state(), (uint64_t{0x1234} << 16) | 0x330E);
  EXPECT_EQ(Rand48(0x1234).state(), (uint64_t{0x1234} << 16) | 0x330E);
  // Reading the state must not disturb the sequence.
  srand48(99);
  const long first = lrand48();
  srand48(99);
  (void)testing::libc_rand48_state();
  EXPECT_EQ(lrand48(), first);
}

TEST(Rand48, DiscardAndJumpTableAgreeWithStepping) {
  Rand48 stepped(7), jumped(7);
  for (int n : {0, 1, 2, 15, 20, 1000, 123457}) {
    Rand48 a = stepped;
    for (int i = 0; i < n; ++i) a.next();
    Rand48 b = jumped;
    b.discard(static_cast<uint64_t>(n));
    EXPECT_EQ(a.state(), b.state()) << n;
  }
  constexpr Rand48Jump<20> jump{};
  Rand48 r(31);
  const uint64_t x = r.state();
  for (int k = 0; k < 20; ++k) {
    r.next();
    // Entry k jumps k + 1 steps from the start. Overflow at 64 bits is harmless because the mask
    // keeps only the low 48.
    EXPECT_EQ(r.state(), (jump.mul[k] * x + jump.add[k]) & Rand48::kMask) << k;
  }
}

TEST(Rand48, FastModIsExactModulo) {
  Rand48 r(5);
  for (uint32_t d : {1u, 2u, 3u, 4u, 7u, 10u, 100u, 280u, 460u, 1000003u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
    const FastMod m(d);
    for (uint32_t x : {0u, 1u, d - 1, d, d + 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) EXPECT_EQ(m(x), x % d) << x << " % " << d;
    for (int i = 0; i < 20000; ++i) {
      // A draw has 31 bits; doubling it and adding another draw's low bit covers the full 32-bit
      // range.
      const uint32_t x = r.next() * 2 + (r.next() & 1);
      ASSERT_EQ(m(x), x % d) << x << " % " << d;
    }
  }
}

// The bound replaces "x mod d <= c" by one comparison; the reciprocal gives the quotient or one
// less. Both for every lrand48 value, so edges of each residue class and random draws.
TEST(Rand48, FastModBoundAndReciprocalAreExact) {
  Rand48 r(11);
  for (uint32_t d : {1u, 2u, 3u, 4u, 6u, 7u, 100u, 288u, 290u, 470u, 65536u, 100003u}) {
    const FastMod m(d);
    const uint64_t recip = m.reciprocal32();
    std::vector<uint32_t> xs = {0u, 1u, 0x7FFFFFFEu, 0x7FFFFFFFu};
    // Multiples of d and the values just below them are the residue edges: for d = 100 and q = 2,
    // 200 leaves 0 and 199 leaves 99.
    for (uint32_t q : {1u, 2u, 1000u, 0x7FFFFFFFu / d})
      for (uint32_t back : {0u, 1u})
        if (q * d >= back) xs.push_back(q * d - back);
    for (int i = 0; i < 4000; ++i) xs.push_back(r.next());
    for (const uint32_t x : xs) {
      // A reciprocal rounded down can fall short: for d = 3, 3 * 1431655765 is just under 2^32,
      // giving 0 instead of 1.
      const uint64_t q = (x * recip) >> 32;
      ASSERT_TRUE(q == x / d || q + 1 == x / d) << x << " / " << d;
      // The bounds run from -1, which no residue meets, to d - 1 and beyond, which all meet.
      for (int64_t c : {int64_t{-1}, int64_t{0}, int64_t{d / 2}, int64_t{d} - 2, int64_t{d} - 1, int64_t{d}, int64_t{d} + 5})
        ASSERT_EQ(m.low(x) < m.below(c), static_cast<int64_t>(x % d) <= c) << x << " % " << d << " <= " << c;
    }
  }
}

TEST(Rand48, ResidueProbabilitiesSumToOne) {
  for (uint32_t n : {3u, 5u, 100u, 280u}) {
    long double sum = 0;
    for (uint32_t k = 0; k < n; ++k) sum += residue_probability(n, k);
    EXPECT_NEAR(static_cast<double>(sum), 1.0, 1e-15) << n;
  }
  // 2^31 = 3 * 715827882 + 2: residues 0 and 1 come up once more than 2.
  EXPECT_GT(residue_probability(3, 0), residue_probability(3, 2));
  // 4 divides 2^31, so the chance is exactly a quarter and needs no tolerance.
  EXPECT_EQ(residue_probability(4, 1), 0.25L);
}

}  // namespace
}  // namespace slotmath
