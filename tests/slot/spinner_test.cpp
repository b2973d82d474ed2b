/*
 * Checks the spinner by predicting its results draw by draw. Many tests seed srand48 and an Lcg48
 * alike, run the spinner, and replay its choices on the Lcg48 over the spinner's own pools.
 * Comparing the next lrand48 value with ref.next() then shows that the number of draws agrees too,
 * even where the windows already match. Preparing a spinner can itself draw while it shuffles, so
 * seeding comes after it unless the shuffle is part of the check. The last tests run random
 * configurations, first for sound reels and then against PlainSpinner, a second implementation of
 * the rules.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "slot/evaluation.h"
#include "slot_fixtures.h"

using namespace zanvik;
using slot_test::Lcg48;
using slot_test::window_codes;

namespace {

using Codes = std::vector<std::vector<int>>;

TEST(Generator, FirstDrawsAfterSeedZero) {
  // X0 = 0x330E; X1 = (0x5DEECE66D * X0 + 0xB) mod 2^48 = 48083817484545; X1 >> 17 = 366850414.
  srand48(0);
  EXPECT_EQ(lrand48(), 366850414L);
  EXPECT_EQ(lrand48(), 1610402240L);
}

// The replays in the other tests rest on this equality: if Lcg48 and lrand48 parted, their
// failures would say nothing about the spinner.
TEST(Generator, ReferenceRecurrenceIsLrand48) {
  for (long seed : {0L, 1L, 1766400000L}) {
    srand48(seed);
    Lcg48 ref(seed);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(lrand48(), ref.next()) << "seed " << seed << " draw " << i;
  }
}

TEST(SpinnerPrepare, BuildsTablesAndShuffledPools) {
  srand48(42);
  spinner s;
  spinner::prepare(s, "1,2,3,11", "1,2,1,3", "1,1,1,1", "3,2,0,4", 3, 5);
  EXPECT_EQ(s.rows, 3);
  EXPECT_EQ(s.reels, 5);
  ASSERT_EQ(s.normals.size(), 3u);
  ASSERT_EQ(s.specials.size(), 1u);
  EXPECT_EQ(s.symbols.size(), 4u);
  EXPECT_EQ(s.specials[0].code, 11);
  EXPECT_EQ(s.by_code.at(2).type, 2);
  EXPECT_EQ(s.weights, (std::map<int, int>{{1, 3}, {2, 2}, {3, 0}, {11, 4}}));

  // Pool by insertion: two appends, then each copy goes before index lrand48 % size.
  Lcg48 ref(42);
  std::vector<int> expected;
  // The weights give the number of copies: three of code 1, two of code 2 and none of code 3. Code
  // 11 has type 3 and goes into the special pool instead.
  for (int code : {1, 1, 1, 2, 2}) {
    if (expected.size() < 2) {
      expected.push_back(code);
    } else {
      expected.insert(expected.begin() + static_cast<long>(ref.below(expected.size())), code);
    }
  }
  // All four copies are code 11, so their order shows nothing. The loop matters for its draws: the
  // ordinary pool took three, and this one takes two more, which the lrand48 comparison below
  // depends on.
  std::vector<int> specials;
  for (int k = 0; k < 4; ++k) {
    if (specials.size() < 2) {
      specials.push_back(11);
    } else {
      specials.insert(specials.begin() + static_cast<long>(ref.below(specials.size())), 11);
    }
  }
  std::vector<int> pool;
  for (const auto& sym : s.pool) pool.push_back(sym.code);
  EXPECT_EQ(pool, expected);
  EXPECT_EQ(s.special_pool.size(), 4u);
  EXPECT_EQ(lrand48(), ref.next()) << "prepare used a different number of draws";
  // The last entry of a pool is never where an insertion lands, so it is the second append.
  EXPECT_EQ(pool.back(), 1);
}

TEST(SpinnerPrepare, LimitsChancesAndDuplicates) {
  spinner s;
  spinner::prepare(s, "5,5", "1,1", "1,1", "1,2", 3, 5);
  // The list of symbols keeps both entries for code 5, while the maps hold one entry per code, so
  // the sizes of the two can differ.
  EXPECT_EQ(s.symbols.size(), 2u);
  EXPECT_EQ(s.weights.at(5), 2);  // the later duplicate wins in the maps
  spinner::prepare_specials_limits(s, "11", "5");
  // A further call adds its codes to the limits already there; the entry for 11 from the call
  // before must survive.
  spinner::prepare_specials_limits(s, "12,13", "2,3");
  spinner::prepare_specials_posibis(s, "11", "30");
  EXPECT_EQ(s.specials_limits, (std::map<int, int>{{11, 5}, {12, 2}, {13, 3}}));
  EXPECT_EQ(s.specials_posibis, (std::map<int, int>{{11, 30}}));
}

// One set of parallel comma-separated lists with different lengths, and the codes that should come
// out of it.
struct UnequalCase {
  const char* name;
  const char* codes;
  const char* types;
  const char* pcs;
  const char* weights;
  std::vector<int> symbols;  // codes made, in order
};

// Shown by --gtest_list_tests instead of the raw bytes.
void PrintTo(const UnequalCase& c, std::ostream* os) { *os << c.name; }

class SpinnerUnequalLists : public ::testing::TestWithParam<UnequalCase> {};

// Lists that belong together but differ in length: only the positions all of them hold count.
TEST_P(SpinnerUnequalLists, UseThePositionsAllListsHold) {
  const UnequalCase& c = GetParam();
  spinner s;
  spinner::prepare(s, c.codes, c.types, c.pcs, c.weights, 3, 5);
  std::vector<int> made;
  for (const symbol& sym : s.symbols) made.push_back(sym.code);
  EXPECT_EQ(made, c.symbols);
  // The maps have one entry per distinct code, so comparing sizes works only while a case repeats
  // no code in its expected symbols.
  EXPECT_EQ(s.by_code.size(), c.symbols.size());
  EXPECT_EQ(s.weights.size(), c.symbols.size());
}

// The shortest list decides. Two weights for three codes drop code 3, and an empty pcs list leaves
// no symbol at all.
INSTANTIATE_TEST_SUITE_P(Cases, SpinnerUnequalLists,
                         ::testing::Values(UnequalCase{"short_weights", "1,2,3", "1,1,1", "1,1,1", "4,4", {1, 2}},
                                           UnequalCase{"short_types", "1,2,3", "1", "1,1,1", "4,4,4", {1}},
                                           UnequalCase{"short_codes", "1,2", "1,1,1", "1,1,1", "4,4,4", {1, 2}},
                                           UnequalCase{"empty_pcs", "1,2", "1,1", "", "4,4", {}}),
                         [](const auto& tc) { return std::string(tc.param.name); });

TEST(SpinnerPrepare, UnequalLimitAndChanceLists) {
  spinner s;
  spinner::prepare_specials_limits(s, "11,12,13", "5,2");
  spinner::prepare_specials_posibis(s, "11", "30,40");
  EXPECT_EQ(s.specials_limits, (std::map<int, int>{{11, 5}, {12, 2}}));
  EXPECT_EQ(s.specials_posibis, (std::map<int, int>{{11, 30}}));
}

TEST(SpinnerPrepare, SecondPrepareAppendsAndFillsThePoolsAgain) {
  spinner s;
  srand48(23);
  Lcg48 ref(23);
  spinner::prepare(s, "1", "1", "1", "2", 3, 5);  // two copies: appended, no draw
  spinner::prepare(s, "2,11", "1,3", "1,1", "3,1", 4, 2);
  EXPECT_EQ(s.rows, 4);
  EXPECT_EQ(s.reels, 2);
  ASSERT_EQ(s.normals.size(), 2u);
  ASSERT_EQ(s.symbols.size(), 3u);
  // The fill runs over every ordinary symbol again into the pool already there.
  std::vector<int> expected{1, 1};
  // The pool already holds two copies, so none of these five is a plain append: each takes one
  // draw. The single copy of 11 goes into an empty special pool and takes none.
  for (int code : {1, 1, 2, 2, 2}) {
    expected.insert(expected.begin() + static_cast<long>(ref.below(expected.size())), code);
  }
  std::vector<int> pool;
  for (const symbol& sym : s.pool) pool.push_back(sym.code);
  EXPECT_EQ(pool, expected);
  EXPECT_EQ(s.special_pool.size(), 1u);
  EXPECT_EQ(lrand48(), ref.next());
}

// Cell counts for codes 1 and 2 as text, the rows to fill, and the counts the symbols must end up
// with.
struct CellCountCase {
  const char* name;
  const char* pcs;
  int rows;
  std::vector<int> expected_pcs;  // of codes 1 and 2
};

void PrintTo(const CellCountCase& c, std::ostream* os) { *os << c.name; }

class SpinnerCellCounts : public ::testing::TestWithParam<CellCountCase> {};

// Cell counts are kept as given; a symbol covering no cell is drawn like any other and adds no
// cell, and the fill goes on while some symbol can still cover the cells left.
TEST_P(SpinnerCellCounts, KeptAsGivenAndFillsEnd) {
  const CellCountCase& c = GetParam();
  spinner s;
  spinner::prepare(s, "1,2", "1,1", c.pcs, "2,1", c.rows, 2);
  EXPECT_EQ(s.by_code.at(1).pc, c.expected_pcs[0]);
  EXPECT_EQ(s.by_code.at(2).pc, c.expected_pcs[1]);
  EXPECT_EQ(s.symbols[0].pc, c.expected_pcs[0]);
  srand48(61);
  Lcg48 ref(61);
  const window w = s.spin(false);
  ASSERT_EQ(w.reels.size(), 2u);
  for (const reel& r : w.reels) {
    // Replay: draw, add when it fits; stop when full, or when the draw added no cell and
    // nothing in the pool could cover 1 to (cells left) cells.
    std::vector<int> codes;
    int cells = 0;
    while (cells < c.rows) {
      const symbol& d = s.pool[ref.below(s.pool.size())];
      const int left = c.rows - cells;
      const bool fits = d.pc <= left;
      // A count of zero or below passes this test at any time, so such a symbol joins the reel,
      // but std::max keeps it from changing the number of cells.
      if (fits) {
        codes.push_back(d.code);
        cells += std::max(d.pc, 0);
      }
      // Take "zero_and_two" on three rows. Once code 2 has covered two cells, one is left and
      // nothing in the pool covers exactly one. The loop still makes one more draw: code 1 is
      // added without a cell, code 2 is refused, and either way the fill ends there. Ending before
      // that draw would put the generators out of step.
      const bool progressed = fits && d.pc >= 1;
      const bool any = std::any_of(s.pool.begin(), s.pool.end(), [&](const symbol& p) { return p.pc >= 1 && p.pc <= left; });
      if (!progressed && !any) break;
    }
    EXPECT_EQ(slot_test::reel_codes(r), codes) << c.name;
    EXPECT_EQ(static_cast<int>(r.codes.size()), cells) << c.name;
  }
  EXPECT_EQ(lrand48(), ref.next()) << c.name;
}

// In "only_zero" the empty fields read as 0. The first drawn symbol joins the reel, covers
// nothing, and ends the fill, so each reel has one symbol and no cells.
INSTANTIATE_TEST_SUITE_P(Cases, SpinnerCellCounts,
                         ::testing::Values(CellCountCase{"zero_and_one", "0,1", 3, {0, 1}},
                                           CellCountCase{"negative_and_one", "-1,1", 3, {-1, 1}},
                                           CellCountCase{"zero_and_two", "0,2", 3, {0, 2}},
                                           CellCountCase{"only_zero", "0,,", 3, {0, 0}}),
                         [](const auto& tc) { return std::string(tc.param.name); });

// The ordinary fill with one-cell symbols: one draw per cell, reel by reel, top to bottom.
Codes predict_fill(Lcg48& ref, const spinner& s) {
  // The caller's generator is advanced by rows times reels draws, so on return it stands where the
  // special draws of the same spin begin. This holds only for pools of one-cell symbols, since
  // there is no check for fit.
  Codes out(static_cast<std::size_t>(s.reels));
  for (auto& column : out) {
    for (int row = 0; row < s.rows; ++row) column.push_back(s.pool[ref.below(s.pool.size())].code);
  }
  return out;
}

TEST(SpinnerSpin, FillsEveryCellFromThePool) {
  // Building the engine shuffles its pools with lrand48, so it comes before the seeding. The
  // prediction reads the finished pool from the spinner and need not know how it was shuffled.
  auto e = slot_test::small_engine("3,3,3,3,3,3,3,3,3,2,1,1", 3);
  srand48(7);
  Lcg48 ref(7);
  const window w = e.spinner.spin(false);
  EXPECT_EQ(window_codes(w), predict_fill(ref, e.spinner));
  ASSERT_EQ(w.reels.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(w.reels[i].index, i);
    EXPECT_EQ(w.reels[i].rows, 3);
    EXPECT_EQ(w.reels[i].codes.size(), 3u);
  }
  EXPECT_TRUE(w.new_reels.empty());
  EXPECT_EQ(lrand48(), ref.next());
}

TEST(SpinnerSpin, ZeroWeightIsNeverDrawn) {
  auto e = slot_test::small_engine("1,1,0,1,1,1,1,1,1,1,0,0", 3);
  srand48(1);
  for (int n = 0; n < 300; ++n) {
    for (const auto& column : window_codes(e.spinner.spin(true))) {
      for (int code : column) {
        EXPECT_NE(code, 3);
        // Codes 11 and 12 have weight 0 as well, so the special pool is empty and even a spin with
        // specials can show nothing above 10.
        EXPECT_LE(code, 10);
      }
    }
  }
}

// Limits and percent chances by special code, written straight into the spinner's maps by the
// test.
struct SpecialsCase {
  const char* name;
  std::map<int, int> limits;
  std::map<int, int> chances;
};

void PrintTo(const SpecialsCase& c, std::ostream* os) { *os << c.name; }

class SpinnerSpecials : public ::testing::TestWithParam<SpecialsCase> {};

// Every reel: one special draw; within the limit, a percent draw when chances exist; then a position.
TEST_P(SpinnerSpecials, FollowLimitsAndChances) {
  const SpecialsCase& c = GetParam();
  for (long seed = 1; seed <= 40; ++seed) {
    srand48(seed);
    // The engine is built after seeding with the loop's seed, so each round also gets its own pool
    // order.
    auto e = slot_test::small_engine("3,3,3,3,3,3,3,3,3,2,2,1", 3);
    e.spinner.specials_limits = c.limits;
    e.spinner.specials_posibis = c.chances;
    // Re-seed after set-up so only the spin is compared.
    srand48(seed * 1000);
    Lcg48 spin_ref(seed * 1000);
    const window w = e.spinner.spin(true);
    // The whole window is filled before the first special is drawn. Mixing the two steps reel by
    // reel would use the same number of draws but give other symbols.
    Codes expected = predict_fill(spin_ref, e.spinner);
    std::map<int, int> counters;
    for (auto& column : expected) {
      const int code = e.spinner.special_pool[spin_ref.below(e.spinner.special_pool.size())].code;
      // The count goes up before anything can refuse the special, so one that then fails its
      // percent draw has still used up part of the limit. The counters start from zero in every
      // spin.
      const int count = ++counters[code];
      const int limit = c.limits.count(code) ? c.limits.at(code) : 0;
      if (count > limit) continue;
      if (!c.chances.empty()) {
        const long d = spin_ref.next() % 100;
        // The comparison is strict, so a chance of 30 lets the draws 0 to 30 pass, 31 values out
        // of 100. A code without an entry counts as 0 and passes only on a draw of 0.
        if (d > (c.chances.count(code) ? c.chances.at(code) : 0)) continue;
      }
      column[spin_ref.below(column.size())] = code;
    }
    ASSERT_EQ(window_codes(w), expected) << c.name << " seed " << seed;
    ASSERT_EQ(lrand48(), spin_ref.next()) << c.name << " seed " << seed;
  }
}

// In "no_limit_entry" code 12 has a limit of 0 and is refused whenever it comes up, though drawing
// it still costs a draw. In "no_chance_entry" a chance of 99 always passes for 11, while 12 needs
// a percent draw of 0.
INSTANTIATE_TEST_SUITE_P(Rules, SpinnerSpecials,
                         ::testing::Values(SpecialsCase{"always", {{11, 5}, {12, 5}}, {}},
                                           SpecialsCase{"limit_two", {{11, 2}, {12, 1}}, {}},
                                           SpecialsCase{"no_limit_entry", {{11, 5}}, {}},
                                           SpecialsCase{"chances", {{11, 5}, {12, 5}}, {{11, 30}, {12, 30}}},
                                           SpecialsCase{"no_chance_entry", {{11, 5}, {12, 5}}, {{11, 99}}}),
                         [](const auto& tc) { return std::string(tc.param.name); });

int count_code(const window& w, int code) {
  int n = 0;
  for (const auto& column : window_codes(w)) n += static_cast<int>(std::count(column.begin(), column.end(), code));
  return n;
}

TEST(SpinnerSpecials, HandMadeConsequences) {
  // Only special 11 in the special pool; always within chance.
  auto e = slot_test::small_engine("1,1,1,1,1,1,1,1,1,0,1,0", 3);
  srand48(3);
  e.spinner.specials_limits = {{11, 5}};
  for (int n = 0; n < 50; ++n) {
    const window w = e.spinner.spin(true);
    // The limit equals the number of reels and no chances are set, so each reel gets its special.
    EXPECT_EQ(count_code(w, 11), 5);  // one per reel
    for (const auto& r : w.reels) {
      const auto codes = slot_test::reel_codes(r);
      EXPECT_EQ(std::count(codes.begin(), codes.end(), 11), 1);
    }
  }
  e.spinner.specials_limits = {{11, 2}};
  for (int n = 0; n < 50; ++n) {
    const window w = e.spinner.spin(true);
    EXPECT_EQ(count_code(w, 11), 2);
    // Reels are visited from the left: the first two get it.
    EXPECT_EQ(count_code(window{{w.reels[0], w.reels[1]}, {}, {}}, 11), 2);
  }
  e.spinner.specials_limits.clear();
  for (int n = 0; n < 50; ++n) EXPECT_EQ(count_code(e.spinner.spin(true), 11), 0);
  // Looking up a code that has no limit leaves an entry of 0 behind, so a spin can change the
  // spinner's maps. A missing entry and a 0 mean the same, so later spins are not affected.
  EXPECT_EQ(e.spinner.specials_limits, (std::map<int, int>{{11, 0}}));
  // With chances configured but none for 11, it lands only on a percent draw of 0.
  e.spinner.specials_limits = {{11, 5}};
  e.spinner.specials_posibis = {{12, 50}};
  int placed = 0;
  // The limit of 5 lets all five reels reach the percent draw, which makes 400 * 5 = 2000 draws
  // with one passing value in 100. The seed is fixed above, so the count is the same on each run.
  for (int n = 0; n < 400; ++n) placed += count_code(e.spinner.spin(true), 11);
  EXPECT_LT(placed, 60);  // about 2000 / 100 expected
  EXPECT_GT(placed, 0);
  EXPECT_EQ(e.spinner.specials_posibis.count(11), 1u);
  // Without specials requested nothing is placed and no special is drawn.
  for (int n = 0; n < 50; ++n) EXPECT_EQ(count_code(e.spinner.spin(false), 11), 0);
}

TEST(SpinnerSpecials, RefusedPlacementStillCountsTowardsTheLimit) {
  // Ordinary symbols cover two cells; the one-cell special never fits, yet uses up its limit.
  spinner s;
  // With one copy of 1 and one of 11, each pool has a single entry, and preparing takes no draws.
  // Every pick is known in advance, yet picking still costs a draw.
  spinner::prepare(s, "1,11,12", "1,3,3", "2,1,2", "1,1,0", 4, 5);
  spinner::prepare_specials_limits(s, "11", "2");
  srand48(9);
  const window w = s.spin(true);
  for (const auto& r : w.reels) EXPECT_EQ(slot_test::reel_codes(r), (std::vector<int>{1, 1}));
  // Placement draws: reels 1 and 2 draw a position, the rest stop at the limit.
  Lcg48 ref(9);
  for (int k = 0; k < 5 * 2; ++k) ref.next();  // fill
  for (int reel = 0; reel < 5; ++reel) {
    ref.next();                  // the special
    // The position is drawn before the sizes are compared, so a refused special costs the same
    // draws as a placed one. The spin takes 10 + 5 + 2 = 17 draws in all.
    if (reel < 2) ref.next();    // its position
  }
  EXPECT_EQ(lrand48(), ref.next());
}

TEST(SpinnerSpin2, EmptyForcedListIsAPlainSpin) {
  auto e = slot_test::small_engine("3,3,3,3,3,3,3,3,3,2,2,1", 3);
  spinner::prepare_specials_limits(e.spinner, "11", "5");
  for (bool specials : {false, true}) {
    srand48(11);
    // With specials on, this spin may add a limit of 0 for code 12. That equals having no entry,
    // so the second spin still starts from the same rules.
    const Codes plain = window_codes(e.spinner.spin(specials));
    srand48(11);
    spin_conf conf;
    conf.with_specials = specials;
    EXPECT_EQ(window_codes(e.spinner.spin2(conf)), plain);
  }
}

TEST(SpinnerSpin2, ForcedCodesOverrideDrawnSymbols) {
  auto e = slot_test::small_engine("3,3,3,3,3,3,3,3,3,2,2,1", 3);
  srand48(5);
  const Codes drawn = window_codes(e.spinner.spin(false));
  // The same seed makes spin2 draw the window recorded above, so any difference comes from the
  // forced codes.
  srand48(5);
  spin_conf conf;
  // Entry i belongs to reel i and its codes run from the top. A 0 keeps the drawn symbol, as does
  // an empty entry for the whole reel.
  conf.forced = {"7,0,7", "0,0,0", "99,5", "12,12,12,12,12", ""};
  const window w = e.spinner.spin2(conf);
  const Codes got = window_codes(w);
  EXPECT_EQ(got[0], (std::vector<int>{7, drawn[0][1], 7}));
  EXPECT_EQ(got[1], drawn[1]);
  EXPECT_EQ(got[2], (std::vector<int>{drawn[2][0], 5, drawn[2][2]}));  // unknown code: position kept
  EXPECT_EQ(got[3], (std::vector<int>{12, 12, 12}));                    // extra codes ignored
  EXPECT_EQ(got[4], drawn[4]);
  // The cells must follow the replaced symbols: three cells of type 3 and code 12, not those of
  // the symbols drawn first.
  EXPECT_EQ(w.reels[3].codes, (std::vector<usymbol>(3, {3, 12})));
  // Meeting an unknown code must not create an entry for it, or 99 would count as a known symbol
  // in later spins.
  EXPECT_EQ(e.spinner.by_code.count(99), 0u);
}

TEST(SpinnerSpin2, ForcedListsOfOtherLengths) {
  auto e = slot_test::small_engine("3,3,3,3,3,3,3,3,3,2,2,1", 3);
  srand48(8);
  const Codes drawn = window_codes(e.spinner.spin(false));
  srand48(8);
  spin_conf shorter;
  shorter.forced = {"1,1,1"};
  Codes expected = drawn;
  expected[0] = {1, 1, 1};
  EXPECT_EQ(window_codes(e.spinner.spin2(shorter)), expected);
  srand48(8);
  spin_conf longer;
  // Only five reels exist, so the sixth entry belongs to none and must change nothing.
  longer.forced = {"", "", "", "", "", "2,2,2"};
  EXPECT_EQ(window_codes(e.spinner.spin2(longer)), drawn);
}

TEST(SpinnerSpin2, ForcedSymbolOfOtherSizeRefillsTheReel) {
  spinner s;
  // Codes 2 and 3 have weight 0, so the pool holds nothing but the one-cell 1, and both reels
  // start as four of them. A refill from the pool could never find a two-cell symbol; it has to
  // draw from all symbols, whatever their weight.
  spinner::prepare(s, "1,2,3", "1,1,1", "1,2,2", "1,0,0", 4, 2);
  srand48(21);
  spin_conf conf;
  conf.forced = {"2", "0,3", "0,0"};
  const window w = s.spin2(conf);
  ASSERT_EQ(w.reels.size(), 2u);
  // Reel 0 is cleared and refilled with two-cell symbols drawn from every symbol, then forced.
  ASSERT_EQ(w.reels[0].symbols.size(), 2u);
  EXPECT_EQ(w.reels[0].symbols[0].code, 2);
  EXPECT_EQ(w.reels[0].symbols[1].pc, 2);
  EXPECT_EQ(w.reels[0].codes.size(), 4u);
  // Reel 1: the first positive code (3) sets the size; position 0 keeps its refilled symbol.
  ASSERT_EQ(w.reels[1].symbols.size(), 2u);
  EXPECT_EQ(w.reels[1].symbols[0].pc, 2);
  EXPECT_NE(w.reels[1].symbols[0].code, 1);
  EXPECT_EQ(w.reels[1].symbols[1].code, 3);
  // On four rows the second two-cell symbol covers cells 2 and 3, counted from 0 at the top.
  EXPECT_EQ(w.reels[1].symbols[1].pc_indexs, (std::vector<int>{2, 3}));
}

TEST(SpinnerSpin2, ForcedSymbolCoveringNoCellKeepsTheDrawnReel) {
  spinner s;
  spinner::prepare(s, "1,2,3", "1,1,1", "1,1,0", "2,1,0", 3, 2);
  srand48(14);
  const Codes drawn = window_codes(s.spin(false));
  srand48(14);
  spin_conf conf;
  conf.forced = {"3,2", "0,0,3"};
  const window w = s.spin2(conf);
  // No refill (it could never fill a cell); 3 cannot replace a one-cell symbol, 2 can.
  Codes expected = drawn;
  // A refusal concerns one position only, so the 2 after the refused 3 still lands.
  expected[0][1] = 2;
  EXPECT_EQ(window_codes(w), expected);
  for (const reel& r : w.reels) EXPECT_EQ(r.codes.size(), 3u);
}

TEST(SpinnerSpin2, RefillThatCannotCompleteStops) {
  spinner s;
  spinner::prepare(s, "1,2", "1,1", "1,2", "1,0", 3, 1);
  srand48(2);
  spin_conf conf;
  // Three rows take one two-cell symbol; a second would need four cells. The refill has to notice
  // that and stop instead of drawing on for a symbol of the forced size.
  conf.forced = {"2"};
  const window w = s.spin2(conf);
  EXPECT_EQ(slot_test::reel_codes(w.reels[0]), (std::vector<int>{2}));
  EXPECT_EQ(w.reels[0].codes.size(), 2u);  // one cell left empty, never over-full
}

TEST(SpinnerSpinInc, TopsUpSurvivorsFromTheTop) {
  auto e = slot_test::small_engine("3,3,3,3,3,3,3,3,3,2,2,1", 4);
  std::vector<reel> survivors;
  for (int i = 0; i < 5; ++i) {
    reel r(i, 4);
    // Reel 0 is empty and reel 4 is already full, so the two ends of the range are covered as
    // well.
    for (int k = 0; k < i && k < 4; ++k) r.add(slot_test::sym(1 + k), true);  // reel i keeps i symbols
    survivors.push_back(r);
  }
  srand48(31);
  Lcg48 ref(31);
  const window w = e.spinner.spin_inc(survivors);
  ASSERT_EQ(w.reels.size(), 5u);
  ASSERT_EQ(w.new_reels.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    std::vector<int> fresh;
    // Each new symbol goes on top of the ones before it, so the last draw ends up first. Reel 1
    // draws a, b and c and reads c, b, a, 1. The five reels take 4 + 3 + 2 + 1 + 0 = 10 draws.
    for (int k = i; k < 4; ++k) fresh.insert(fresh.begin(), e.spinner.pool[ref.below(e.spinner.pool.size())].code);
    std::vector<int> expected = fresh;
    for (int k = 0; k < i && k < 4; ++k) expected.push_back(1 + k);
    EXPECT_EQ(slot_test::reel_codes(w.reels[i]), expected) << "reel " << i;
    // The second list holds just the added symbols, in the same order as at the top of the full
    // reel.
    EXPECT_EQ(slot_test::reel_codes(w.new_reels[i]), fresh) << "reel " << i;
    EXPECT_EQ(w.reels[i].index, i);
    EXPECT_EQ(w.new_reels[i].rows, 4);
    for (int code : expected) EXPECT_LE(code, 10);  // no specials in a cascade
  }
  EXPECT_EQ(lrand48(), ref.next());
}

TEST(SpinnerSpinInc, SurvivorListsOfOtherLengths) {
  auto e = slot_test::small_engine("3,3,3,3,3,3,3,3,3,2,2,1", 4);
  srand48(4);
  // The result has one reel per survivor, not the five the engine was prepared with.
  const window two = e.spinner.spin_inc({reel(0, 4), reel(1, 4)});
  ASSERT_EQ(two.reels.size(), 2u);
  for (const auto& r : two.reels) EXPECT_TRUE(r.is_full());
  // Each reel is filled to its own number of rows: these stop at two cells although the engine was
  // prepared with four.
  const window seven = e.spinner.spin_inc(std::vector<reel>(7, reel(3, 2)));
  ASSERT_EQ(seven.reels.size(), 7u);
  for (const auto& r : seven.reels) EXPECT_EQ(r.codes.size(), 2u);
  EXPECT_TRUE(e.spinner.spin_inc({}).reels.empty());
}

TEST(SpinnerSpinDebug, BuildsReelsFromCodesWithoutDrawing) {
  spinner s;
  spinner::prepare(s, "1,2,3", "1,2,1", "1,1,2", "1,1,1", 3, 5);
  srand48(77);
  Lcg48 ref(77);
  // The number of entries sets the number of reels, here four on a machine of five. Code 3 covers
  // two cells, so its second copy would need a fourth cell on three rows and is skipped, as is the
  // fourth 1 in the last entry.
  const window w = s.spin_debug({"1,2,1", "99,3,3", "", "1,1,1,1"});
  EXPECT_EQ(lrand48(), ref.next());
  ASSERT_EQ(w.reels.size(), 4u);
  EXPECT_EQ(slot_test::reel_codes(w.reels[0]), (std::vector<int>{1, 2, 1}));
  EXPECT_EQ(slot_test::reel_codes(w.reels[1]), (std::vector<int>{3}));  // unknown and non-fitting skipped
  EXPECT_TRUE(w.reels[2].symbols.empty());
  EXPECT_EQ(slot_test::reel_codes(w.reels[3]), (std::vector<int>{1, 1, 1}));
  EXPECT_EQ(w.reels[1].index, 1);
  EXPECT_TRUE(w.new_reels.empty());
}

TEST(SpinnerDegenerate, FillsThatCannotCompleteTerminate) {
  // Only specials: the ordinary pool is empty.
  spinner only_specials;
  spinner::prepare(only_specials, "11", "3", "1", "5", 3, 5);
  spinner::prepare_specials_limits(only_specials, "11", "5");
  const window w = only_specials.spin(true);
  ASSERT_EQ(w.reels.size(), 5u);
  for (const auto& r : w.reels) EXPECT_TRUE(r.symbols.empty());
  // Topping up from an empty pool must end as well, and leave the reels as they are.
  EXPECT_TRUE(only_specials.spin_inc(w.reels).reels[0].symbols.empty());

  // Specials on empty reels: one special draw per reel, no position draw.
  srand48(12);
  Lcg48 ref(12);
  only_specials.spin(true);
  // The limit of 5 is never passed, so the missing position draws come from the empty reels alone.
  for (int k = 0; k < 5; ++k) ref.next();
  EXPECT_EQ(lrand48(), ref.next());

  // Only two-cell symbols on three rows: one symbol per reel.
  spinner big;
  spinner::prepare(big, "1,2", "1,1", "2,2", "1,1", 3, 5);
  for (const auto& r : big.spin(false).reels) EXPECT_EQ(r.codes.size(), 2u);
  for (const auto& r : big.spin_inc({reel(0, 3)}).reels) EXPECT_EQ(r.codes.size(), 2u);

  // Mixed sizes still fill completely when a one-cell symbol exists.
  spinner mixed;
  // Five of the six pool entries cover two cells. When one cell is left the fill has to keep
  // drawing past those until the one-cell symbol comes up; stopping at the first misfit would
  // leave reels with two cells.
  spinner::prepare(mixed, "1,2", "1,1", "2,1", "5,1", 3, 5);
  srand48(13);
  for (int n = 0; n < 50; ++n) {
    for (const auto& r : mixed.spin(false).reels) EXPECT_EQ(r.codes.size(), 3u);
  }

  // No special pool, no reels, no rows.
  spinner plain;
  spinner::prepare(plain, "1", "1", "1", "1", 0, 3);
  spinner::prepare_specials_limits(plain, "11", "5");
  for (const auto& r : plain.spin(true).reels) EXPECT_TRUE(r.symbols.empty());
  // A spinner that was never prepared has no reels and must still return from a spin.
  spinner none;
  EXPECT_TRUE(none.spin(true).reels.empty());
}

}  // namespace

namespace {

// Every reel keeps its invariant: cells are the symbols' cells in order, never more than rows.
void expect_sound(const reel& r) {
  // Running offset of the next free cell. A two-cell symbol after a single one-cell symbol must
  // list the cells 1 and 2. A failed ASSERT leaves this function only; the calling test goes on.
  std::size_t cells = 0;
  for (const symbol& s : r.symbols) {
    // A symbol that covers no cell has an empty index list and does not move the offset.
    ASSERT_EQ(s.pc_indexs.size(), static_cast<std::size_t>(std::max(s.pc, 0)));
    for (int k = 0; k < static_cast<int>(s.pc_indexs.size()); ++k) {
      ASSERT_EQ(s.pc_indexs[static_cast<std::size_t>(k)], static_cast<int>(cells) + k);
      ASSERT_EQ(r.codes[cells + static_cast<std::size_t>(k)], (usymbol{s.type, s.code}));
    }
    cells += s.pc_indexs.size();
  }
  ASSERT_EQ(r.codes.size(), cells);
  ASSERT_LE(static_cast<int>(cells), std::max(r.rows, 0));
}

TEST(SpinnerDegenerate, RandomConfigurationsAlwaysEnd) {
  // The configurations come from their own generator, so making them does not disturb the lrand48
  // sequence the spinner uses.
  Lcg48 dice(2024);
  auto roll = [&](int n) { return static_cast<int>(dice.below(static_cast<std::size_t>(n))); };
  for (int trial = 0; trial < 300; ++trial) {
    const int count = 1 + roll(5);
    std::string codes, types, pcs, weights;
    for (int k = 0; k < count; ++k) {
      // Up to five picks from six codes, so repeated codes occur often.
      codes += std::to_string(1 + roll(6)) + ",";
      types += std::to_string(1 + roll(3)) + ",";
      pcs += std::to_string(roll(4)) + ",";  // 0: a symbol covering no cell
      weights += std::to_string(roll(3)) + ",";
    }
    spinner s;
    // Rows and reels run from 0 to 5, so machines without any cell are included.
    spinner::prepare(s, codes, types, pcs, weights, roll(6), roll(6));
    spinner::prepare_specials_limits(s, std::to_string(1 + roll(6)), std::to_string(roll(4)));
    if (roll(2)) spinner::prepare_specials_posibis(s, std::to_string(1 + roll(6)), std::to_string(roll(100)));
    srand48(trial);
    spin_conf conf;
    conf.with_specials = roll(2) != 0;
    for (int r = roll(8); r > 0; --r) {
      std::string entry;
      // Codes from -1 to 6: negative ones, zeros, and codes this machine may not have. Up to seven
      // entries can also outnumber the reels.
      for (int k = roll(6); k > 0; --k) entry += std::to_string(roll(8) - 1) + ",";
      conf.forced.push_back(entry);
    }
    const window w = s.spin2(conf);
    ASSERT_EQ(w.reels.size(), static_cast<std::size_t>(std::max(s.reels, 0))) << "trial " << trial;
    for (const reel& r : w.reels) expect_sound(r);
    std::vector<reel> survivors = w.reels;
    for (reel& r : survivors) {
      if (!r.symbols.empty() && roll(2)) {
        r.symbols.erase(r.symbols.begin());
        // Erasing from symbols directly leaves the cells and cell indexes describing the old reel,
        // so they are rebuilt before the reel is topped up.
        r._update_codes();
      }
    }
    // Cuts the list short or pads it with reels whose index and rows need not match the machine's,
    // from 0 to 6 in all.
    survivors.resize(static_cast<std::size_t>(roll(7)), reel(9, 3));
    const window next = s.spin_inc(survivors);
    ASSERT_EQ(next.reels.size(), survivors.size());
    for (const reel& r : next.reels) expect_sound(r);
    for (const reel& r : next.new_reels) expect_sound(r);
  }
}

}  // namespace

namespace {

// The spinner's rules written out plainly on code lists, with their own generator, for machines
// whose symbols cover one or two cells: windows and the number of draws must agree.
class PlainSpinner {
 public:
  PlainSpinner(const std::vector<int>& codes, const std::vector<int>& types, const std::vector<int>& pcs,
               const std::vector<int>& weights, long seed)
      : rng_(seed) {
    for (std::size_t i = 0; i < codes.size(); ++i) {
      pc_[codes[i]] = pcs[i];
      all_.push_back(codes[i]);
    }
    // Ordinary symbols first, then those of type 3, because both pools draw from one sequence;
    // building them in the other order would shuffle both differently.
    for (int pass = 0; pass < 2; ++pass) {
      auto& pool = pass == 0 ? pool_ : special_pool_;
      for (std::size_t i = 0; i < codes.size(); ++i) {
        if ((types[i] == 3) != (pass == 1)) continue;
        for (int k = 0; k < weights[i]; ++k) {
          if (pool.size() < 2) {
            pool.push_back(codes[i]);
          } else {
            pool.insert(pool.begin() + static_cast<long>(rng_.below(pool.size())), codes[i]);
          }
        }
      }
    }
  }

  // The maps are taken by value because the lookups with [] below add missing codes as 0. The
  // caller's maps stay the same for the next spin.
  Codes spin(int reels, int rows, bool with_specials, std::map<int, int> limits, std::map<int, int> chances,
             const std::vector<std::string>& forced) {
    Codes w(static_cast<std::size_t>(reels));
    for (auto& column : w) {
      int cells = 0;
      while (cells < rows) {
        const int code = pool_[rng_.below(pool_.size())];
        // A symbol that does not fit is dropped, but its draw is spent. The loop has no other way
        // out, so the pool must contain a one-cell symbol.
        if (cells + pc_[code] > rows) continue;
        column.push_back(code);
        cells += pc_[code];
      }
    }
    if (with_specials) {
      std::map<int, int> seen;
      for (auto& column : w) {
        if (special_pool_.empty()) break;
        const int code = special_pool_[rng_.below(special_pool_.size())];
        // Counted before any refusal, so a special stopped by its chance or its size still uses up
        // the limit. A code over the limit makes no percent draw and no position draw.
        if (++seen[code] > limits[code]) continue;
        if (!chances.empty() && static_cast<int>(rng_.next() % 100) > chances[code]) continue;
        const std::size_t at = rng_.below(column.size());
        // Only a symbol of the same size is replaced, so the column keeps its number of cells.
        if (pc_[column[at]] == pc_[code]) column[at] = code;
      }
    }
    for (std::size_t i = 0; i < forced.size() && i < w.size(); ++i) {
      auto& column = w[i];
      const auto list = utils2::str_2_vint(forced[i], ",");
      // The first positive code alone sets the size for the reel; an entry of zeros leaves it
      // untouched.
      const auto first = std::find_if(list.begin(), list.end(), [](int v) { return v > 0; });
      if (first == list.end()) continue;
      const int size = pc_[*first];
      // One symbol of another size is enough to clear the whole reel. Specials are placed before
      // this step, so one already on the reel is lost with the rest.
      if (std::any_of(column.begin(), column.end(), [&](int c) { return pc_[c] != size; })) {
        column.clear();
        for (int cells = 0; cells + size <= rows;) {
          // Drawn from all symbols with equal chance, weights ignored, so specials and codes of
          // weight 0 can appear. Those of another size are thrown away but still cost a draw.
          const int code = all_[rng_.below(all_.size())];
          if (pc_[code] != size) continue;
          column.push_back(code);
          cells += size;
        }
      }
      for (std::size_t k = 0; k < list.size() && k < column.size(); ++k) {
        // The count check comes first so that 0 is passed over and no lookup adds it to the map.
        // After a refill, a forced code of another size than the first one is refused here.
        if (pc_.count(list[k]) && pc_[list[k]] == pc_[column[k]]) column[k] = list[k];
      }
    }
    return w;
  }

  long next() { return rng_.next(); }

 private:
  // One sequence runs through the constructor and all spins, as lrand48 does for the spinner, so
  // an early slip shows up in everything after it.
  Lcg48 rng_;
  std::map<int, int> pc_;
  std::vector<int> all_, pool_, special_pool_;
};

TEST(SpinnerSpin2, TwoCellMachinesDrawAsThePlainRulesSay) {
  Lcg48 dice(77);
  auto roll = [&](int n) { return static_cast<int>(dice.below(static_cast<std::size_t>(n))); };
  for (int trial = 0; trial < 200; ++trial) {
    // Code 1 covers one cell and is always drawable, so every fill completes.
    const std::vector<int> codes{1, 2, 3, 4, 10, 11, 12};
    const std::vector<int> types{1, 1, 1, 1, 2, 3, 3};
    // Code 1 has a weight of 1 to 3 and never 0; PlainSpinner's fill would not end without it. The
    // other codes may have weight 0, which can leave the special pool empty.
    std::vector<int> pcs{1}, weights{1 + roll(3)};
    for (std::size_t i = 1; i < codes.size(); ++i) {
      pcs.push_back(1 + roll(2));
      weights.push_back(roll(4));
    }
    const int rows = 2 + 2 * roll(2);  // even, so a two-cell forced refill completes too
    const int reels = 1 + roll(5);
    const long seed = 1000 + trial;
    srand48(seed);
    spinner s;
    spinner::prepare(s, utils2::vint_2_str(codes), utils2::vint_2_str(types), utils2::vint_2_str(pcs),
                     utils2::vint_2_str(weights), rows, reels);
    std::map<int, int> limits, chances;
    for (int code : {11, 12}) {
      // About a quarter of the codes get no limit at all, and the rest get 0 to 3, so missing
      // entries and explicit zeros are both tried.
      if (roll(4)) limits[code] = roll(4);
      if (roll(2)) chances[code] = roll(100);
    }
    for (const auto& [code, limit] : limits) spinner::prepare_specials_limits(s, std::to_string(code), std::to_string(limit));
    for (const auto& [code, chance] : chances) spinner::prepare_specials_posibis(s, std::to_string(code), std::to_string(chance));
    spin_conf conf;
    conf.with_specials = roll(3) != 0;
    for (int i = roll(reels + 1); i > 0; --i) {
      std::string entry;
      // Half of the positions are 0 and keep their symbol; the others name codes the machine has,
      // since unknown ones are tested elsewhere.
      for (int k = roll(4); k > 0; --k) entry += std::to_string(roll(2) ? 0 : codes[static_cast<std::size_t>(roll(7))]) + ",";
      conf.forced.push_back(entry);
    }
    // Starts from the same seed that was given to srand48 before prepare, so the shuffles must
    // agree before any window can.
    PlainSpinner plain(codes, types, pcs, weights, seed);
    // Several spins in a row show that nothing but the generator's state carries over from one to
    // the next.
    for (int n = 0; n < 5; ++n) {
      const window w = s.spin2(conf);
      ASSERT_EQ(window_codes(w), plain.spin(reels, rows, conf.with_specials, limits, chances, conf.forced))
          << "trial " << trial << " spin " << n;
    }
    ASSERT_EQ(lrand48(), plain.next()) << "trial " << trial;
  }
}

}  // namespace
