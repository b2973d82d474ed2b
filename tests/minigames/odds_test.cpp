// Odds over many seeded plays of the steering functions alone, each within 5σ of the exact
// figure computed here from the rules (or, for the bonus wheel, by the slot-math tool).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <map>

#include "minigames/steering.h"
#include "minigames_fixture.h"
#include "wheel.h"

namespace mzo::testing {
namespace {

// At 100000 plays and a share of one half, 5 standard errors come to about 0.008.
constexpr int kPlays = 100000;

// |observed mean − exact| within 5 standard errors.
void expectMean(double observedSum, double exact, double sd, int n, const char* what) {
  double mean = observedSum / n;
  // With a sum and n of 0 the mean is not a number and the comparison fails, so a class that never
  // came up cannot pass.
  EXPECT_LE(std::fabs(mean - exact), 5 * sd / std::sqrt(static_cast<double>(n)))
      << what << ": " << mean << " against " << exact;
}
void expectShare(int hits, double p, int n, const char* what) {
  // A hit counts 1 and a miss 0, so the share is a mean with standard deviation sqrt(p(1 − p)).
  expectMean(hits, p, std::sqrt(p * (1 - p)), n, what);
}

TEST(MiniGameOdds, ChestTypesAndAmounts) {
  Ref48 draw(20261225);
  // One value on each side of the limit: above 4 the odds are 80, 5 and 15 per cent, otherwise a
  // third each.
  for (int trys : {0, 5}) {
    SCOPED_TRACE(trys);
    std::array<int, 3> types{};
    double coins = 0, gems = 0;
    int coinChests = 0, gemChests = 0;
    for (int k = 0; k < kPlays; ++k) {
      int type = minigames::chestType(draw, trys);
      ++types[static_cast<size_t>(type)];
      int64_t amount = minigames::chestAmount(draw, type);
      if (type == minigames::kPrizeCoins) {
        ASSERT_GE(amount, 2000);
        ASSERT_LE(amount, 4999);
        coins += static_cast<double>(amount);
        ++coinChests;
      } else if (type == minigames::kPrizeGems) {
        ASSERT_GE(amount, 1);
        ASSERT_LE(amount, 4);
        gems += static_cast<double>(amount);
        ++gemChests;
      } else {
        ASSERT_EQ(amount, 0);
      }
    }
    const std::array<double, 3> p = trys > 4 ? std::array<double, 3>{0.80, 0.05, 0.15}
                                             : std::array<double, 3>{1.0 / 3, 1.0 / 3, 1.0 / 3};
    expectShare(types[0], p[0], kPlays, "coins");
    expectShare(types[1], p[1], kPlays, "star");
    expectShare(types[2], p[2], kPlays, "gems");
    // Uniform over the 3000 whole numbers 2000 to 4999: mean 3499.5, variance (3000² − 1) / 12.
    // The sample size is the number of coin chests, not of plays.
    expectMean(coins, 3499.5, std::sqrt((3000.0 * 3000.0 - 1) / 12), coinChests, "coins per coin chest");
    expectMean(gems, 2.5, std::sqrt(15.0 / 12), gemChests, "gems per gem chest");
  }
}

// The reward game's final sums and lengths, exactly: the steering does not depend on the
// buttons' policy, only on the sum.
struct RewardExact {
  std::map<int, double> sums;
  std::map<int, double> lengths;
};
// Spreads p, the probability of the path so far, over the endings it can reach. Each press adds at
// least 2 and a sum of 20 or more does not recurse, so a path has 11 presses at most. The button
// can be left out because each value sits on one even and one odd segment.
void rewardWalk(int sum, double p, int presses, RewardExact& out) {
  const int values[4] = {2, 5, 10, 20};
  if (sum <= 9) {
    // Up to 9 the segment always matches the button, so the game goes on with each value at 1/4.
    for (int v : values) rewardWalk(sum + v, p / 4, presses + 1, out);
  } else if (sum <= 19) {
    // From 10 to 19 all eight segments are equally likely; each value has one that matches and one
    // that does not, hence p / 8 twice.
    for (int v : values) {
      rewardWalk(sum + v, p / 8, presses + 1, out);  // a match
      out.sums[sum + v] += p / 8;                     // a mismatch ends the game
      out.lengths[presses + 1] += p / 8;
    }
  } else {
    // From 20 only a mismatching 2 or 5 is left, so the game ends here; 39 + 5 gives the highest
    // sum, 44.
    for (int v : {2, 5}) {
      out.sums[sum + v] += p / 2;
      out.lengths[presses + 1] += p / 2;
    }
  }
}

TEST(MiniGameOdds, RewardSumsAndLengths) {
  RewardExact exact;
  rewardWalk(0, 1.0, 0, exact);
  double mean = 0, square = 0;
  for (auto [s, p] : exact.sums) {
    mean += s * p;
    square += s * s * p;
  }
  // Pins the reference itself before a sample is measured against it.
  EXPECT_NEAR(mean, 25.052447, 1e-6);
  Ref48 draw(77);
  std::map<int, int> lengths;
  double total = 0;
  for (int k = 0; k < kPlays; ++k) {
    int64_t sum = 0;
    int presses = 0;
    for (;;) {
      int button = static_cast<int>(draw() & 1);
      ++presses;
      int b = minigames::rewardSegment(draw, sum, button);
      sum += minigames::kSegmentValues[static_cast<size_t>(b)];
      if (b % 2 != button) break;
    }
    // The lowest ending is 10 + 2. The first press always matches, so there are at least two
    // presses.
    ASSERT_GE(sum, 12);
    ASSERT_LE(sum, 44);
    ASSERT_GE(presses, 2);
    total += static_cast<double>(sum);
    ++lengths[presses];
  }
  expectMean(total, mean, std::sqrt(square - mean * mean), kPlays, "reward sum");
  // Lengths expected at most 100 times are left out, as the 5σ band leans on a near-normal count.
  for (auto [n, p] : exact.lengths)
    if (p > 1e-3) expectShare(lengths[n], p, kPlays, ("length " + std::to_string(n)).c_str());
}

TEST(MiniGameOdds, BonusFirstPressAndGamesPerPolicy) {
  Ref48 draw(31337);
  for (int button : {0, 1}) {
    std::array<int, 8> first{};
    for (int k = 0; k < kPlays; ++k) ++first[static_cast<size_t>(minigames::bonusSegment(draw, 1, button))];
    for (int b = 0; b < 8; ++b) {
      // Segments 1, 2, 4 and 7 carry the low values 5 and 2. The shares add up, 4 × 0.225 + 4 ×
      // 0.025 = 1, and are the same for both buttons.
      bool favoured = b == 1 || b == 2 || b == 4 || b == 7;
      expectShare(first[static_cast<size_t>(b)], favoured ? 0.225 : 0.025, kPlays, "first-press segment");
    }
  }
  for (auto policy : {slotmath::WheelPolicy::left, slotmath::WheelPolicy::right, slotmath::WheelPolicy::random}) {
    SCOPED_TRACE(static_cast<int>(policy));
    slotmath::WheelExact exact = slotmath::wheel_exact(policy);
    std::printf("bonus wheel, policy %d: expected sum %.6Lf, presses %.6Lf\n", static_cast<int>(policy),
                exact.expected_sum, exact.expected_presses);
    double total = 0, square = 0;
    std::array<int, 16> lengths{};
    for (int k = 0; k < kPlays; ++k) {
      int64_t sum = 0;
      int presses = 0;
      for (;;) {
        int button = policy == slotmath::WheelPolicy::random ? static_cast<int>(draw() & 1) : static_cast<int>(policy);
        ++presses;
        // presses is raised before the call, so the first press is passed as 1.
        int b = minigames::bonusSegment(draw, presses, button);
        sum += minigames::kSegmentValues[static_cast<size_t>(b)];
        if (b % 2 != button) break;
      }
      // Also keeps the index into lengths in range.
      ASSERT_LE(presses, 5);
      total += static_cast<double>(sum);
      square += static_cast<double>(sum) * static_cast<double>(sum);
      ++lengths[static_cast<size_t>(presses - 1)];
    }
    // The spread is estimated from the sample; the mean and the lengths are held against the exact
    // figures.
    double sd = std::sqrt(square / kPlays - std::pow(total / kPlays, 2));
    expectMean(total, static_cast<double>(exact.expected_sum), sd, kPlays, "bonus sum");
    for (size_t n = 0; n < 5; ++n)
      expectShare(lengths[n], static_cast<double>(exact.presses[n]), kPlays, ("presses " + std::to_string(n + 1)).c_str());
  }
}

TEST(MiniGameOdds, SlotBonusDigitsAndPrizes) {
  // Exact: the first digit 0 … 4 with 0.8/5 + 0.2/10 each, 5 … 9 with 0.02 each; the second
  // digit another one with 0.8/9, any with 0.02.
  double coins = 0, coinSquare = 0, gems = 0, gemSquare = 0, low = 0, triple = 0;
  for (int d = 0; d < 10; ++d)
    for (int g = 0; g < 10; ++g) {
      // First digit's share times the second's: 0.18 or 0.02, by 0.8/9 + 0.02 or, for a repeat,
      // 0.02. For 3 7 7 that is 0.18 × 0.10889 = 0.0196.
      double p = ((d < 5 ? 0.16 : 0.0) + 0.02) * ((g != d ? 0.8 / 9 : 0.0) + 0.02);
      minigames::SlotPrize prize = minigames::slotPrize({d, g, g});
      coins += p * static_cast<double>(prize.coins);
      coinSquare += p * std::pow(static_cast<double>(prize.coins), 2);
      gems += p * prize.gems;
      gemSquare += p * prize.gems * prize.gems;
      low += d <= 4 ? p : 0;
      triple += g == d ? p : 0;
    }
  EXPECT_NEAR(coins, 66403.0 / 18, 1e-6);
  EXPECT_NEAR(gems, 0.488, 1e-9);
  EXPECT_NEAR(low, 0.9, 1e-12);
  // A repeat has 0.02 whatever the first digit is, so triples total 0.02 too.
  EXPECT_NEAR(triple, 0.02, 1e-12);
  Ref48 draw(4096);
  double gotCoins = 0, gotGems = 0;
  int gotLow = 0, gotTriple = 0;
  for (int k = 0; k < kPlays; ++k) {
    minigames::SlotDigits digits = minigames::slotDigits(draw);
    // Lets the triple count below compare only the first two digits.
    ASSERT_EQ(digits.second, digits.third);
    minigames::SlotPrize prize = minigames::slotPrize(digits);
    gotCoins += static_cast<double>(prize.coins);
    gotGems += prize.gems;
    gotLow += digits.first <= 4;
    gotTriple += digits.first == digits.second;
  }
  expectShare(gotLow, 0.9, kPlays, "first digit at most 4");
  expectShare(gotTriple, 0.02, kPlays, "triples");
  expectMean(gotCoins, coins, std::sqrt(coinSquare - coins * coins), kPlays, "coins per spin");
  expectMean(gotGems, gems, std::sqrt(gemSquare - gems * gems), kPlays, "gems per spin");
}

}  // namespace
}  // namespace mzo::testing
