// The kernel must replay the engine exactly: same windows, pays and triggers, spin by spin, for
// the same generator state. A million spins per family, in slices so that each case stays short in a sanitizer build.

#include <gtest/gtest.h>

#include <string>

#include "engine_state.h"

namespace slotmath {
namespace {

constexpr int kSlices = 50;
constexpr int kSpinsPerSlice = 20'000;

struct Digest {
  uint64_t h = 1469598103934665603ULL;
  void add(uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 1099511628211ULL;
    }
  }
};

bool has_wincomb(const zanvik::result& r, int code) {
  for (const auto& w : r.wincombs)
    if (w.code == code) return true;
  return false;
}

// Digest of what the engine produced for one spin (every step of a cascade).
void digest_engine_step(Digest& d, const zanvik::result& r) {
  for (const zanvik::reel& reel : r.window.reels)
    for (const zanvik::symbol& s : reel.symbols) d.add(static_cast<uint64_t>(s.code));
  d.add(static_cast<uint64_t>(r.payout));
}

struct KernelDigest {
  const Kernel* k;
  Digest d;
  void on_line_wins(int, int32_t, int) {}
  void on_window(const uint8_t* cells, int64_t pay) {
    for (int i = 0; i < k->cells(); ++i) d.add(static_cast<uint64_t>(k->code_of(cells[i])));
    d.add(static_cast<uint64_t>(pay));
  }
};

class Agreement : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(Agreement, KernelReplaysEngineSpinBySpin) {
  const auto [machine, slice] = GetParam();
  testing::Prepared p = testing::prepare(machine, 1000 + slice);
  ASSERT_EQ(p.kernel.pool().size(), p.engine.spinner.pool.size());
  for (size_t i = 0; i < p.kernel.pool().size(); ++i)
    ASSERT_EQ(p.kernel.code_of(p.kernel.pool()[i]), p.engine.spinner.pool[i].code) << "pool entry " << i;
  Rand48 rng;
  rng.set_state(p.state_after_setup);
  const bool drop = p.kernel.family() == Family::drop_down;
  for (int i = 0; i < kSpinsPerSlice; ++i) {
    Digest engine_digest;
    bool five = false, scatter = false, bonus = false;
    int steps = 1;
    // Roll-down: alternate plain spins and spins with specials; drop-down: some free spins.
    const bool specials = (i & 1) != 0;
    const int type = drop && i % 7 == 0 ? 3 : 1;
    if (drop) {
      const std::vector<zanvik::result> rs = p.engine.spin_inc(1, type);
      for (const zanvik::result& r : rs) {
        digest_engine_step(engine_digest, r);
        five |= r.five_of_kind;
      }
      steps = static_cast<int>(rs.size());
      scatter = has_wincomb(rs.back(), kScatterCode);
      bonus = has_wincomb(rs.back(), kBonusCode);
    } else {
      zanvik::spin_conf conf;
      conf.bet = 1;
      conf.with_specials = specials;
      const zanvik::result r = p.engine.spin2(conf);
      digest_engine_step(engine_digest, r);
      five = r.five_of_kind;
      scatter = has_wincomb(r, kScatterCode);
      bonus = has_wincomb(r, kBonusCode);
    }
    KernelDigest kd{&p.kernel, {}};
    const SpinResult kr = drop ? p.kernel.spin_drop(rng, type, kd) : p.kernel.spin_roll(rng, specials, kd);
    ASSERT_EQ(kd.d.h, engine_digest.h) << "machine " << machine << " slice " << slice << " spin " << i;
    ASSERT_EQ(kr.five_of_kind, five) << "spin " << i;
    ASSERT_EQ(kr.steps, steps) << "spin " << i;
    ASSERT_EQ(p.kernel.scatter_triggers(kr.scatters), scatter) << "spin " << i;
    ASSERT_EQ(p.kernel.bonus_triggers(kr.bonuses), bonus) << "spin " << i;
  }
  // Both generators must have consumed exactly the same draws.
  EXPECT_EQ(testing::libc_rand48_state(), rng.state());
}

std::string slice_name(const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
  return "machine" + std::to_string(std::get<0>(info.param)) + "_slice" + std::to_string(std::get<1>(info.param));
}

// Machine 2 rolls down (3 x 5, 20 lines); machine 1 drops down (4 x 5, 50 lines).
INSTANTIATE_TEST_SUITE_P(RollDown, Agreement, ::testing::Combine(::testing::Values(2), ::testing::Range(0, kSlices)), slice_name);
INSTANTIATE_TEST_SUITE_P(DropDown, Agreement, ::testing::Combine(::testing::Values(1), ::testing::Range(0, kSlices)), slice_name);

// The other eight machines, more briefly: each compiles and replays the engine.
class AgreementAll : public ::testing::TestWithParam<int> {};

TEST_P(AgreementAll, KernelReplaysEngine) {
  const int machine = GetParam();
  testing::Prepared p = testing::prepare(machine, 77);
  Rand48 rng;
  rng.set_state(p.state_after_setup);
  const bool drop = p.kernel.family() == Family::drop_down;
  for (int i = 0; i < 10000; ++i) {
    Digest engine_digest;
    if (drop) {
      for (const zanvik::result& r : p.engine.spin_inc(1, 1)) digest_engine_step(engine_digest, r);
    } else {
      zanvik::spin_conf conf;
      conf.bet = 1;
      conf.with_specials = true;
      digest_engine_step(engine_digest, p.engine.spin2(conf));
    }
    KernelDigest kd{&p.kernel, {}};
    if (drop) p.kernel.spin_drop(rng, 1, kd);
    else p.kernel.spin_roll(rng, true, kd);
    ASSERT_EQ(kd.d.h, engine_digest.h) << "machine " << machine << " spin " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, AgreementAll, ::testing::Values(3, 4, 5, 6, 7, 8, 9, 10),
                         [](const auto& tc) { return "Game" + std::to_string(tc.param); });

}  // namespace
}  // namespace slotmath

namespace slotmath {
namespace {

// The kernel's three window evaluations (line by line, all lines as bit masks, only the lines
// left open by their first two cells) must agree on every machine, in pays, steps,
// five-of-a-kind flags, combinations won and the random draws they lead to.
class EvaluatorsAgree : public ::testing::TestWithParam<int> {};

struct CombCount {
  std::vector<int64_t> hits;
  void on_line_wins(int comb, int32_t, int count) { hits[comb] += count; }
  void on_window(const uint8_t*, int64_t) {}
};

TEST_P(EvaluatorsAgree, EveryEvaluationGivesTheSameSpins) {
  const int machine = GetParam();
  testing::Prepared p = testing::prepare(machine, 5);
  using E = Kernel::Evaluator;
  std::vector<Kernel> kernels;
  for (E e : {E::lines, E::masks, E::pairs}) {
    Kernel k = p.kernel;
    ASSERT_TRUE(k.use(e)) << "evaluator " << static_cast<int>(e) << " fits every catalogue machine";
    kernels.push_back(k);
  }
  EXPECT_EQ(p.kernel.evaluator(), E::pairs);
  std::vector<Rand48> rngs(kernels.size(), Rand48(machine));
  const bool drop = p.kernel.family() == Family::drop_down;
  std::vector<CombCount> counts(kernels.size(), CombCount{std::vector<int64_t>(p.kernel.combs().size(), 0)});
  for (int i = 0; i < 100000; ++i) {
    const bool specials = (i % 3) == 0;
    SpinResult first;
    uint64_t first_digest = 0;
    for (size_t e = 0; e < kernels.size(); ++e) {
      KernelDigest d{&kernels[e], {}};
      struct Both {
        KernelDigest& d;
        CombCount& c;
        void on_line_wins(int comb, int32_t m, int n) { c.on_line_wins(comb, m, n); }
        void on_window(const uint8_t* cells, int64_t pay) { d.on_window(cells, pay); }
      } both{d, counts[e]};
      const SpinResult r = drop ? kernels[e].spin_drop(rngs[e], specials ? 1 : 3, both)
                                : kernels[e].spin_roll(rngs[e], specials, both);
      if (e == 0) {
        first = r;
        first_digest = d.d.h;
        continue;
      }
      ASSERT_EQ(d.d.h, first_digest) << "evaluator " << e << " spin " << i;
      ASSERT_EQ(r.pay, first.pay) << "evaluator " << e << " spin " << i;
      ASSERT_EQ(r.five_of_kind, first.five_of_kind) << "evaluator " << e << " spin " << i;
      ASSERT_EQ(r.steps, first.steps) << "evaluator " << e << " spin " << i;
    }
  }
  for (size_t e = 1; e < kernels.size(); ++e) {
    EXPECT_EQ(counts[e].hits, counts[0].hits) << "evaluator " << e;
    EXPECT_EQ(rngs[e].state(), rngs[0].state()) << "evaluator " << e;
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, EvaluatorsAgree, ::testing::Range(1, 11),
                         [](const auto& tc) { return "Game" + std::to_string(tc.param); });

}  // namespace
}  // namespace slotmath

namespace slotmath {
namespace {

// Spins whose observer never looks at the window draw the last reels' cells only where a line
// needs them; they must pay, flag and draw exactly like full spins.
struct Blind {
  static constexpr bool kNeedsWindow = false;
  std::vector<int64_t> hits;
  void on_line_wins(int comb, int32_t, int count) { hits[comb] += count; }
  void on_window(const uint8_t*, int64_t) {}
};
struct Seeing {
  std::vector<int64_t> hits;
  void on_line_wins(int comb, int32_t, int count) { hits[comb] += count; }
  void on_window(const uint8_t*, int64_t) {}
};

class LazyCells : public ::testing::TestWithParam<int> {};

TEST_P(LazyCells, MatchFullSpins) {
  const int machine = GetParam();
  testing::Prepared p = testing::prepare(machine, 8);
  const size_t n = p.kernel.combs().size();
  Blind blind{std::vector<int64_t>(n, 0)};
  Seeing seeing{std::vector<int64_t>(n, 0)};
  Rand48 a(3), b(3);
  for (int i = 0; i < 200000; ++i) {
    const bool specials = (i & 1) != 0;
    const SpinResult ra = p.kernel.spin_roll(a, specials, blind);
    const SpinResult rb = p.kernel.spin_roll(b, specials, seeing);
    ASSERT_EQ(ra.pay, rb.pay) << "spin " << i;
    ASSERT_EQ(ra.five_of_kind, rb.five_of_kind) << "spin " << i;
    ASSERT_EQ(ra.scatters, rb.scatters) << "spin " << i;
    ASSERT_EQ(ra.bonuses, rb.bonuses) << "spin " << i;
    ASSERT_EQ(a.state(), b.state()) << "spin " << i;
  }
  EXPECT_EQ(blind.hits, seeing.hits);
}

INSTANTIATE_TEST_SUITE_P(RollDown, LazyCells, ::testing::Values(2, 4, 6, 8, 9, 10),
                         [](const auto& tc) { return "Game" + std::to_string(tc.param); });

}  // namespace
}  // namespace slotmath

namespace slotmath {
namespace {

// The wide path (where the processor has it) and the portable one, spin by spin and in batch
// runs, must give the same windows, pays, triggers, combinations and generator states.
struct Tally {
  static constexpr bool kNeedsWindow = false;
  std::vector<int64_t> hits;
  void on_line_wins(int comb, int32_t, int count) { hits[comb] += count; }
  void on_window(const uint8_t*, int64_t) {}
};

struct RunRecord {
  std::vector<SpinResult> spins;
  std::vector<uint64_t> states;  // generator state after each spin
  void operator()(uint64_t, const SpinResult& r, uint64_t state) {
    spins.push_back(r);
    states.push_back(state);
  }
};

void expect_same(const SpinResult& a, const SpinResult& b, const std::string& what) {
  ASSERT_EQ(a.pay, b.pay) << what;
  ASSERT_EQ(a.steps, b.steps) << what;
  ASSERT_EQ(a.five_of_kind, b.five_of_kind) << what;
  ASSERT_EQ(a.scatters, b.scatters) << what;
  ASSERT_EQ(a.bonuses, b.bonuses) << what;
}

class Paths : public ::testing::TestWithParam<int> {};

TEST_P(Paths, WideAndPortableSpinsAndRunsAgree) {
  const int machine = GetParam();
  testing::Prepared p = testing::prepare(machine, 21);
  Kernel wide = p.kernel, portable = p.kernel;
  wide.use_simd(true);
  portable.use_simd(false);
  ASSERT_FALSE(portable.simd());
  if (Kernel::simd_supported()) {
    EXPECT_TRUE(wide.simd()) << "every catalogue window fits the wide path";
  }
  const bool drop = p.kernel.family() == Family::drop_down;
  constexpr int kSpins = 60000;
  auto plan_specials = [](uint64_t i) { return i % 3 != 1; };
  auto plan_type = [](uint64_t i) { return i % 5 == 4 ? 3 : 1; };
  const size_t combs = p.kernel.combs().size();

  // Single spins with an observer that sees every window.
  Rand48 a(machine), b(machine);
  std::vector<SpinResult> singles;
  std::vector<uint64_t> single_states;
  Tally single_hits{std::vector<int64_t>(combs, 0)};
  for (int i = 0; i < kSpins; ++i) {
    KernelDigest da{&wide, {}}, db{&portable, {}};
    const SpinResult ra = drop ? wide.spin_drop(a, plan_type(i), da) : wide.spin_roll(a, plan_specials(i), da);
    const SpinResult rb = drop ? portable.spin_drop(b, plan_type(i), db) : portable.spin_roll(b, plan_specials(i), db);
    ASSERT_EQ(da.d.h, db.d.h) << "spin " << i;
    expect_same(ra, rb, "spin " + std::to_string(i));
    ASSERT_EQ(a.state(), b.state()) << "spin " << i;
    singles.push_back(ra);
    single_states.push_back(a.state());
  }
  Rand48 c(machine);  // the same stream once more, blind, for the combinations won
  for (int i = 0; i < kSpins; ++i) {
    if (drop) portable.spin_drop(c, plan_type(i), single_hits);
    else portable.spin_roll(c, plan_specials(i), single_hits);
  }

  // Batch runs on both paths (the wide one with and without spins in lanes), with an observer
  // that never looks at the window (lazy cells).
  Kernel one_by_one = wide;
  one_by_one.use_lanes(false);
  ASSERT_FALSE(one_by_one.lanes());
  if (Kernel::simd_supported() && !drop) {
    EXPECT_TRUE(wide.lanes()) << "every catalogue roll-down machine runs in lanes";
  }
  for (Kernel* k : {&wide, &one_by_one, &portable}) {
    Rand48 rng(machine);
    RunRecord rec;
    Tally hits{std::vector<int64_t>(combs, 0)};
    auto each = [&](uint64_t i, const SpinResult& r) { rec(i, r, rng.state()); };
    if (drop) k->drop_run(rng, kSpins, plan_type, hits, each);
    else k->roll_run(rng, kSpins, plan_specials, hits, each);
    ASSERT_EQ(rec.spins.size(), singles.size());
    for (int i = 0; i < kSpins; ++i) {
      expect_same(rec.spins[i], singles[i], (k->simd() ? "wide" : "portable") + std::string(" run, spin ") + std::to_string(i));
      ASSERT_EQ(rec.states[i], single_states[i]) << "spin " << i;
    }
    EXPECT_EQ(hits.hits, single_hits.hits);
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, Paths, ::testing::Range(1, 11),
                         [](const auto& tc) { return "Game" + std::to_string(tc.param); });

// A run whose callback spins the same generator (free spins) continues from where it left it.
TEST(Paths, RunsContinueFromTheCallbacksDraws) {
  testing::Prepared p = testing::prepare(2, 4);
  for (bool simd : {true, false}) {
    Kernel k = p.kernel;
    k.use_simd(simd);
    Rand48 run_rng(9), step_rng(9);
    std::vector<int64_t> run_pays, step_pays;
    NoObserver obs;
    k.roll_run(run_rng, 2000, [](uint64_t i) { return (i & 1) != 0; }, obs, [&](uint64_t i, const SpinResult& r) {
      run_pays.push_back(r.pay);
      if (i % 7 == 0) run_pays.push_back(k.spin_roll(run_rng, false).pay);
    });
    for (uint64_t i = 0; i < 2000; ++i) {
      step_pays.push_back(k.spin_roll(step_rng, (i & 1) != 0).pay);
      if (i % 7 == 0) step_pays.push_back(k.spin_roll(step_rng, false).pay);
    }
    EXPECT_EQ(run_pays, step_pays) << (k.simd() ? "wide" : "portable");
    EXPECT_EQ(run_rng.state(), step_rng.state());
  }
}

}  // namespace
}  // namespace slotmath

#include "config.h"

namespace slotmath {
namespace {

// Machines off the catalogue's beaten track: a special pool beyond sixteen entries (read by
// index, not from lanes), a limit above fifteen and one that bites, chances of 0 and 100.
class OffCatalogue : public ::testing::TestWithParam<int> {};

TEST_P(OffCatalogue, BothPathsReplayTheEngine) {
  MachineConfig c = builtin_config(GetParam());
  c.weights = c.weights.substr(0, c.weights.rfind(',', c.weights.rfind(',') - 1)) + ",12,9";
  c.special_limits = {{"11", "20"}, {"12", "1"}};
  c.special_chances = {{"11", "100"}, {"12", "0"}};
  for (bool simd : {true, false}) {
    srand48(31);
    zanvik::engine e;
    configure(e, c);
    Rand48 rng;
    rng.set_state(testing::libc_rand48_state());
    std::optional<Kernel> k = Kernel::compile(e, c.family);
    ASSERT_TRUE(k);
    ASSERT_EQ(k->special_pool().size(), 21u);
    k->use_simd(simd);
    const bool drop = c.family == Family::drop_down;
    int placed = 0;
    const uint64_t start = rng.state();
    std::vector<SpinResult> singles;
    for (int i = 0; i < 20000; ++i) {
      Digest engine_digest;
      if (drop) {
        for (const zanvik::result& r : e.spin_inc(1, 1)) digest_engine_step(engine_digest, r);
      } else {
        zanvik::spin_conf conf;
        conf.bet = 1;
        conf.with_specials = true;
        digest_engine_step(engine_digest, e.spin2(conf));
      }
      KernelDigest kd{&*k, {}};
      const SpinResult r = drop ? k->spin_drop(rng, 1, kd) : k->spin_roll(rng, true, kd);
      placed += r.scatters + r.bonuses;
      singles.push_back(r);
      ASSERT_EQ(kd.d.h, engine_digest.h) << (k->simd() ? "wide" : "portable") << " spin " << i;
    }
    EXPECT_EQ(testing::libc_rand48_state(), rng.state());
    EXPECT_GT(placed, 0);
    // The same spins as one run (in lanes where the processor has them): binding limits and a
    // special pool read by index take the general placement there.
    Rand48 run_rng;
    run_rng.set_state(start);
    Tally hits{std::vector<int64_t>(k->combs().size(), 0)};
    size_t at = 0;
    auto each = [&](uint64_t i, const SpinResult& r) {
      if (at < singles.size()) expect_same(r, singles[at], "run spin " + std::to_string(i));
      ++at;
    };
    if (drop) k->drop_run(run_rng, singles.size(), [](uint64_t) { return 1; }, hits, each);
    else k->roll_run(run_rng, singles.size(), [](uint64_t) { return true; }, hits, each);
    EXPECT_EQ(at, singles.size());
    EXPECT_EQ(run_rng.state(), rng.state());
  }
}

INSTANTIATE_TEST_SUITE_P(Machines, OffCatalogue, ::testing::Values(1, 2),
                         [](const auto& tc) { return "Game" + std::to_string(tc.param); });

}  // namespace
}  // namespace slotmath
