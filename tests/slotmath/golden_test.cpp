// Golden values: the exact figures of every machine and a seeded payout hash, pinned so that a
// change to a machine's data shows up here even when exact and simulated figures move together.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>

#include "engine_state.h"
#include "exact.h"
#include "par.h"
#include "wheel.h"

namespace slotmath {
namespace {

// One row of figures, used both for the pinned values and for what measure() computes, so the test
// compares like with like field by field. A value of -1 marks a figure that has no exact form and
// is compared like any other number.
struct Golden {
  int machine;
  // Roll-down: line RTP without and with specials per total bet; drop-down: -1 (no exact figure).
  double line_rtp_plain, line_rtp_specials;
  double free_spin_trigger, bonus_trigger;  // per spin with specials
  std::array<double, 3> rtp;                // per level band; -1 without an exact figure
  uint64_t hash;                            // 100,000 seeded kernel spins
};

// GoogleTest finds this through argument-dependent lookup and uses it for the parameter in test
// output; otherwise it would print the raw bytes of the row.
void PrintTo(const Golden& g, std::ostream* os) { *os << "Game" << g.machine; }

// FNV-1a over every spin's pay, steps and trigger symbols.
uint64_t payout_hash(const Kernel& k, uint64_t state) {
  // The generator continues from a given 48-bit state instead of being seeded, so the spins follow
  // directly on the draws that shuffled the pools.
  Rand48 rng;
  rng.set_state(state);
  uint64_t h = 1469598103934665603ULL;
  // Feeds the value byte by byte, lowest first, by shifting, so the hash does not depend on the
  // byte order of the host.
  auto mix = [&](uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 1099511628211ULL;
    }
  };
  for (int i = 0; i < 100000; ++i) {
    // Both modes of a family enter the hash. Roll-down passes false on even spins and true on odd
    // ones; drop-down passes 3 on spins 2, 5, 8 and so on, and 1 otherwise.
    const SpinResult r = k.family() == Family::roll_down ? k.spin_roll(rng, (i & 1) != 0) : k.spin_drop(rng, i % 3 == 2 ? 3 : 1);
    mix(static_cast<uint64_t>(r.pay));
    // Packs three counts into one word: 2 steps, 3 scatters and 1 bonus give 0x20301. They stay
    // apart as long as scatters and bonuses are below 256.
    mix(static_cast<uint64_t>(r.steps) << 16 | static_cast<uint64_t>(r.scatters) << 8 | r.bonuses);
  }
  return h;
}

// Computes the row for one machine from scratch. The setup seed is fixed at 1, and since the
// shuffle and the starting state both follow from it, another seed would call for new hashes.
Golden measure(int machine) {
  testing::Prepared p = testing::prepare(machine, 1);
  const ExactSheet ex = exact_sheet(p.kernel);
  SimOptions opt;
  SimAcc none;
  // The accumulator is sized for the kernel's combinations but receives no spins, so the sheet is
  // built without running a simulation.
  none.init(p.kernel.combs().size());
  const MachineSheet s = build_sheet(machine, p.kernel, none, opt);
  // Figures start at -1 and are overwritten below only where the sheet marks them exact; the two
  // trigger chances are always filled in.
  Golden g{machine, -1, -1, 0, 0, {-1, -1, -1}, payout_hash(p.kernel, p.state_after_setup)};
  if (ex.without_specials.line_exact) g.line_rtp_plain = static_cast<double>(ex.without_specials.line_rtp);
  if (ex.with_specials.line_exact) g.line_rtp_specials = static_cast<double>(ex.with_specials.line_rtp);
  g.free_spin_trigger = static_cast<double>(ex.with_specials.free_spin_trigger);
  g.bonus_trigger = static_cast<double>(ex.with_specials.bonus_trigger);
  for (int b = 0; b < 3; ++b)
    if (s.bands[b].rtp.exact) g.rtp[b] = static_cast<double>(s.bands[b].rtp.value);
  return g;
}

// The random policy lands midway between the two fixed ones: (8.659861062302 + 8.610972174221) / 2
// = 8.635416618262 after rounding.
TEST(Golden, WheelSums) {
  EXPECT_NEAR(static_cast<double>(wheel_exact(WheelPolicy::left).expected_sum), 8.659861062302, 1e-9);
  EXPECT_NEAR(static_cast<double>(wheel_exact(WheelPolicy::right).expected_sum), 8.610972174221, 1e-9);
  EXPECT_NEAR(static_cast<double>(wheel_exact(WheelPolicy::random).expected_sum), 8.635416618262, 1e-9);
}

class GoldenMachine : public ::testing::TestWithParam<Golden> {};

TEST_P(GoldenMachine, ExactFiguresAndPayoutHash) {
  const Golden want = GetParam();
  const Golden got = measure(want.machine);
  // After a deliberate change of a machine's data, MZO_PRINT_GOLDEN=1 prints the new row.
  if (std::getenv("MZO_PRINT_GOLDEN"))
    std::printf("    Golden{%d, %.12f, %.12f, %.12f, %.12f, {%.12f, %.12f, %.12f}, 0x%016llxULL},\n", got.machine, got.line_rtp_plain,
                got.line_rtp_specials, got.free_spin_trigger, got.bonus_trigger, got.rtp[0], got.rtp[1], got.rtp[2],
                static_cast<unsigned long long>(got.hash));
  // The tolerance leaves room for the 12 printed decimals. A figure that gains or loses its exact
  // form also fails here: -1 against 0.43 is off by 1.43.
  EXPECT_NEAR(got.line_rtp_plain, want.line_rtp_plain, 1e-9);
  EXPECT_NEAR(got.line_rtp_specials, want.line_rtp_specials, 1e-9);
  EXPECT_NEAR(got.free_spin_trigger, want.free_spin_trigger, 1e-9);
  EXPECT_NEAR(got.bonus_trigger, want.bonus_trigger, 1e-9);
  for (int b = 0; b < 3; ++b) EXPECT_NEAR(got.rtp[b], want.rtp[b], 1e-9) << kLevelBands[b].key;
  // The hash allows no tolerance, so it also covers the drop-down machines, whose return figures
  // are all -1.
  EXPECT_EQ(got.hash, want.hash);
}

// Some rows share all their figures and the hash, such as 1 and 5, 3 and 7, 4 and 8, or 9 and 10,
// so a change to just one of a pair separates them.
INSTANTIATE_TEST_SUITE_P(Catalogue, GoldenMachine,
                         ::testing::Values(
    Golden{1, -1.000000000000, -1.000000000000, 0.029117539138, 0.029117539138, {-1.000000000000, -1.000000000000, -1.000000000000}, 0xba3883662720cb15ULL},
    Golden{2, 0.429667742785, 0.293057434320, 0.029117539138, 0.029117539138, {0.489652854299, 0.477655832041, 0.469657817202}, 0xbedd114a47aefd21ULL},
    Golden{3, -1.000000000000, -1.000000000000, 0.029117539138, 0.029117539138, {-1.000000000000, -1.000000000000, -1.000000000000}, 0x569c145b795db14fULL},
    Golden{4, 0.497257814126, 0.336807581930, 0.029117539138, 0.029117539138, {0.556203086076, 0.544414031730, 0.536554662166}, 0x08260d8782ea0a15ULL},
    Golden{5, -1.000000000000, -1.000000000000, 0.029117539138, 0.029117539138, {-1.000000000000, -1.000000000000, -1.000000000000}, 0xba3883662720cb15ULL},
    Golden{6, 0.369271457693, 0.252516803668, 0.029117539138, 0.029117539138, {0.429824004829, 0.417713495447, 0.409639822526}, 0x6d743ca7953025e2ULL},
    Golden{7, -1.000000000000, -1.000000000000, 0.029117539138, 0.029117539138, {-1.000000000000, -1.000000000000, -1.000000000000}, 0x569c145b795db14fULL},
    Golden{8, 0.497257814126, 0.336807581930, 0.029117539138, 0.029117539138, {0.556203086076, 0.544414031730, 0.536554662166}, 0x08260d8782ea0a15ULL},
    Golden{9, 0.380058259845, 0.259234693585, 0.029117539138, 0.029117539138, {0.440378791758, 0.428314685420, 0.420271947862}, 0x78ac3503da565827ULL},
    Golden{10, 0.380058259845, 0.259234693585, 0.029117539138, 0.029117539138, {0.440378791758, 0.428314685420, 0.420271947862}, 0x78ac3503da565827ULL}
                         ),
                         [](const auto& tc) { return "Game" + std::to_string(tc.param.machine); });

}  // namespace
}  // namespace slotmath
