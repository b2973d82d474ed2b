#pragma once
// 128-bit integers for the exact power sums and the modulo by multiplication. 64-bit targets
// have the compiler's own __int128; 32-bit ones (ARMv7, x86) have none, and there the same
// arithmetic is done on two 64-bit halves, giving the same bits.

#include <concepts>
#include <cstdint>
#include <type_traits>

namespace slotmath {

// (a * b) >> 64 for a 64-bit a and a 32-bit b, exactly: the high product of the upper half
// plus whatever the lower half carries into it.
constexpr uint64_t mul_high_64x32(uint64_t a, uint32_t b) {
  const uint64_t high = (a >> 32) * b;
  const uint64_t low = (a & 0xFFFFFFFFu) * b;
  return (high + (low >> 32)) >> 32;
}

// floor(((hi << 64) + lo) / d) for hi < d, d > 0 a 32-bit divisor, when the quotient fits 64 bits.
constexpr uint64_t div_96_by_32(uint32_t hi, uint64_t lo, uint32_t d) {
  uint64_t r = hi;
  const uint64_t cur1 = (r << 32) | (lo >> 32);
  const uint64_t q1 = cur1 / d;
  r = cur1 % d;
  const uint64_t cur0 = (r << 32) | (lo & 0xFFFFFFFFu);
  return (q1 << 32) | (cur0 / d);
}

// Two's complement on two halves; only what the sums and their decimal text use. Built on every
// target so that 64-bit hosts test it against the native type.
class Int128Pair {
 public:
  constexpr Int128Pair() = default;
  template <std::integral T>
  constexpr Int128Pair(T v) : lo_(static_cast<uint64_t>(v)) {
    if constexpr (std::is_signed_v<T>) hi_ = v < 0 ? ~uint64_t{0} : 0;
  }

  constexpr bool negative() const { return (hi_ >> 63) != 0; }
  // The low bits, as a cast of the native type keeps them.
  template <std::integral T>
  explicit constexpr operator T() const {
    return static_cast<T>(lo_);
  }
  explicit constexpr operator long double() const {
    const Int128Pair m = negative() ? -*this : *this;
    const long double v = static_cast<long double>(m.hi_) * 18446744073709551616.0L + static_cast<long double>(m.lo_);
    return negative() ? -v : v;
  }

  friend constexpr Int128Pair operator+(Int128Pair a, Int128Pair b) {
    Int128Pair r;
    r.lo_ = a.lo_ + b.lo_;
    r.hi_ = a.hi_ + b.hi_ + (r.lo_ < a.lo_ ? 1 : 0);
    return r;
  }
  friend constexpr Int128Pair operator-(Int128Pair a) { return ~a + Int128Pair(1); }
  friend constexpr Int128Pair operator~(Int128Pair a) {
    Int128Pair r;
    r.hi_ = ~a.hi_;
    r.lo_ = ~a.lo_;
    return r;
  }
  friend constexpr Int128Pair operator-(Int128Pair a, Int128Pair b) { return a + -b; }
  // The low 128 bits of the product, as the native type gives them.
  friend constexpr Int128Pair operator*(Int128Pair a, Int128Pair b) {
    Int128Pair r = mul_64x64(a.lo_, b.lo_);
    r.hi_ += a.hi_ * b.lo_ + a.lo_ * b.hi_;
    return r;
  }
  // Division and remainder truncate toward zero, as the native type does.
  friend constexpr Int128Pair operator/(Int128Pair a, Int128Pair b) { return divmod(a, b, nullptr); }
  friend constexpr Int128Pair operator%(Int128Pair a, Int128Pair b) {
    Int128Pair rem;
    divmod(a, b, &rem);
    return rem;
  }
  constexpr Int128Pair& operator+=(Int128Pair b) { return *this = *this + b; }
  constexpr Int128Pair& operator-=(Int128Pair b) { return *this = *this - b; }
  constexpr Int128Pair& operator*=(Int128Pair b) { return *this = *this * b; }
  constexpr Int128Pair& operator/=(Int128Pair b) { return *this = *this / b; }

  friend constexpr bool operator==(Int128Pair a, Int128Pair b) { return a.hi_ == b.hi_ && a.lo_ == b.lo_; }
  friend constexpr bool operator<(Int128Pair a, Int128Pair b) {
    const int64_t ah = static_cast<int64_t>(a.hi_), bh = static_cast<int64_t>(b.hi_);
    return ah != bh ? ah < bh : a.lo_ < b.lo_;
  }
  friend constexpr bool operator>(Int128Pair a, Int128Pair b) { return b < a; }
  friend constexpr bool operator<=(Int128Pair a, Int128Pair b) { return !(b < a); }
  friend constexpr bool operator>=(Int128Pair a, Int128Pair b) { return !(a < b); }

 private:
  static constexpr Int128Pair mul_64x64(uint64_t a, uint64_t b) {
    const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    Int128Pair r;
    r.lo_ = (mid << 32) | (p00 & 0xFFFFFFFFu);
    r.hi_ = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
    return r;
  }
  // Shift-and-subtract on the magnitudes; the sums divide rarely (decimal text, a mean).
  static constexpr Int128Pair divmod(Int128Pair a, Int128Pair b, Int128Pair* rem) {
    const bool na = a.negative(), nb = b.negative();
    Int128Pair n = na ? -a : a, d = nb ? -b : b, q, r;
    for (int bit = 127; bit >= 0; --bit) {
      r.hi_ = (r.hi_ << 1) | (r.lo_ >> 63);
      r.lo_ = (r.lo_ << 1) | ((bit >= 64 ? n.hi_ >> (bit - 64) : n.lo_ >> bit) & 1);
      if (!unsigned_less(r, d)) {
        r = r - d;
        if (bit >= 64)
          q.hi_ |= uint64_t{1} << (bit - 64);
        else
          q.lo_ |= uint64_t{1} << bit;
      }
    }
    if (rem) *rem = na ? -r : r;
    return na != nb ? -q : q;
  }
  static constexpr bool unsigned_less(Int128Pair a, Int128Pair b) { return a.hi_ != b.hi_ ? a.hi_ < b.hi_ : a.lo_ < b.lo_; }

  uint64_t hi_ = 0;
  uint64_t lo_ = 0;
};

#if defined(__SIZEOF_INT128__)
using i128 = __int128;
#else
using i128 = Int128Pair;
#endif

}  // namespace slotmath
