/*
 * Checks the exact and the simulated halves of a machine sheet against each other, and the bonus
 * wheel on its own. The sheet tests set up a machine from a seed, simulate it in chunks, and merge
 * the result with the exact figures in build_sheet. Agreement is then judged in standard errors,
 * so the bounds scale with the number of spins. Setup reseeds the process-wide generator each
 * time, which keeps the tests independent of their order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine_state.h"
#include "par.h"
#include "report.h"
#include "wheel.h"

namespace slotmath {
namespace {

// The seed is used twice, for the pool shuffle and for the simulation. Returning the sheet as text
// lets one string comparison cover every figure it contains.
std::string sheet_for(int machine, uint64_t spins, int threads, uint64_t seed) {
  testing::Prepared p = testing::prepare(machine, static_cast<long>(seed));
  SimOptions opt;
  opt.spins = spins;
  opt.threads = threads;
  opt.seed = seed;
  return sheet_json(build_sheet(machine, p.kernel, simulate(p.kernel, opt), opt));
}

TEST(Par, SameSeedSameSheetWhateverTheThreadCount) {
  // Two chunks, the second one short, so that one and two threads split the work differently.
  const uint64_t spins = kChunkSpins + 1234;
  // One machine of each family: 2 has exact line figures, 3 does not.
  for (int machine : {2, 3}) {
    const std::string one = sheet_for(machine, spins, 1, 9);
    EXPECT_EQ(one, sheet_for(machine, spins, 2, 9)) << machine;
    // A different seed has to change the text; otherwise the equality above would also hold if the
    // seed were ignored.
    EXPECT_NE(one, sheet_for(machine, spins, 2, 10)) << machine;
  }
}

// Seed and chunk number must both influence the starting state, the same pair must give the same
// state again, and the result must fit the generator's 48 bits.
TEST(Par, ChunkSeedsDiffer) {
  EXPECT_NE(chunk_state(1, 0), chunk_state(1, 1));
  EXPECT_NE(chunk_state(1, 0), chunk_state(2, 0));
  EXPECT_EQ(chunk_state(1, 5), chunk_state(1, 5));
  EXPECT_LE(chunk_state(3, 4), Rand48::kMask);
}

// |simulated - exact| in standard errors of the simulation.
double z_of(const Figure& f) {
  // Half the interval's width is kZ95 standard errors, so dividing gives one. With an error of
  // 0.01, a simulated 0.48 against an exact 0.45 yields 3. An interval of zero width gives 0 on
  // equality and otherwise 1e9, which fails the limit of 4.
  const long double se = (f.sim_hi - f.sim_lo) / 2 / kZ95;
  return se > 0 ? static_cast<double>(std::fabs(f.sim - f.value) / se) : (f.sim == f.value ? 0.0 : 1e9);
}

TEST(Par, ExactFiguresAgreeWithTheSimulationOnARollDownMachine) {
  testing::Prepared p = testing::prepare(2, 3);
  SimOptions opt;
  opt.spins = 1'000'000;
  opt.threads = 2;
  opt.seed = 3;
  const MachineSheet s = build_sheet(2, p.kernel, simulate(p.kernel, opt), opt);
  std::vector<std::pair<std::string, Figure>> figures = {
      {"line rtp without specials", s.line_rtp_without_specials},
      {"line rtp with specials", s.line_rtp_with_specials},
      {"free-spin trigger", s.free_spin_trigger_rate},
      {"bonus trigger", s.bonus_trigger_rate},
      {"series value", s.free_spin_series_value},
      {"wheel left", s.bonus_wheel_expected_sum[0]},
      {"wheel right", s.bonus_wheel_expected_sum[1]},
      {"wheel random", s.bonus_wheel_expected_sum[2]},
  };
  for (int b = 0; b < 3; ++b) {
    figures.push_back({std::string("rtp ") + kLevelBands[b].key, s.bands[b].rtp});
    figures.push_back({std::string("free spins ") + kLevelBands[b].key, s.bands[b].free_spins_per_paid_spin});
    figures.push_back({std::string("bonus games ") + kLevelBands[b].key, s.bands[b].bonus_games_per_paid_spin});
  }
  for (const CombRow& c : s.combinations) figures.push_back({"combination " + std::to_string(c.code) + "x" + std::to_string(c.numb), c.hits_per_spin[2]});
  for (const auto& [name, f] : figures) {
    // Both halves must be present before they are compared, since the distance means nothing if
    // either is missing.
    ASSERT_TRUE(f.exact) << name;
    ASSERT_TRUE(f.simulated) << name;
    // Four standard errors: a sound sheet passes for any seed, a wrong chance or pay does not.
    EXPECT_LT(z_of(f), 4.0) << name << ": exact " << static_cast<double>(f.value) << ", simulated "
                            << static_cast<double>(f.sim) << " [" << static_cast<double>(f.sim_lo) << ", "
                            << static_cast<double>(f.sim_hi) << "]";
  }
  // Figures that follow from each other.
  EXPECT_NEAR(static_cast<double>(s.free_spin_series_value.value), 10 * static_cast<double>(s.line_rtp_without_specials.value), 1e-12);
  EXPECT_GT(s.line_rtp_with_specials.value, 0);
  // For this machine the pinned figures are about 0.293 with specials and 0.430 without.
  EXPECT_LT(s.line_rtp_with_specials.value, s.line_rtp_without_specials.value);  // specials break lines
  EXPECT_GT(s.bands[0].rtp.value, s.bands[2].rtp.value);                          // specials more often
}

TEST(Par, DropDownMachinesTreatEveryPaidSpinWithSpecials) {
  testing::Prepared p = testing::prepare(5, 4);
  SimOptions opt;
  opt.spins = 200'000;
  opt.threads = 2;
  opt.seed = 4;
  const MachineSheet s = build_sheet(5, p.kernel, simulate(p.kernel, opt), opt);
  EXPECT_FALSE(s.line_rtp_with_specials.exact);
  EXPECT_TRUE(s.free_spin_trigger_rate.exact);
  EXPECT_LT(z_of(s.free_spin_trigger_rate), 4.0);
  EXPECT_LT(z_of(s.bonus_trigger_rate), 4.0);
  // Compared without tolerance: the level bands must hold the very same value, not merely close
  // estimates.
  for (int b = 1; b < 3; ++b) EXPECT_EQ(s.bands[b].rtp.value, s.bands[0].rtp.value);
  // Depths: every paid spin has at least one step; the shares add up to one.
  long double sum = 0;
  for (const Figure& f : s.bands[0].cascade_depth) sum += f.value;
  EXPECT_NEAR(static_cast<double>(sum), 1.0, 1e-12);
  EXPECT_GT(s.bands[0].cascade_depth[1].value, 0);
}

TEST(Wheel, ExactStructure) {
  // The first press goes on with chance 0.8 * 1/2 + 0.2 * 1/2 for either button; by the fifth
  // press every game has ended.
  for (WheelPolicy policy : {WheelPolicy::left, WheelPolicy::right, WheelPolicy::random}) {
    const WheelExact w = wheel_exact(policy);
    long double total = 0;
    for (long double p : w.presses) total += p;
    EXPECT_NEAR(static_cast<double>(total), 1.0, 1e-15);
    // Entries count from zero, so this is the chance that the game ends on its first press: 1 -
    // 0.5. Index 5 would be a sixth press and must be exactly zero.
    EXPECT_NEAR(static_cast<double>(w.presses[0]), 0.5, 1e-8);
    for (size_t k = 5; k < w.presses.size(); ++k) EXPECT_EQ(w.presses[k], 0) << k;
    EXPECT_GT(w.expected_sum, 2);
    EXPECT_LT(w.expected_sum, 60);
  }
}

// One generator runs through all the games. Each press adds 2 to 20, so a game of 3 presses must
// total between 6 and 60.
TEST(Wheel, SimulatedGamesFollowTheSteering) {
  Rand48 rng(11);
  for (int i = 0; i < 20000; ++i) {
    const WheelGame g = play_wheel(rng, WheelPolicy::random);
    ASSERT_GE(g.presses, 1);
    ASSERT_LE(g.presses, 5);
    ASSERT_GE(g.sum, 2 * g.presses);
    ASSERT_LE(g.sum, 20 * g.presses);
  }
}

}  // namespace
}  // namespace slotmath
