#pragma once
// The bonus wheel of the machines: eight segments, a parity bet per press, steered by chance and
// by the number of presses. Exact expectation and a simulation on the kernel's generator.

#include <array>
#include <cstdint>

#include "rand48.h"

namespace slotmath {

inline constexpr std::array<int, 8> kWheelValues{20, 5, 2, 10, 5, 20, 10, 2};

// How the player picks the button: always left (0), always right (1), or either with chance 1/2.
enum class WheelPolicy { left = 0, right = 1, random = 2 };

struct WheelGame {
  int64_t sum = 0;
  int presses = 0;
};

// One segment choice for press number press_count (counting this press) with button i.
inline int wheel_segment(Rand48& rng, int press_count, int button) {
  const uint32_t r = rng.next();
  int b;
  if (rng.next() % 100 < 80) {
    static constexpr int kFavoured[4] = {1, 2, 4, 7};
    b = kFavoured[rng.next() % 4];
  } else {
    b = static_cast<int>(r % 8);
  }
  const uint32_t t = rng.next();
  if (static_cast<int>(t % 3) + 2 < press_count && b % 2 == button) {
    if (rng.next() % 100 > 79) {
      b = (b + 1) % 8;
    } else {
      const uint32_t pick = rng.next() % 2;
      b = button == 0 ? (pick ? 7 : 1) : (pick ? 4 : 2);
    }
  }
  return b;
}

// A whole game: presses until the landed segment's parity differs from the button's.
inline WheelGame play_wheel(Rand48& rng, WheelPolicy policy) {
  WheelGame g;
  for (;;) {
    const int button = policy == WheelPolicy::random ? static_cast<int>(rng.next() & 1) : static_cast<int>(policy);
    ++g.presses;
    const int b = wheel_segment(rng, g.presses, button);
    g.sum += kWheelValues[b];
    if (b % 2 != button || g.presses >= 1000) return g;
  }
}

struct WheelExact {
  long double expected_sum = 0;
  long double expected_presses = 0;
  std::array<long double, 16> presses{};  // chance that the game lasts exactly k + 1 presses
};

// Exact, every lrand48 value being equally likely (the small bias of each modulo included).
WheelExact wheel_exact(WheelPolicy policy);

}  // namespace slotmath
