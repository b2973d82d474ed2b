/*
 * Checks the building blocks the slot engine evaluates with, each on hand-made values and without
 * a random draw. Symbols are stacked on reels, whose flat list of cells has to stay in step with
 * the symbols after a change. Lines of cells are matched against combinations, and whole windows
 * against combinations that count a code anywhere. The parser checks show comma-separated text
 * turning into these combinations and into paylines, in the order of the calls.
 */
#include <gtest/gtest.h>

#include <climits>

#include "slot/evaluation.h"
#include "slot_fixtures.h"

using namespace zanvik;
using slot_test::sym;

namespace {

TEST(Symbol, CodesRepeatTypeAndCodePerCell) {
  // The constructor takes code, type and number of cells, while a usymbol holds type before code,
  // so code 7 of type 3 reads back as {3, 7}.
  const symbol s(7, 3, 2);
  EXPECT_EQ(s.codes(), (std::vector<usymbol>{{3, 7}, {3, 7}}));
  EXPECT_EQ(s.row, -1);
  EXPECT_EQ(s.col, -1);
  EXPECT_TRUE(s.pc_indexs.empty());
  EXPECT_TRUE(symbol(1, 1, 0).codes().empty());
}

// True adds below the symbols already there and false adds above them. Adding on top moves the
// others down, so their cell indexes have to be renumbered: 1 and 2 end at cells 1 and 2 once 3 is
// in.
TEST(Reel, AddFillsFromTheBottomOrTheTop) {
  reel r(2, 3);
  EXPECT_EQ(r.add(sym(1), true), 0);
  EXPECT_EQ(r.add(sym(2), true), 0);
  EXPECT_EQ(r.add(sym(3), false), 0);
  EXPECT_EQ(slot_test::reel_codes(r), (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(r.codes, (std::vector<usymbol>{{1, 3}, {1, 1}, {1, 2}}));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(r.symbols[k].pc_indexs, (std::vector<int>{k}));
  EXPECT_EQ(r.add(sym(4), true), 1);  // full
  EXPECT_EQ(r.symbols.size(), 3u);
}

TEST(Reel, AddRefusesAHugeCellCount) {
  // A configuration string saturates at the int range: the fit check must not wrap around.
  reel r(0, 4);
  ASSERT_EQ(r.add(sym(1), true), 0);
  // One cell is taken already, so adding INT_MAX to it would overflow an int and could pass for a
  // fit.
  EXPECT_EQ(r.add(sym(2, 1, INT_MAX), true), 2);
  EXPECT_EQ(r.add(sym(2, 1, INT_MAX - 1), false), 2);
  EXPECT_EQ(r.add(sym(3, 1, INT_MIN), true), 0);  // covers no cell
  EXPECT_EQ(r.codes.size(), 1u);
  EXPECT_EQ(slot_test::reel_codes(r), (std::vector<int>{1, 3}));
}

TEST(Reel, AddRefusesWhatDoesNotFit) {
  reel r(0, 3);
  EXPECT_EQ(r.add(sym(1, 1, 2), true), 0);
  // One of three cells is free. Too little room for the symbol gives 2, whereas a reel with no
  // free cell gives 1.
  EXPECT_EQ(r.add(sym(2, 1, 2), true), 2);
  EXPECT_EQ(r.add(sym(3), false), 0);
  EXPECT_EQ(r.codes, (std::vector<usymbol>{{1, 3}, {1, 1}, {1, 1}}));
  EXPECT_EQ(r.symbols[0].pc_indexs, (std::vector<int>{0}));
  EXPECT_EQ(r.symbols[1].pc_indexs, (std::vector<int>{1, 2}));
  EXPECT_TRUE(r.is_full());
}

// The position counts symbols, not cells. The reel under test has three symbols on four cells, the
// middle one covering cells 1 and 2, so position 3 names no symbol although cell 3 exists.
struct ReplaceCase {
  int position;
  int pc;
  int expected;
};

// Shown by --gtest_list_tests instead of the raw bytes.
void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << "position " << c.position << ", " << c.pc << " cells"; }

class ReelReplace : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReelReplace, ChecksCellCountsAndPosition) {
  reel r(0, 4);
  r.add(sym(1, 1, 1), true);
  r.add(sym(2, 1, 2), true);
  r.add(sym(3, 1, 1), true);
  const reel before = r;
  const auto [position, pc, expected] = GetParam();
  // Replacing needs the same number of cells: 0 is success, 1 a smaller symbol, 2 a larger one and
  // -1 a position without a symbol. A refusal must leave the reel as it was.
  EXPECT_EQ(r.replace(position, sym(9, 3, pc)), expected);
  if (expected == 0) {
    EXPECT_EQ(r.symbols[static_cast<std::size_t>(position)].code, 9);
    EXPECT_EQ(r.codes.size(), 4u);
    for (int cell : r.symbols[static_cast<std::size_t>(position)].pc_indexs) {
      EXPECT_EQ(r.codes[static_cast<std::size_t>(cell)], (usymbol{3, 9}));
    }
  } else {
    EXPECT_EQ(slot_test::reel_codes(r), slot_test::reel_codes(before));
    EXPECT_EQ(r.codes, before.codes);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReelReplace,
                         ::testing::Values(ReplaceCase{0, 1, 0}, ReplaceCase{1, 2, 0}, ReplaceCase{2, 1, 0},
                                           ReplaceCase{1, 1, 1},   // smaller
                                           ReplaceCase{0, 2, 2},   // larger
                                           ReplaceCase{3, 1, -1},  // no symbol there
                                           ReplaceCase{-1, 1, -1}),
                         [](const auto& tc) {
                           const ReplaceCase& c = tc.param;
                           // Test names in GoogleTest may hold only letters, digits and
                           // underscores, so the minus sign of -1 has to be spelled out.
                           const std::string at = c.position < 0 ? "before_top" : "at_" + std::to_string(c.position);
                           return at + "_cells_" + std::to_string(c.pc);
                         });

TEST(Reel, ReplacingOneCellByTwoCellsChangesNothing) {
  reel r(0, 3);
  for (int c = 1; c <= 3; ++c) ASSERT_EQ(r.add(sym(c), true), 0);
  EXPECT_EQ(r.add(sym(4), true), 1);
  EXPECT_EQ(r.replace(1, sym(5, 1, 2)), 2);
  EXPECT_EQ(slot_test::reel_codes(r), (std::vector<int>{1, 2, 3}));
}

TEST(Reel, ClearEmptiesCells) {
  reel r(1, 3);
  r.add(sym(1), true);
  r.clear();
  EXPECT_TRUE(r.symbols.empty());
  EXPECT_TRUE(r.codes.empty());
  EXPECT_EQ(r.index, 1);
  EXPECT_EQ(r.rows, 3);
}

// W wild (type 2, code 10), specials type 3, {-1,-1} outside the reel.
constexpr usymbol W{2, 10};
constexpr usymbol A{1, 1};
constexpr usymbol B{1, 2};
constexpr usymbol S{3, 11};
constexpr usymbol X{-1, -1};

// Braces fill comb as type, code, count and multiple, and line as cells from the first reel on.
struct MatchCase {
  const char* name;
  combination comb;
  std::vector<usymbol> line;
  bool expected;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class CombinationMatch : public ::testing::TestWithParam<MatchCase> {};

// Only the first numb cells count and wilds may stand in, but an ordinary code needs at least one
// cell of its own. {W, W, W, A, B} thus fails as three of A and passes as four, since the fourth
// cell is the A.
TEST_P(CombinationMatch, FollowsTheLineRules) { EXPECT_EQ(GetParam().comb.match(GetParam().line), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Rules, CombinationMatch,
    ::testing::Values(MatchCase{"three_of_A", {1, 1, 3, 5}, {A, A, A, B, B}, true},
                      MatchCase{"five_match_three", {1, 1, 3, 5}, {A, A, A, A, A}, true},
                      MatchCase{"two_are_not_three", {1, 1, 3, 5}, {A, A, B, A, A}, false},
                      MatchCase{"wild_inside", {1, 1, 3, 5}, {A, W, A, B, B}, true},
                      MatchCase{"wild_leading", {1, 1, 3, 5}, {W, W, A, B, B}, true},
                      MatchCase{"wilds_alone_no_ordinary", {1, 1, 3, 5}, {W, W, W, A, B}, false},
                      MatchCase{"wilds_then_A_four", {1, 1, 4, 5}, {W, W, W, A, B}, true},
                      MatchCase{"wilds_then_A_not_B", {1, 2, 4, 5}, {W, W, W, A, B}, false},
                      MatchCase{"wild_comb_needs_real_wilds", {2, 10, 5, 150}, {W, W, W, W, W}, true},
                      MatchCase{"wild_comb_refuses_ordinary", {2, 10, 5, 150}, {W, W, A, W, W}, false},
                      MatchCase{"wild_comb_three", {2, 10, 3, 50}, {W, W, W, A, A}, true},
                      MatchCase{"wild_of_other_code", {2, 10, 3, 50}, {W, W, {2, 13}, A, A}, false},
                      MatchCase{"wild_for_special", {3, 11, 3, 5}, {S, W, S, A, A}, true},
                      MatchCase{"type_must_agree", {1, 11, 3, 5}, {S, S, S, A, A}, false},
                      MatchCase{"outside_never_matches", {1, 1, 3, 5}, {A, A, X, A, A}, false},
                      MatchCase{"outside_after_count", {1, 1, 3, 5}, {A, A, A, X, X}, true},
                      MatchCase{"line_too_short", {1, 1, 3, 5}, {A, A}, false},
                      MatchCase{"numb_zero", {1, 1, 0, 5}, {A, A, A}, false}),
    [](const auto& tc) { return std::string(tc.param.name); });

TEST(Combination, SetLooksMarksTheCountedReels) {
  outcome o;
  o.reset_looks(5);
  EXPECT_EQ(o.lookline, (std::vector<int>(5, 0)));
  EXPECT_FALSE(o.is_five_of_kind());
  combination(1, 1, 4, 10).set_looks(o);
  EXPECT_EQ(o.lookline, (std::vector<int>{1, 1, 1, 1, 0}));
  combination(1, 1, 5, 10).set_looks(o);
  EXPECT_TRUE(o.is_five_of_kind());
  // Looks are set afresh, not added up, so a count of 3 after a count of 5 clears the last two
  // reels.
  combination(1, 1, 3, 10).set_looks(o);
  EXPECT_EQ(o.lookline, (std::vector<int>{1, 1, 1, 0, 0}));
}

TEST(Combination, ComparesByMultiple) {
  EXPECT_TRUE(combination(1, 1, 3, 5) < combination(2, 9, 5, 6));
  EXPECT_TRUE(combination(1, 1, 3, 50) > combination(1, 1, 5, 6));
  EXPECT_FALSE(combination(1, 1, 3, 5) < combination(1, 2, 5, 5));
}

// Turns columns of codes into symbols, with type 3 from code 11 up and type 1 below. A 10 would
// get type 1 as well, not the wild type.
std::vector<std::vector<symbol>> symbols_of(const std::vector<std::vector<int>>& codes) {
  std::vector<std::vector<symbol>> out;
  for (const auto& column : codes) {
    out.emplace_back();
    for (int c : column) out.back().push_back(sym(c, c >= 11 ? 3 : 1));
  }
  return out;
}

TEST(WindowCombination, CountsSymbolsOverTheWindow) {
  const auto window = symbols_of({{11, 1, 2}, {3, 4, 5}, {1, 11, 2}, {3, 4, 5}, {11, 1, 11}});
  wicombination three(3, 11, 3, 3), four(3, 11, 4, 4), five(3, 11, 5, 5);
  EXPECT_FALSE(three.match(window));
  EXPECT_TRUE(four.match(window));
  EXPECT_FALSE(five.match(window));
  // Each cell is {row, reel}, collected reel by reel from the top, so {1, 2} is the 11 in the
  // middle of the third reel.
  EXPECT_EQ(four.cells, (std::vector<wicombcell>{{0, 0}, {1, 2}, {0, 4}, {2, 4}}));
  // Type is not compared: the count is by code.
  wicombination typed(1, 11, 4, 4);
  EXPECT_TRUE(typed.match(window));
}

TEST(WindowCombination, CountsBeyondTheReelsMatchAtTheReelCount) {
  const auto window = symbols_of({{7, 1}, {7, 2}, {7, 3}, {7, 7}, {7, 4}});  // six sevens on five reels
  const auto five = symbols_of({{7, 1}, {7, 2}, {7, 3}, {7, 4}, {7, 4}});
  int matched_six = 0, matched_five = 0;
  // The count must equal numb, except that a count equal to the number of reels also meets a
  // larger numb. Five sevens on five reels therefore match 5 to 10, while six match just 6.
  for (int numb = 1; numb <= 10; ++numb) {
    wicombination c(1, 7, numb, numb);
    if (c.match(window)) ++matched_six;
    wicombination d(1, 7, numb, numb);
    if (d.match(five)) {
      ++matched_five;
      EXPECT_GE(numb, 5);
    }
  }
  EXPECT_EQ(matched_six, 1);   // only the count of six
  EXPECT_EQ(matched_five, 6);  // 5, 6, 7, 8, 9, 10
}

TEST(WindowCombination, MatcherReplacesTheCountingRule) {
  wicombination c(3, 12, 3, 3);
  void* seen = nullptr;
  std::size_t reels_seen = 0;
  // The callback gets the window and a pointer to the combination itself. Its answer stands even
  // here, where no 12 is on the window.
  c.matcher = [&](const std::vector<std::vector<symbol>>& symbols, void* self) {
    seen = self;
    reels_seen = symbols.size();
    return true;
  };
  EXPECT_TRUE(c.match(symbols_of({{1}, {2}})));
  EXPECT_EQ(seen, &c);
  EXPECT_EQ(reels_seen, 2u);
}

TEST(Parser, PrepareBuildsCombinationsInOrder) {
  parser p;
  // prepare_combs takes code before type, the reverse of the combination constructor, and pairs
  // counts with multiples by position.
  parser::prepare_combs(p, 1, 1, "3,4,5", "05,25,100");
  parser::prepare_combs(p, 10, 2, "5", "150");
  parser::prepare_combs(p, 10, 2, "5", "150");  // nothing is deduplicated
  ASSERT_EQ(p.combs.size(), 5u);
  EXPECT_EQ(p.combs[0].type, 1);
  EXPECT_EQ(p.combs[0].code, 1);
  EXPECT_EQ(p.combs[0].numb, 3);
  EXPECT_EQ(p.combs[0].multiple, 5);
  EXPECT_EQ(p.combs[2].multiple, 100);
  EXPECT_EQ(p.combs[3].type, 2);
  EXPECT_EQ(p.combs[3].code, 10);
  EXPECT_EQ(p.combs[3].numb, 5);
  EXPECT_EQ(p.combs[3].multiple, 150);

  parser::prepare_wicombs(p, 11, 3, "3,4,5", "3,4,5");
  ASSERT_EQ(p.wicombs.size(), 3u);
  EXPECT_TRUE(p.wicombs[1].cells.empty());
  EXPECT_FALSE(p.wicombs[1].matcher);
  EXPECT_EQ(p.wicombs[2].numb, 5);

  // A multiples list shorter than its counts: the unmatched counts add nothing.
  parser::prepare_combs(p, 2, 1, "3,4,5", "7");
  EXPECT_EQ(p.combs.size(), 6u);

  parser::prepare_paylines(p, "0,1,2,1,0");
  parser::prepare_paylines(p, "1,1,1,1,1");
  EXPECT_EQ(p.paylines, (std::vector<std::vector<int>>{{0, 1, 2, 1, 0}, {1, 1, 1, 1, 1}}));
  parser::clear_paylines(p);
  EXPECT_TRUE(p.paylines.empty());
}

}  // namespace

namespace {

TEST(Reel, ReplaceOnAHandEditedReelRebuildsItsCells) {
  reel r(0, 3);
  r.symbols = {sym(1), sym(2), sym(3)};  // cells never built
  // Replace has to rebuild codes and cell indexes from the symbols, for the untouched neighbours
  // as well as for the new symbol.
  EXPECT_EQ(r.replace(1, sym(7)), 0);
  EXPECT_EQ(r.codes, (std::vector<usymbol>{{1, 1}, {1, 7}, {1, 3}}));
  EXPECT_EQ(r.symbols[2].pc_indexs, (std::vector<int>{2}));
}

}  // namespace
