#pragma once
// The mini-games' chance: every choice the chest game, the two wheels and the slot bonus make,
// as pure functions of a draw source (a callable returning the next lrand48-style value,
// 0 … 2^31 − 1). The scenes pass lrand48; tests and benchmarks pass their own generator.
// Draws happen in exactly the order written here.
#include <array>
#include <cstdint>
#include <cstddef>
#include <limits>

namespace minigames {

inline constexpr std::array<int, 8> kSegmentValues{20, 5, 2, 10, 5, 20, 10, 2};

// ---- chest game ------------------------------------------------------------------------
inline constexpr int kChestPrice = 2;  // gems a chest costs
enum ChestPrize { kPrizeCoins = 0, kPrizeStar = 1, kPrizeGems = 2 };

// trys: the stored "cgame_trys" before this chest. The first five chests are uniform.
template <class Draw>
int chestType(Draw&& draw, int trys) {
  if (trys > 4) {
    long r = draw() % 100;
    return r < 80 ? kPrizeCoins : r < 95 ? kPrizeGems : kPrizeStar;
  }
  return static_cast<int>(draw() % 3);
}

// The amount found with a type (no draw for a star).
template <class Draw>
int64_t chestAmount(Draw&& draw, int type) {
  if (type == kPrizeCoins) return 2000 + draw() % 3000;
  if (type == kPrizeGems) return 1 + draw() % 4;
  return 0;
}

struct Milestone {
  int64_t coins = 0;
  int64_t gems = 0;
  bool any() const { return coins > 0 || gems > 0; }
};
// The prize for the star counter after a star was counted.
inline Milestone starMilestone(int counter) {
  switch (counter) {
    case 4: return {50000, 0};
    case 8: return {100000, 0};
    case 12: return {300000, 0};
    case 16: return {1000000, 0};
    case 20: return {0, 500};
    default: return {};
  }
}

// ---- wheels ----------------------------------------------------------------------------
// The reward wheel, steered by the sum before this spin: low sums go on, high sums end.
template <class Draw>
int rewardSegment(Draw&& draw, int64_t sum, int button) {
  long r = draw();
  int b;
  if (sum >= 20) {
    long pick = draw() % 2;
    b = button == 0 ? (pick ? 7 : 1) : (pick ? 4 : 2);
  } else {
    b = static_cast<int>(r % 8);
  }
  if (sum <= 9) {
    static constexpr int kEven[4] = {0, 2, 4, 6};
    static constexpr int kOdd[4] = {1, 3, 5, 7};
    long pick = draw() % 4;
    b = button == 0 ? kEven[pick] : kOdd[pick];
  }
  return b;
}

// The machines' bonus wheel, steered by chance and by the presses so far (this one counted).
template <class Draw>
int bonusSegment(Draw&& draw, int spinCount, int button) {
  long r = draw();
  int b;
  if (draw() % 100 < 80) {
    static constexpr int kFavoured[4] = {1, 2, 4, 7};
    b = kFavoured[draw() % 4];
  } else {
    b = static_cast<int>(r % 8);
  }
  long t = draw();
  if (t % 3 + 2 < spinCount && b % 2 == button) {
    if (draw() % 100 > 79) {
      b = (b + 1) % 8;
    } else {
      long pick = draw() % 2;
      b = button == 0 ? (pick ? 7 : 1) : (pick ? 4 : 2);
    }
  }
  return b;
}

// The forward turn from rotation to a rest on segment b: at least four full turns.
inline double wheelTurn(double rotation, int segment) {
  double g = 1800.0 - rotation + 45.0 * segment;
  while (g < 1440.0) g += 360.0;
  return g;
}

// sum × multiplier, saturated at the 64-bit limit; a negative multiplier pays nothing.
inline int64_t wheelWin(int64_t sum, int64_t multiplier) {
  if (sum <= 0 || multiplier <= 0) return 0;
  int64_t win;
  if (__builtin_mul_overflow(sum, multiplier, &win)) return std::numeric_limits<int64_t>::max();
  return win;
}

// ---- slot bonus ------------------------------------------------------------------------
struct SlotDigits {
  int first = 0;
  int second = 0;
  int third = 0;
  int number() const { return 100 * first + 10 * second + third; }
};

template <class Draw>
SlotDigits slotDigits(Draw&& draw) {
  long a = draw();
  long m = 10;
  if (draw() % 100 < 80) {
    a = draw();
    m = 5;
  }
  int d = static_cast<int>(a % m);
  std::array<int, 9> candidates{};
  for (int digit = 0, k = 0; digit < 10; ++digit)
    if (digit != d) candidates[static_cast<size_t>(k++)] = digit;
  long e = draw();
  int g;
  if (draw() % 100 < 80) {
    g = candidates[static_cast<size_t>(draw() % 9)];
  } else {
    g = static_cast<int>(e % 10);
  }
  (void)draw();  // drawn and not used
  return {d, g, g};
}

struct SlotPrize {
  int64_t coins = 0;
  int gems = 0;
};
inline SlotPrize slotPrize(const SlotDigits& digits) {
  int n = digits.number();
  if (digits.first == digits.second && digits.second == digits.third) {
    static constexpr int kGems[10] = {40, 20, 20, 20, 20, 30, 20, 50, 20, 20};
    int64_t coins = digits.first == 0 ? 50000 : 11000 * digits.first;
    return {coins, kGems[digits.first]};
  }
  return {static_cast<int64_t>(n) * 10, 0};
}

}  // namespace minigames
