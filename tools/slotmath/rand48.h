#pragma once
// The 48-bit linear congruential generator of srand48/lrand48, as a value type so that every
// simulation thread can own one and so that it can jump ahead without drawing.

#include <cstdint>

#include "int128.h"

namespace slotmath {

class Rand48 {
 public:
  static constexpr uint64_t kMultiplier = 0x5DEECE66DULL;
  static constexpr uint64_t kIncrement = 0xBULL;
  static constexpr uint64_t kMask = (uint64_t{1} << 48) - 1;
  // lrand48 yields 31-bit values: every draw lies in [0, kRange).
  static constexpr uint64_t kRange = uint64_t{1} << 31;

  constexpr Rand48() { seed(0); }
  constexpr explicit Rand48(long s) { seed(s); }

  // srand48: only the low 32 bits of the seed matter.
  constexpr void seed(long s) { state_ = ((static_cast<uint64_t>(s) & 0xFFFFFFFFULL) << 16) | 0x330EULL; }
  constexpr void set_state(uint64_t x) { state_ = x & kMask; }
  constexpr uint64_t state() const { return state_; }

  // lrand48.
  constexpr uint32_t next() {
    state_ = (kMultiplier * state_ + kIncrement) & kMask;
    return static_cast<uint32_t>(state_ >> 17);
  }

  // Advances as if next() had been called n times, in O(log n).
  constexpr void discard(uint64_t n) {
    uint64_t mul = 1, add = 0;
    uint64_t step_mul = kMultiplier, step_add = kIncrement;
    while (n) {
      if (n & 1) {
        mul = (mul * step_mul) & kMask;
        add = (add * step_mul + step_add) & kMask;
      }
      step_add = ((step_mul + 1) * step_add) & kMask;
      step_mul = (step_mul * step_mul) & kMask;
      n >>= 1;
    }
    state_ = (mul * state_ + add) & kMask;
  }

 private:
  uint64_t state_ = 0;
};

// The coefficients (A_k, C_k) with X_{n+k} = A_k X_n + C_k mod 2^48, for k = 1 ... N, so that a
// block of draws can be computed from one state without a serial chain.
template <int N>
struct Rand48Jump {
  uint64_t mul[N];
  uint64_t add[N];
  constexpr Rand48Jump() : mul{}, add{} {
    uint64_t m = 1, a = 0;
    for (int k = 0; k < N; ++k) {
      m = (m * Rand48::kMultiplier) & Rand48::kMask;
      a = (a * Rand48::kMultiplier + Rand48::kIncrement) & Rand48::kMask;
      mul[k] = m;
      add[k] = a;
    }
  }
};

// x mod d for 32-bit x without a division (Lemire's method); exact for every 32-bit x and d > 0.
class FastMod {
 public:
  constexpr FastMod() = default;
  constexpr explicit FastMod(uint32_t d) : d_(d), m_(~uint64_t{0} / d + 1), r32_(0xFFFFFFFFu / d) {}
  constexpr uint32_t divisor() const { return d_; }
  uint32_t operator()(uint32_t x) const {
    const uint64_t low = m_ * x;
#if defined(__SIZEOF_INT128__)
    return static_cast<uint32_t>((static_cast<unsigned __int128>(low) * d_) >> 64);
#else
    return static_cast<uint32_t>(mul_high_64x32(low, d_));
#endif
  }
  // The fraction x / d as the method carries it: x mod d = (low(x) * d) >> 64.
  uint64_t low(uint32_t x) const { return m_ * x; }
  uint64_t multiplier() const { return m_; }
  // A bound for one comparison instead of the second multiply: x mod d <= c exactly when
  // low(x) < below(c). low(x) stays under (d - 1) / d * 2^64 + 2^38, so the saturated bound of
  // c >= d - 1 holds for every x.
  constexpr uint64_t below(int64_t c) const {
    if (c < 0) return 0;
    if (c >= static_cast<int64_t>(d_) - 1) return ~uint64_t{0};
#if defined(__SIZEOF_INT128__)
    const unsigned __int128 t = (static_cast<unsigned __int128>(c + 1) << 64) + d_ - 1;
    return static_cast<uint64_t>(t / d_);
#else
    return div_96_by_32(static_cast<uint32_t>(c + 1), d_ - 1, d_);
#endif
  }
  // floor((2^32 - 1) / d): x * r >> 32 is x / d or one less for x < 2^31 (one correction step).
  constexpr uint32_t reciprocal32() const { return r32_; }

 private:
  uint32_t d_ = 1;
  uint64_t m_ = 0;
  uint32_t r32_ = 0xFFFFFFFFu;
};

// Probability that lrand48() mod n equals k, every 31-bit value being equally likely.
inline long double residue_probability(uint32_t n, uint32_t k) {
  const uint64_t q = Rand48::kRange / n, rem = Rand48::kRange % n;
  return static_cast<long double>(q + (k < rem ? 1 : 0)) / static_cast<long double>(Rand48::kRange);
}

}  // namespace slotmath
