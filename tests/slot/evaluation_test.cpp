/*
 * Feeds known and seeded random windows to slot machines and checks what they pay. Expected values
 * are either worked out by hand or computed by plain loops that restate the rules. The cascade
 * tests follow a result further: _get_clipping_indexs marks the winning cells of a spin_debug
 * result, _get_clipped_reels then returns what is left, and a refill drops new symbols on top. The
 * engine draws from the global drand48 sequence, so random tests call srand48 first, and the last
 * tests replay one sequence to compare reused results with fresh ones.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <tuple>

#include "slot/evaluation.h"
#include "slot/machines.h"
#include "slot_fixtures.h"

using namespace zanvik;

namespace {

// Codes 1..9 ordinary, 10 wild, 11/12 special; the line combinations of a drop-down machine.
engine pay_engine(int rows, std::initializer_list<const char*> lines) {
  engine e = slot_test::small_engine("3,3,3,3,3,3,3,3,3,2,2,1", rows);
  // The two lists pair up by position: three of a code pay 5 times the bet, four pay 25 and five
  // pay 100.
  for (int code = 1; code <= 9; ++code) parser::prepare_combs(e.parser, code, 1, "3,4,5", "05,25,100");
  // Wilds have a combination of their own for a full line only, so fewer than five never pay as
  // wilds.
  parser::prepare_combs(e.parser, 10, 2, "5", "150");
  parser::prepare_wicombs(e.parser, 11, 3, "3,4,5", "3,4,5");
  parser::prepare_wicombs(e.parser, 12, 3, "3,4,5", "3,4,5");
  for (const char* line : lines) parser::prepare_paylines(e.parser, line);
  return e;
}

// One reel per string of codes, top to bottom.
result eval(engine& e, std::vector<std::string> reels, int64_t bet = 1) { return e.spin_debug(reels, bet); }

TEST(LineEvaluation, WildsStandInButDoNotPayAlone) {
  engine e = pay_engine(1, {"0,0,0,0,0"});
  // The run of wilds goes on into the 1, so the four-of-1 combination matches. The three-of-1
  // combination does not: its first three cells are all wild, and at least one real symbol is
  // needed.
  const result r = eval(e, {"10", "10", "10", "1", "2"});
  ASSERT_EQ(r.outcomes.size(), 1u);
  const outcome& o = r.outcomes[0];
  EXPECT_TRUE(o.is_win);
  EXPECT_EQ(o.payout, 25);  // four of 1, not three of anything
  EXPECT_EQ(o.lookline, (std::vector<int>{1, 1, 1, 1, 0}));
  // Cells are written as type, then code. The wilds keep their own type and code here; the line
  // does not show the symbol they stood in for.
  EXPECT_EQ(o.codeline, (std::vector<usymbol>{{2, 10}, {2, 10}, {2, 10}, {1, 1}, {1, 2}}));
  EXPECT_EQ(o.payline, (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_FALSE(r.five_of_kind);
}

TEST(LineEvaluation, FiveWildsPayTheWildCombination) {
  engine e = pay_engine(1, {"0,0,0,0,0"});
  const result r = eval(e, {"10", "10", "10", "10", "10"}, 2);
  // The wild combination's 150 times the bet of 2.
  EXPECT_EQ(r.payout, 300);
  EXPECT_TRUE(r.five_of_kind);
  EXPECT_TRUE(r.outcomes[0].is_five_of_kind());
}

// One row of the line table: a code for each reel, with an empty string for a reel without
// symbols, then the payout at the bet LinePays uses and the cells that should be marked as
// counted.
struct LineCase {
  const char* name;
  std::vector<std::string> reels;
  int64_t payout;
  std::vector<int> lookline;
};

// Shown by --gtest_list_tests instead of the raw bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class LinePays : public ::testing::TestWithParam<LineCase> {};

TEST_P(LinePays, BestCombinationOfTheLine) {
  engine e = pay_engine(1, {"0,0,0,0,0"});
  // With a bet of 10 the multiples 5, 25 and 100 show up as payouts of 50, 250 and 1000.
  const result r = eval(e, GetParam().reels, 10);
  ASSERT_EQ(r.outcomes.size(), 1u);
  EXPECT_EQ(r.outcomes[0].payout, GetParam().payout);
  EXPECT_EQ(r.outcomes[0].is_win, GetParam().payout != 0);
  EXPECT_EQ(r.outcomes[0].lookline, GetParam().lookline);
  EXPECT_EQ(r.payout, GetParam().payout);
}

// Each case isolates one rule. A run must start on the first reel, so four 1s after a 4 pay
// nothing. Four wilds and a 5 count as five 5s. Code 11 has no line combination in this machine,
// so a wild between two of them changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Lines, LinePays,
    ::testing::Values(LineCase{"three", {"1", "1", "1", "2", "1"}, 50, {1, 1, 1, 0, 0}},
                      LineCase{"four", {"2", "2", "10", "2", "3"}, 250, {1, 1, 1, 1, 0}},
                      LineCase{"five_with_wild", {"10", "3", "3", "10", "3"}, 1000, {1, 1, 1, 1, 1}},
                      LineCase{"not_from_the_left", {"4", "1", "1", "1", "1"}, 0, {0, 0, 0, 0, 0}},
                      LineCase{"two", {"1", "1", "2", "2", "2"}, 0, {0, 0, 0, 0, 0}},
                      LineCase{"four_wilds_then_one", {"10", "10", "10", "10", "5"}, 1000, {1, 1, 1, 1, 1}},
                      LineCase{"special_with_wild", {"11", "10", "11", "1", "1"}, 0, {0, 0, 0, 0, 0}},
                      LineCase{"empty_reel_breaks", {"1", "1", "", "1", "1"}, 0, {0, 0, 0, 0, 0}}),
    [](const auto& tc) { return std::string(tc.param.name); });

// Five 1s match both the four and the three combination, and both pay 20. The one added last wins,
// which the marks reveal: three cells, not four. Adding a five combination at the same price moves
// the win to it, and only then are all five cells marked and five_of_kind set.
TEST(LineEvaluation, TieGoesToTheLaterCombination) {
  engine e = pay_engine(1, {"0,0,0,0,0"});
  e.parser.combs.clear();
  parser::prepare_combs(e.parser, 1, 1, "4", "20");
  parser::prepare_combs(e.parser, 1, 1, "3", "20");
  const result r = eval(e, {"1", "1", "1", "1", "1"});
  EXPECT_EQ(r.outcomes[0].payout, 20);
  EXPECT_EQ(r.outcomes[0].lookline, (std::vector<int>{1, 1, 1, 0, 0}));
  parser::prepare_combs(e.parser, 1, 1, "5", "20");
  EXPECT_TRUE(eval(e, {"1", "1", "1", "1", "1"}).five_of_kind);
  // A special combination can be a line combination too; wilds stand in for it.
  parser::prepare_combs(e.parser, 11, 3, "3", "7");
  // Three cells of 11, wild, 11 pay the new combination's 7 at the default bet of 1.
  EXPECT_EQ(eval(e, {"11", "10", "11", "1", "1"}).payout, 7);
}

TEST(LineEvaluation, RowsOutsideAReelNeverMatch) {
  // Three ways to miss the window: row 3 of a window with rows 0 to 2, a line with only four
  // entries, and row -1. Each missing cell becomes {-1, -1}, a value no combination asks for, and
  // the code line still has one cell per reel.
  engine e = pay_engine(3, {"0,1,3,1,0", "0,0,0,0", "-1,0,0,0,0"});
  const result r = eval(e, {"1,2,3", "4,5,6", "1,2,3", "4,5,6", "1,2,3"});
  ASSERT_EQ(r.outcomes.size(), 3u);
  for (const outcome& o : r.outcomes) {
    EXPECT_EQ(o.payout, 0);
    ASSERT_EQ(o.codeline.size(), 5u);
  }
  // Order of equal payouts is the configuration order.
  EXPECT_EQ(r.outcomes[0].codeline[2], (usymbol{-1, -1}));
  EXPECT_EQ(r.outcomes[1].codeline[4], (usymbol{-1, -1}));  // a payline shorter than the window
  EXPECT_EQ(r.outcomes[2].codeline[0], (usymbol{-1, -1}));
  // The cells after the missing one are still read: row 0 of the second reel is an ordinary 4.
  EXPECT_EQ(r.outcomes[2].codeline[1], (usymbol{1, 4}));
}

TEST(LineEvaluation, EveryPaylineYieldsAnOutcomeSortedByPayout) {
  engine e;
  ASSERT_TRUE(prepare_machine(e, 2));
  const result lose = eval(e, {"1,2,3", "4,5,6", "7,8,9", "1,2,3", "4,5,6"});
  // Losing lines are reported too, one outcome for each of the machine's 20 paylines.
  EXPECT_EQ(lose.outcomes.size(), 20u);
  EXPECT_EQ(lose.payout, 0);
  for (const outcome& o : lose.outcomes) EXPECT_FALSE(o.is_win);

  // Middle row five 9s (250), top row three 1s (5), bottom row four 7s (60); bet 3.
  const result win = eval(e, {"1,9,7", "1,9,7", "1,9,7", "2,9,7", "3,9,4"}, 3);
  ASSERT_EQ(win.outcomes.size(), 20u);
  // The total is compared with the sum over all outcomes, so it holds whatever the mixed-row lines
  // pay. The loop also checks that no payout is larger than the one before it.
  int64_t sum = 0;
  for (std::size_t i = 0; i < win.outcomes.size(); ++i) {
    sum += win.outcomes[i].payout;
    if (i > 0) {
      EXPECT_GE(win.outcomes[i - 1].payout, win.outcomes[i].payout);
    }
  }
  EXPECT_EQ(win.payout, sum);
  // 250 times the bet of 3; the bottom row's 180 below is 60 times 3.
  EXPECT_EQ(win.outcomes[0].payout, 750);
  EXPECT_EQ(win.outcomes[0].payline, (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_TRUE(win.five_of_kind);
  EXPECT_EQ(win.outcomes[1].payout, 180);
  EXPECT_EQ(win.outcomes[1].payline, (std::vector<int>{2, 2, 2, 2, 2}));
}

TEST(LineEvaluation, PaysInSixtyFourBits) {
  engine e = pay_engine(1, {"0,0,0,0,0", "0,0,0,0,0"});
  const result r = eval(e, {"1", "1", "1", "1", "1"}, 3000000000LL);
  // 100 times 3,000,000,000 is far beyond 32 bits, and the second, identical payline doubles it in
  // the total.
  EXPECT_EQ(r.outcomes[0].payout, 300000000000LL);
  EXPECT_EQ(r.payout, 600000000000LL);
  // Beyond the range a payout saturates instead of wrapping.
  const result huge = eval(e, {"1", "1", "1", "1", "1"}, INT64_MAX / 50);
  EXPECT_EQ(huge.outcomes[0].payout, INT64_MAX);
  EXPECT_EQ(huge.payout, INT64_MAX);
}

TEST(LineEvaluation, PublicCalcOutcomesMatchesTheLiteralRule) {
  // Random windows of every catalogue machine, plus a machine with extra wild and special lines.
  srand48(99);
  for (int id = 1; id <= kMachineCount; ++id) {
    engine e;
    ASSERT_TRUE(prepare_machine(e, id));
    // The extra entries give this machine paying runs of wilds and of code 11, and a further
    // combination for code 1, so more combinations compete for one line.
    if (id == 3) {
      parser::prepare_combs(e.parser, 10, 2, "3,4", "40,90");
      parser::prepare_combs(e.parser, 11, 3, "2,3", "1,2");
      parser::prepare_combs(e.parser, 1, 1, "4", "25");
    }
    for (int n = 0; n < 150; ++n) {
      const result r = e.spin(1, 1);
      result again;
      // calc_outcomes is run again on the finished window and has to reach the same total as the
      // spin that produced it.
      e.parser.calc_outcomes(again, r.window.get_window_usymobls(), 1);
      ASSERT_EQ(again.payout, r.payout);
      std::vector<int64_t> by_line;
      for (const auto& line : e.parser.paylines) {
        std::vector<usymbol> codeline;
        for (std::size_t p = 0; p < r.window.reels.size(); ++p) {
          const auto& cells = r.window.reels[p].codes;
          const int row = line[p];
          // A row outside the reel gives the same {-1, -1} cell the engine uses.
          codeline.push_back(row >= 0 && row < static_cast<int>(cells.size()) ? cells[row] : usymbol{-1, -1});
        }
        const combination* best = nullptr;
        for (const auto& c : e.parser.combs) {
          // The >= lets a later combination replace an equal one, the tie rule the engine follows.
          if (c.match(codeline) && (best == nullptr || c.multiple >= best->multiple)) best = &c;
        }
        by_line.push_back(best ? best->multiple : 0);
        // Outcomes are sorted by payout, not by payline, so the matching one has to be searched
        // for.
        bool found = false;
        for (const auto& o : again.outcomes) {
          if (o.payline == line && o.codeline == codeline && o.payout == (best ? best->multiple : 0)) {
            std::vector<int> looks(r.window.reels.size(), 0);
            // The first numb cells are marked; with no match, best is null and the marks stay 0.
            for (int p = 0; best && p < best->numb && p < static_cast<int>(looks.size()); ++p) looks[p] = 1;
            found = found || o.lookline == looks;
          }
        }
        ASSERT_TRUE(found) << "machine " << id << " spin " << n;
      }
      // Adding up the separately found payouts catches an outcome that is right for its line but
      // counted twice or left out of the total.
      int64_t total = 0;
      for (int64_t v : by_line) total += v;
      ASSERT_EQ(total, r.payout);
    }
  }
}

TEST(WindowEvaluation, ScattersBonusesAndCollections) {
  engine e = pay_engine(3, {"1,1,1,1,1"});
  // Code 7 is ordinary, yet it can be counted across the window too. It has a combination for
  // every count from 1 to 10, and only the exact count may match.
  parser::prepare_wicombs(e.parser, 7, 1, "1,2,3,4,5,6,7,8,9,10", "1,2,3,4,5,6,7,8,9,10");
  const result r = eval(e, {"11,1,2", "3,4,5", "1,11,2", "3,12,7", "11,12,7"});
  // Three scatters, two bonuses (no match), two 7s for the collection.
  ASSERT_EQ(r.wincombs.size(), 2u);
  EXPECT_EQ(r.wincombs[0].code, 11);
  EXPECT_EQ(r.wincombs[0].numb, 3);
  // A cell is row first, then reel: {1, 2} is the middle row of the third reel. Cells are listed
  // reel by reel, whatever payline they lie on.
  EXPECT_EQ(r.wincombs[0].cells, (std::vector<wicombcell>{{0, 0}, {1, 2}, {0, 4}}));
  EXPECT_EQ(r.wincombs[1].code, 7);
  EXPECT_EQ(r.wincombs[1].numb, 2);
  EXPECT_EQ(r.wincombs[1].cells, (std::vector<wicombcell>{{2, 3}, {2, 4}}));
  EXPECT_EQ(r.payout, 0);  // window combinations pay nothing themselves
  // The configured combinations must stay without cells; the ones found belong to the copies in
  // the result. Anything left here would leak into the next spin.
  for (const auto& w : e.parser.wicombs) EXPECT_TRUE(w.cells.empty());

  // Two bonuses: none of 3, 4, 5 matches.
  const result two = eval(e, {"12,1,2", "3,4,5", "1,5,2", "3,12,6", "1,2,3"});
  EXPECT_TRUE(two.wincombs.empty());
}

// A matcher replaces the built-in count. It gets the symbols as one list per reel and the
// combination itself as a void pointer, and the cells it writes there are the ones the result
// shows.
TEST(WindowEvaluation, MatcherSeesTheWindowSymbols) {
  engine e = pay_engine(3, {"1,1,1,1,1"});
  std::size_t calls = 0;
  for (auto& w : e.parser.wicombs) {
    w.matcher = [&calls](const std::vector<std::vector<symbol>>& symbols, void* self) {
      ++calls;
      auto* comb = static_cast<wicombination*>(self);
      comb->cells = {{0, 0}};
      return symbols.size() == 5 && comb->code == 12;
    };
  }
  const result r = eval(e, {"1,2,3", "1,2,3", "1,2,3", "1,2,3", "1,2,3"});
  // Three counts for code 11 and three for code 12, each asked once. Only the three for 12 accept,
  // so cells written by a refusing matcher do not reach the result.
  EXPECT_EQ(calls, 6u);
  ASSERT_EQ(r.wincombs.size(), 3u);
  for (const auto& w : r.wincombs) {
    EXPECT_EQ(w.code, 12);
    EXPECT_EQ(w.cells, (std::vector<wicombcell>{{0, 0}}));
  }
}

TEST(Clipping, CollectsTheCountedRowsOfWinningLines) {
  engine e = pay_engine(3, {"0,0,0,0,0", "1,1,1,1,1", "2,1,0,1,2", "2,2,2,2,2"});
  // Top row four 1s; middle row three 2s; the V line 3,... does not pay.
  result r = eval(e, {"1,2,3", "1,2,4", "1,2,5", "1,6,7", "8,9,4"});
  // Four 1s pay 25 and three 2s pay 5 at a bet of 1.
  EXPECT_EQ(r.payout, 25 + 5);
  e._get_clipping_indexs(r);
  // Maps a reel to its winning rows. The fourth reel has only row 0, because the run of 2s ended
  // one reel earlier, and the last reel has no entry since neither run reached it.
  EXPECT_EQ(r.window.clipping,
            (std::map<int, std::set<int>>{{0, {0, 1}}, {1, {0, 1}}, {2, {0, 1}}, {3, {0}}}));
  const std::vector<reel> kept = e._get_clipped_reels(r);
  ASSERT_EQ(kept.size(), 5u);
  EXPECT_EQ(slot_test::reel_codes(kept[0]), (std::vector<int>{3}));
  EXPECT_EQ(slot_test::reel_codes(kept[3]), (std::vector<int>{6, 7}));
  // A reel without an entry keeps all its symbols.
  EXPECT_EQ(slot_test::reel_codes(kept[4]), (std::vector<int>{8, 9, 4}));
  // The survivor keeps its place and the full height of 3 though it holds two symbols; the
  // difference is what a refill has to supply.
  EXPECT_EQ(kept[3].index, 3);
  EXPECT_EQ(kept[3].rows, 3);
  // The 7 stood on row 2 and is now the second of two symbols, so its cell is numbered again as 1.
  EXPECT_EQ(kept[3].symbols[1].pc_indexs, (std::vector<int>{1}));

  result lose = eval(e, {"1,2,3", "4,5,6", "7,8,9", "1,2,3", "4,5,6"});
  e._get_clipping_indexs(lose);
  EXPECT_TRUE(lose.window.clipping.empty());
}

TEST(EngineSpin, PlainSpinsFillNewReelsAndHonourTheType) {
  engine e;
  ASSERT_TRUE(prepare_machine(e, 4));
  srand48(17);
  bool saw_special = false;
  for (int n = 0; n < 300; ++n) {
    const result r = e.spin(5, 1);
    // Nothing survives from an earlier step in a plain spin, so the window must equal its new
    // reels exactly.
    ASSERT_EQ(slot_test::window_codes(r.window), [&] {
      std::vector<std::vector<int>> v;
      for (const auto& x : r.window.new_reels) v.push_back(slot_test::reel_codes(x));
      return v;
    }());
    for (const auto& column : slot_test::window_codes(r.window)) {
      for (int code : column) saw_special = saw_special || code >= 11;
    }
    // Spin type 3 must never show a code of 11 or above, while type 1 has to show one at least
    // once in the 300 spins.
    const result free = e.spin(5, 3);
    for (const auto& column : slot_test::window_codes(free.window)) {
      for (int code : column) ASSERT_LT(code, 11);
    }
  }
  EXPECT_TRUE(saw_special);
  spin_conf conf;
  conf.bet = 7;
  conf.forced = {"1", "1", "1", "1", "1"};
  const result forced = e.spin2(conf);
  // Only the symbols named in forced are certain, so the test checks that the payout is a multiple
  // of the bet and sets a lower bound instead of naming an exact sum.
  EXPECT_EQ(forced.payout % 7, 0);
  EXPECT_GE(forced.payout, 7 * 100);  // the top row pays five 1s at least
}

TEST(EngineCascade, StepsRefillUntilNothingPays) {
  engine e;
  ASSERT_TRUE(prepare_machine(e, 1));
  srand48(23);
  int longest = 0;
  for (int n = 0; n < 300; ++n) {
    // Alternates between spin types 3 and 1 with a bet of 2.
    const std::vector<result> steps = e.spin_inc(2, n % 2 ? 1 : 3);
    ASSERT_FALSE(steps.empty());
    longest = std::max(longest, static_cast<int>(steps.size()));
    for (std::size_t k = 0; k < steps.size(); ++k) {
      const result& r = steps[k];
      // A step pays exactly when another one follows, so the last step is the only one with a
      // payout of 0.
      ASSERT_EQ(r.payout == 0, k + 1 == steps.size());
      if (r.payout == 0) {
        EXPECT_TRUE(r.window.clipping.empty());
      }
      if (k == 0) continue;
      // Each step is the survivors of the one before with new symbols dropped in on top.
      const std::vector<reel> survivors = e._get_clipped_reels(steps[k - 1]);
      for (std::size_t i = 0; i < 5; ++i) {
        std::vector<int> expected = slot_test::reel_codes(r.window.new_reels[i]);
        const std::vector<int> kept = slot_test::reel_codes(survivors[i]);
        // New symbols go above the kept ones, so they come first in the top-to-bottom list.
        expected.insert(expected.end(), kept.begin(), kept.end());
        ASSERT_EQ(slot_test::reel_codes(r.window.reels[i]), expected);
        ASSERT_EQ(r.window.reels[i].codes.size(), 4u);
        // From the second step on, new symbols stay below code 11 in both spin types.
        for (int code : slot_test::reel_codes(r.window.new_reels[i])) ASSERT_LT(code, 11);
      }
    }
  }
  // Guards the test itself: unless some cascade reaches three steps, the refill checks above have
  // hardly run.
  EXPECT_GE(longest, 3);
}

TEST(EngineCascade, LosingFirstSpinIsOneStep) {
  engine e = pay_engine(4, {"0,0,0,0,0"});
  // The only symbol in the pool has no line combination: nothing can pay.
  e.spinner.pool.clear();
  e.spinner.pool.push_back(symbol(1, 1, 1));
  e.parser.paylines = {{0, 0, 0, 0, 0}};
  e.parser.combs.clear();
  // The single combination asks for code 2 while the pool holds only code 1, so the first window
  // loses for certain and the cascade ends there.
  parser::prepare_combs(e.parser, 2, 1, "3", "5");
  const std::vector<result> steps = e.spin_inc(1, 3);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_TRUE(steps[0].window.clipping.empty());
}

TEST(EngineCascade, EndlessWinsStopAtTheStepLimit) {
  engine e = pay_engine(4, {"0,0,0,0,0", "3,3,3,3,3"});
  // With nothing but 1s to draw, every refill restores the same winning window, and only the step
  // limit ends the cascade.
  e.spinner.pool.assign(1, symbol(1, 1, 1));
  const std::vector<result> steps = e.spin_inc(1, 3);
  ASSERT_EQ(static_cast<int>(steps.size()), kMaxCascadeSteps);
  // Rows 0 and 3 each pay 100 at a bet of 1.
  EXPECT_EQ(steps.back().payout, 200);
  EXPECT_EQ(steps[1].window.new_reels[0].symbols.size(), 2u);  // rows 0 and 3 burst
}

TEST(Records, ResetEmptiesEverything) {
  engine e = pay_engine(1, {"0,0,0,0,0"});
  parser::prepare_combs(e.parser, 11, 3, "5", "9");
  result r = eval(e, {"11", "11", "11", "10", "10"}, 4);
  // Three 11s and two wilds make the five-cell combination: 9 times the bet of 4. The same three
  // 11s also match across the window, which fills wincombs.
  EXPECT_EQ(r.payout, 36);
  // Fills the clipping as well, so reset has something to empty in every part checked below.
  e._get_clipping_indexs(r);
  ASSERT_GT(r.payout, 0);
  ASSERT_FALSE(r.wincombs.empty());
  EXPECT_EQ(r.window.get_window_usymobls()[3], (std::vector<usymbol>{{2, 10}}));
  EXPECT_EQ(r.window.get_window_symbols()[0][0].code, 11);
  r.reset();
  EXPECT_EQ(r.payout, 0);
  EXPECT_FALSE(r.five_of_kind);
  EXPECT_TRUE(r.outcomes.empty());
  EXPECT_TRUE(r.wincombs.empty());
  EXPECT_TRUE(r.window.reels.empty());
  EXPECT_TRUE(r.window.new_reels.empty());
  EXPECT_TRUE(r.window.clipping.empty());
}

TEST(Records, ResultConfCarriesTheRequestFirst) {
  wwResultConf conf;
  conf.request.bet = 9;
  conf.engine_conf.family = 2;
  conf.steps.push_back(result{});
  // A result record can be used wherever the spin record is expected, and what was set through it
  // is read back through that reference.
  const wwSpinConf& asked = conf;
  EXPECT_EQ(asked.request.bet, 9);
  EXPECT_EQ(asked.engine_conf.family, 2);
  EXPECT_EQ(conf.engine_conf.spin_type, 1);
  EXPECT_FALSE(conf.engine_conf.with_specials);
  wwMachineConf machine;
  EXPECT_FLOAT_EQ(machine.start_delay, 0.3f);
  EXPECT_FLOAT_EQ(machine.spin_time, 3.0f);
  EXPECT_EQ(machine.wild_code, 10);
  EXPECT_EQ(machine.buster.pieceCount, 0);
}

}  // namespace

namespace {

// The evaluation rules written out plainly, for comparison with the engine on odd machines.
struct LiteralOutcome {
  int64_t payout;
  bool is_win;
  std::vector<int> payline;
  std::vector<usymbol> codeline;
  std::vector<int> lookline;
  // Sorts by payout, payline and marks only. Two entries with the same payline were read from the
  // same window, so their code lines agree and need no part in the order.
  bool operator<(const LiteralOutcome& o) const {
    return std::tie(payout, payline, lookline) < std::tie(o.payout, o.payline, o.lookline);
  }
};

// Checks the first numb cells. A wild is skipped unless the combination itself is of wilds, and
// then its code must fit: a 13 does not stand in for a 10. At least one cell must really match, so
// 10, 10, 1 is three of 1, but 10, 10, 10 is not.
bool literal_match(const combination& c, const std::vector<usymbol>& line) {
  // A combination longer than the line can never be complete; the test creates some with six cells
  // for a line of five.
  if (c.numb <= 0 || c.numb > static_cast<int>(line.size())) return false;
  bool real = false;
  for (int p = 0; p < c.numb; ++p) {
    const usymbol& cell = line[static_cast<std::size_t>(p)];
    if (cell.type == 2 && c.type != 2) continue;
    if (cell.code != c.code || cell.type != c.type) return false;
    real = true;
  }
  return real;
}

TEST(LineEvaluation, OddMachinesFollowTheLiteralRules) {
  // This generator has a constant seed of its own, so the machines built do not depend on how many
  // numbers the engine draws.
  slot_test::Lcg48 dice(4242);
  auto roll = [&](int n) { return static_cast<int>(dice.below(static_cast<std::size_t>(n))); };
  const int odd_codes[] = {1, 2, 3, 4, 70, 11};
  const int window_codes[] = {1, 2, 3, 4, 70, 10, 13, 11};
  for (int trial = 0; trial < 250; ++trial) {
    const int rows = 2 + roll(3);
    engine e;
    // Codes 1-4 ordinary (3 and 70 sometimes two cells), 10 and 13 wild, 11 special.
    const std::string pc3 = roll(2) ? "2" : "1";
    spinner::prepare(e.spinner, "1,2,3,4,70,10,13,11", "1,1,1,1,1,2,2,3", "1,1," + pc3 + ",1,2,1,1,1",
                     "1,1,1,1,1,1,1,1", rows, 5);
    // Between none and 13 combinations, leaning towards wilds and code 1, which also fill most of
    // the window below.
    for (int k = roll(14); k > 0; --k) {
      const int kind = roll(4);
      const int code = kind == 0 ? (roll(4) ? 10 : 13) : kind == 1 ? 1 : odd_codes[roll(6)];
      const int type = kind == 0 ? 2 : code == 11 ? 3 : 1;
      // Counts run from 1 to 6, and the multiple is 0, 5 or 10. So few values make ties common,
      // and a multiple of 0 gives lines that match but pay nothing.
      parser::prepare_combs(e.parser, code, type, std::to_string(1 + roll(6)), std::to_string(roll(3) * 5));
    }
    for (int k = 1 + roll(6); k > 0; --k) {
      std::string line;
      // The bound is rolled again on each pass, so a line gets four to six entries. Rows go from
      // -1 to rows, one step outside the window at either end.
      for (int p = 0; p < 4 + roll(3); ++p) line += std::to_string(roll(rows + 2) - 1) + ",";
      parser::prepare_paylines(e.parser, line);
    }
    parser::prepare_wicombs(e.parser, 11, 3, "1,2,3,4,5,6", "1,2,3,4,5,6");
    parser::prepare_wicombs(e.parser, 70, 1, "2,7", "1,1");
    std::vector<std::string> reels;
    for (int i = 0; i < 5; ++i) {
      std::string column;
      // Mostly 1s and wilds, so lines run long and several combinations match at once.
      for (int k = 0; k < rows; ++k) {
        const int pick = roll(16);
        // Of 16 rolls, seven give a 1, three give a wild 10 and the other six pick from the whole
        // list.
        column += std::to_string(pick < 7 ? 1 : pick < 10 ? 10 : window_codes[roll(8)]) + ",";
      }
      reels.push_back(column);
    }
    const int64_t bet = 1 + roll(9);
    const result r = e.spin_debug(reels, bet);

    std::vector<LiteralOutcome> expected;
    int64_t total = 0;
    bool five = false;
    for (const auto& payline : e.parser.paylines) {
      LiteralOutcome o{0, false, payline, {}, std::vector<int>(5, 0)};
      for (std::size_t p = 0; p < 5; ++p) {
        const auto& cells = r.window.reels[p].codes;
        // A payline that is too short has no row for the last reel, and entries beyond the fifth
        // are never read.
        const int row = p < payline.size() ? payline[p] : -1;
        o.codeline.push_back(row >= 0 && row < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(row)]
                                                                              : usymbol{-1, -1});
      }
      const combination* best = nullptr;
      for (const auto& c : e.parser.combs) {
        if (literal_match(c, o.codeline) && (best == nullptr || c.multiple >= best->multiple)) best = &c;
      }
      if (best != nullptr) {
        o.payout = bet * best->multiple;
        // Set by the match, not by the amount: a combination with multiple 0 still wins, and still
        // marks its cells.
        o.is_win = true;
        for (int p = 0; p < 5; ++p) o.lookline[static_cast<std::size_t>(p)] = p < best->numb ? 1 : 0;
        total += o.payout;
      }
      // A line counts as five of a kind when no mark is 0, even if its payout is 0.
      five = five || std::find(o.lookline.begin(), o.lookline.end(), 0) == o.lookline.end();
      expected.push_back(o);
    }
    ASSERT_EQ(r.payout, total) << "trial " << trial;
    ASSERT_EQ(r.five_of_kind, five) << "trial " << trial;
    std::vector<LiteralOutcome> got;
    for (std::size_t k = 0; k < r.outcomes.size(); ++k) {
      const outcome& o = r.outcomes[k];
      // The engine's own order is checked here, before the sort below discards it.
      if (k > 0) {
        ASSERT_GE(r.outcomes[k - 1].payout, o.payout) << "trial " << trial;
      }
      got.push_back({o.payout, o.is_win, o.payline, o.codeline, o.lookline});
    }
    // Both lists get the same order, because the expected one follows the paylines and the
    // engine's follows the payouts.
    std::sort(expected.begin(), expected.end());
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
      ASSERT_EQ(got[k].payout, expected[k].payout) << "trial " << trial;
      ASSERT_EQ(got[k].is_win, expected[k].is_win) << "trial " << trial;
      ASSERT_EQ(got[k].codeline, expected[k].codeline) << "trial " << trial;
      ASSERT_EQ(got[k].lookline, expected[k].lookline) << "trial " << trial;
    }

    // Window-wide: symbols counted by code over every reel, in configuration order.
    std::vector<std::pair<int, std::vector<wicombcell>>> wide;
    for (const auto& w : e.parser.wicombs) {
      std::vector<wicombcell> cells;
      for (std::size_t i = 0; i < r.window.reels.size(); ++i) {
        const auto& list = r.window.reels[i].symbols;
        for (std::size_t j = 0; j < list.size(); ++j) {
          // The row is the symbol's place in the list, not the cell it covers, which differ once a
          // two-cell symbol stands above it.
          if (list[j].code == w.code) cells.push_back({static_cast<int>(j), static_cast<int>(i)});
        }
      }
      const int count = static_cast<int>(cells.size());
      // The count must be exact, with one exception: five symbols also satisfy combinations asking
      // for more. Five 70s therefore match the entry for 7, while four or six match neither 2 nor
      // 7. The number packs count and code into one value, so three 11s are 311.
      if (count == w.numb || (count == 5 && count < w.numb)) wide.emplace_back(w.numb * 100 + w.code, cells);
    }
    ASSERT_EQ(r.wincombs.size(), wide.size()) << "trial " << trial;
    for (std::size_t k = 0; k < wide.size(); ++k) {
      EXPECT_EQ(r.wincombs[k].numb * 100 + r.wincombs[k].code, wide[k].first);
      EXPECT_EQ(r.wincombs[k].cells, wide[k].second);
    }
  }
}

}  // namespace

namespace {

// Codes 1 (two cells), 2 to 5 (one cell) and 9 (no cell); every line is row 0 or row 2.
engine odd_cells_engine() {
  engine e;
  spinner::prepare(e.spinner, "1,2,3,4,5,9", "1,1,1,1,1,1", "2,1,1,1,1,0", "1,1,1,1,1,1", 3, 5);
  // Only five 2s pay, so the tests can tell exactly which symbol has to burst.
  parser::prepare_combs(e.parser, 2, 1, "5", "10");
  parser::prepare_paylines(e.parser, "0,0,0,0,0");
  parser::prepare_paylines(e.parser, "2,2,2,2,2");
  return e;
}

}  // namespace

TEST(EngineCascade, ClippingFollowsTheCellsASymbolCovers) {
  struct Case {
    const char* name;
    std::string reel;               // top to bottom
    std::vector<int> survivors;     // codes kept on every reel
  };
  const std::vector<Case> cases = {
      // The symbol of no cell stands first: the winning 2 on row 0 is the second symbol.
      {"zero_cell_symbol_first", "9,2,3,4", {9, 3, 4}},
      // The two-cell symbol holds rows 0 and 1: the winning 2 on row 2 is the second symbol.
      {"two_cell_symbol_first", "1,2", {1}},
      {"one_cell_symbols", "2,3,4", {3, 4}},
  };
  for (const Case& c : cases) {
    engine e = odd_cells_engine();
    // All five reels are alike, so the single 2 on each forms one complete line, on row 0 or on
    // row 2.
    result r = e.spin_debug(std::vector<std::string>(5, c.reel), 1);
    ASSERT_EQ(r.payout, 10) << c.name;
    e._get_clipping_indexs(r);
    const std::vector<reel> kept = e._get_clipped_reels(r);
    ASSERT_EQ(kept.size(), 5u);
    // Clipping rows are cells, while survivors are whole symbols. Treating row 2 as the third
    // symbol would leave the 2 in place on the reel "1,2", which has only two symbols.
    for (const reel& k : kept) EXPECT_EQ(slot_test::reel_codes(k), c.survivors) << c.name;
    // The refill drops in symbols that cannot pay: the cascade is over after one more step.
    e.spinner.pool.assign(1, symbol(5, 1, 1));
    const window next = e.spinner.spin_inc(kept);
    // Height is counted in cells: the two-cell 1 needs a single new symbol to fill three rows.
    for (const reel& n : next.reels) EXPECT_EQ(n.codes.size(), 3u) << c.name;
    // The refilled window is played back as a forced one. The list is built from symbols because
    // codes holds one entry per cell and would name a two-cell symbol twice.
    EXPECT_EQ(e.spin_debug([&] {
                std::vector<std::string> codes;
                for (const reel& n : next.reels) {
                  std::string s;
                  for (const symbol& sy : n.symbols) s += std::to_string(sy.code) + ",";
                  codes.push_back(s);
                }
                return codes;
              }(), 1).payout, 0) << c.name;
  }
}

TEST(EngineSpin2, IntoAKeptResultEqualsAFreshResult) {
  // Two engines on the same draws: one returns a new result per spin, the other spins into one
  // result kept across spins (forced lists now and then), which must not carry anything over.
  engine fresh = pay_engine(3, {"0,0,0,0,0", "1,1,1,1,1", "2,2,2,2,2"});
  spinner::prepare_specials_limits(fresh.spinner, "11,12", "5,5");
  // Copied after the special limits are set, so both engines start with the same configuration.
  engine kept = fresh;
  result r;
  srand48(99);
  std::vector<result> expected;
  std::vector<spin_conf> confs;
  for (int i = 0; i < 600; ++i) {
    spin_conf conf;
    conf.bet = 1 + i % 3;
    conf.with_specials = i % 2 == 1;
    // Every seventh spin forces just three of the five reels, the second with an empty list, so r
    // moves between forced and drawn windows.
    if (i % 7 == 0) conf.forced = {"11,11,11", "", "10"};
    confs.push_back(conf);
    expected.push_back(fresh.spin2(conf));
  }
  // The same seed again. One engine finishes all its spins before the other starts, because both
  // draw from one global sequence and alternating would give them different numbers.
  srand48(99);
  for (int i = 0; i < 600; ++i) {
    kept.spin2(confs[i], r);
    const result& e = expected[i];
    ASSERT_EQ(r.payout, e.payout) << i;
    ASSERT_EQ(r.five_of_kind, e.five_of_kind) << i;
    ASSERT_EQ(slot_test::window_codes(r.window), slot_test::window_codes(e.window)) << i;
    ASSERT_EQ(r.window.reels.size(), e.window.reels.size());
    for (std::size_t p = 0; p < r.window.reels.size(); ++p) {
      ASSERT_EQ(r.window.reels[p].codes, e.window.reels[p].codes) << i;
      ASSERT_EQ(r.window.reels[p].index, e.window.reels[p].index) << i;
    }
    // The new reels must have been replaced together with the window; leftovers from the previous
    // spin would differ from it.
    ASSERT_EQ(slot_test::window_codes(r.window) , [&] {
      std::vector<std::vector<int>> codes;
      for (const reel& n : r.window.new_reels) codes.push_back(slot_test::reel_codes(n));
      return codes;
    }()) << i;
    ASSERT_EQ(r.outcomes.size(), e.outcomes.size()) << i;
    for (std::size_t k = 0; k < r.outcomes.size(); ++k) {
      ASSERT_EQ(r.outcomes[k].payout, e.outcomes[k].payout) << i;
      ASSERT_EQ(r.outcomes[k].lookline, e.outcomes[k].lookline) << i;
      ASSERT_EQ(r.outcomes[k].payline, e.outcomes[k].payline) << i;
    }
    ASSERT_EQ(r.wincombs.size(), e.wincombs.size()) << i;
    // spin2 marks no cells, so any entry here would come from an earlier use of r.
    ASSERT_TRUE(r.window.clipping.empty());
  }
}

TEST(EngineCascade, IntoKeptStepsEqualsFreshSteps) {
  // The same draws through both forms; the kept steps change length from cascade to cascade.
  for (int machine : {1, 3}) {
    srand48(5);
    engine fresh;
    prepare_machine(fresh, machine);
    engine kept = fresh;
    std::vector<std::vector<result>> expected;
    // Every fifth cascade uses spin type 3; the second pass has to repeat this pattern to stay on
    // the same draws.
    for (int i = 0; i < 400; ++i) expected.push_back(fresh.spin_inc(2, i % 5 == 4 ? 3 : 1));
    srand48(5);
    // Sets the machine up again from an empty engine, which replaces the copy made above.
    prepare_machine(kept = engine{}, machine);
    std::vector<result> steps;
    std::size_t longest = 0;
    for (int i = 0; i < 400; ++i) {
      // steps is handed in with the previous cascade still in it. After a long cascade a short one
      // must cut the surplus, which the size check below catches.
      kept.spin_inc(2, i % 5 == 4 ? 3 : 1, steps);
      const std::vector<result>& e = expected[static_cast<std::size_t>(i)];
      ASSERT_EQ(steps.size(), e.size()) << machine << " spin " << i;
      longest = std::max(longest, steps.size());
      for (std::size_t k = 0; k < steps.size(); ++k) {
        ASSERT_EQ(steps[k].payout, e[k].payout) << i;
        ASSERT_EQ(slot_test::window_codes(steps[k].window), slot_test::window_codes(e[k].window)) << i << " step " << k;
        ASSERT_EQ(steps[k].window.new_reels.size(), e[k].window.new_reels.size());
        for (std::size_t p = 0; p < e[k].window.new_reels.size(); ++p)
          ASSERT_EQ(slot_test::reel_codes(steps[k].window.new_reels[p]), slot_test::reel_codes(e[k].window.new_reels[p])) << i;
        // The last step has to end with no clipping, even where its slot held a winning step in
        // the cascade before.
        ASSERT_EQ(steps[k].window.clipping, e[k].window.clipping) << i << " step " << k;
        ASSERT_EQ(steps[k].outcomes.size(), e[k].outcomes.size());
        ASSERT_EQ(steps[k].wincombs.size(), e[k].wincombs.size());
      }
    }
    // At least one cascade must run to three steps, or the reuse of later slots would go untested.
    EXPECT_GE(longest, 3u);
  }
}
