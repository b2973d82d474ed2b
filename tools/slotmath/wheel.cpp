/*
 * Computes the wheel game's expected sum, expected presses and length distribution without
 * sampling. segment_distribution follows the draws of wheel_segment branch by branch, so a change
 * to either must be made in both; wheel_exact then chains the presses, weighting each by the
 * chance that it is reached.
 */
#include "wheel.h"

namespace slotmath {
namespace {

// Distribution of the landed segment for press number k and button i.
std::array<long double, 8> segment_distribution(int k, int button) {
  long double below80 = 0;
  for (uint32_t v = 0; v < 80; ++v) below80 += residue_probability(100, v);
  const long double above79 = 1 - below80;
  std::array<long double, 8> before{};
  static constexpr int kFavoured[4] = {1, 2, 4, 7};
  for (uint32_t u = 0; u < 4; ++u) before[kFavoured[u]] += below80 * residue_probability(4, u);
  for (uint32_t b = 0; b < 8; ++b) before[b] += above79 * residue_probability(8, b);
  // Zero for presses 1 and 2, about 1/3 at press 3, 2/3 at press 4, and 1 up to rounding from
  // press 5.
  long double turn = 0;  // P(t mod 3 + 2 < k)
  for (uint32_t t = 0; t < 3; ++t)
    if (static_cast<int>(t) + 2 < k) turn += residue_probability(3, t);
  std::array<long double, 8> after{};
  static constexpr int kEndLeft[2] = {1, 7}, kEndRight[2] = {2, 4};
  for (int b = 0; b < 8; ++b) {
    const long double p = before[b];
    if (b % 2 != button) {
      after[b] += p;
      continue;
    }
    // Only segments that would continue the game are turned, and both kinds of turn land on the
    // other parity, which ends it.
    after[b] += p * (1 - turn);
    after[(b + 1) % 8] += p * turn * above79;
    for (uint32_t u = 0; u < 2; ++u) {
      const int end = button == 0 ? kEndLeft[u] : kEndRight[u];
      after[end] += p * turn * below80 * residue_probability(2, u);
    }
  }
  return after;
}

}  // namespace

WheelExact wheel_exact(WheelPolicy policy) {
  WheelExact out;
  long double alive = 1;  // chance that press k happens
  for (int k = 1; k <= 1000 && alive > 1e-30L; ++k) {
    long double go_on = 0, value = 0;
    for (int button = 0; button < 2; ++button) {
      long double weight = policy == WheelPolicy::random ? 0.5L : (button == static_cast<int>(policy) ? 1.0L : 0.0L);
      if (weight == 0) continue;
      const auto dist = segment_distribution(k, button);
      for (int b = 0; b < 8; ++b) {
        value += weight * dist[b] * kWheelValues[b];
        if (b % 2 == button) go_on += weight * dist[b];
      }
    }
    // Matches the cap in play_wheel, where press 1000 is the last whatever it lands on.
    if (k == 1000) go_on = 0;
    out.expected_sum += alive * value;
    out.expected_presses += alive;
    if (k - 1 < static_cast<int>(out.presses.size())) out.presses[k - 1] = alive * (1 - go_on);
    alive *= go_on;
  }
  return out;
}

}  // namespace slotmath
