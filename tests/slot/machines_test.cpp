/*
 * Checks the slot machine catalogue in three ways: against a few key figures per machine, against
 * full pay tables and payline lists kept here as text, and against an independent model that
 * replays the engine's spins. The first two prepare an engine from a machine id and compare its
 * spinner and parser with the expected tables. The third seeds the C library's 48-bit generator
 * and the model's own generator alike, so both must use their draws in the same order, first while
 * the pools are built and then on each spin.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

#include "slot/machines.h"
#include "slot_fixtures.h"

using namespace zanvik;
using slot_test::Lcg48;

namespace {

// One machine's key figures; the last three are the multiples of five wilds, five 9s and four 7s.
struct CatalogueRow {
  int id;
  int style;
  int wild_weight;
  int ordinary_weight;
  int five_wilds;
  int nine_five;
  int seven_four;
};

// Shown by --gtest_list_tests instead of the raw bytes.
void PrintTo(const CatalogueRow& c, std::ostream* os) { *os << "Game" << c.id; }

class Catalogue : public ::testing::TestWithParam<CatalogueRow> {};

TEST_P(Catalogue, MachineIsConfiguredLikeThePlayScene) {
  const CatalogueRow& row = GetParam();
  const machine_info* m = find_machine(row.id);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->id, row.id);
  EXPECT_EQ(m->style, row.style);
  const bool drop = row.style == kStyleDropDown;
  EXPECT_EQ(m->rows, drop ? 4 : 3);
  EXPECT_EQ(m->reels, 5);

  engine e;
  srand48(row.id);
  ASSERT_TRUE(prepare_machine(e, row.id));
  const spinner& s = e.spinner;
  EXPECT_EQ(s.rows, m->rows);
  EXPECT_EQ(s.reels, 5);
  ASSERT_EQ(s.symbols.size(), 12u);
  for (int code = 1; code <= 12; ++code) {
    const symbol& sym = s.by_code.at(code);
    EXPECT_EQ(sym.type, code <= 9 ? 1 : code == 10 ? 2 : 3);
    EXPECT_EQ(sym.pc, 1);
    EXPECT_EQ(s.weights.at(code), code <= 9 ? row.ordinary_weight : code == 10 ? row.wild_weight : 5);
  }
  // Each code enters a pool as often as its weight, with codes 11 and 12 kept apart in the special
  // pool. Game1 gives 9 * 50 + 10 = 460 entries here and 5 + 5 = 10 special ones.
  EXPECT_EQ(s.pool.size(), static_cast<std::size_t>(9 * row.ordinary_weight + row.wild_weight));
  EXPECT_EQ(s.special_pool.size(), 10u);
  EXPECT_EQ(s.specials_limits, (std::map<int, int>{{11, 5}, {12, 5}}));
  EXPECT_EQ(s.specials_posibis, (std::map<int, int>{{11, 30}, {12, 30}}));

  const parser& p = e.parser;
  ASSERT_EQ(p.combs.size(), 28u);
  // Three combinations per code, stored in code order, put a code with count 3 + k at index (code
  // - 1) * 3 + k. That fills 0 to 26 and leaves index 27 for the five wilds.
  for (int code = 1; code <= 9; ++code) {
    for (int k = 0; k < 3; ++k) {
      const combination& c = p.combs[static_cast<std::size_t>((code - 1) * 3 + k)];
      EXPECT_EQ(c.code, code);
      EXPECT_EQ(c.type, 1);
      EXPECT_EQ(c.numb, 3 + k);
    }
  }
  EXPECT_EQ(p.combs[8 * 3 + 2].multiple, row.nine_five);
  EXPECT_EQ(p.combs[6 * 3 + 1].multiple, row.seven_four);
  EXPECT_EQ(p.combs[0].multiple, 5);
  EXPECT_EQ(p.combs[27].code, 10);
  EXPECT_EQ(p.combs[27].type, 2);
  EXPECT_EQ(p.combs[27].numb, 5);
  EXPECT_EQ(p.combs[27].multiple, row.five_wilds);
  ASSERT_EQ(p.wicombs.size(), 6u);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(p.wicombs[k].code, k < 3 ? 11 : 12);
    EXPECT_EQ(p.wicombs[k].type, 3);
    EXPECT_EQ(p.wicombs[k].numb, 3 + k % 3);
    EXPECT_EQ(p.wicombs[k].multiple, 3 + k % 3);
  }
  ASSERT_EQ(p.paylines.size(), drop ? 50u : 20u);
  for (const auto& line : p.paylines) {
    ASSERT_EQ(line.size(), 5u);
    for (int r : line) EXPECT_LT(r, m->rows);
  }
  EXPECT_EQ(p.paylines[0], drop ? (std::vector<int>{0, 0, 0, 0, 0}) : (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_EQ(p.paylines.back(), drop ? (std::vector<int>{3, 2, 1, 0, 0}) : (std::vector<int>{2, 0, 1, 0, 2}));

  // Five wilds on a line pay the machine's multiple of the bet per line.
  const result r = e.spin_debug({"10,10,10,10", "10,1,2,3", "10,4,5,6", "10,7,8,9", "10,1,2,3"}, 2);
  // The window above has code 10 in the top row of each reel. The drop-down list opens with the
  // straight line on row 0, while the roll-down list opens with the middle row and has the top row
  // second. With a bet of 2, Game1's multiple of 150 pays 300.
  const int wild_line = drop ? 0 : 1;  // the top row's number
  for (const outcome& o : r.outcomes) {
    if (o.payline == p.paylines[static_cast<std::size_t>(wild_line)]) {
      EXPECT_EQ(o.payout, 2 * row.five_wilds);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Machines, Catalogue,
                         ::testing::Values(CatalogueRow{1, 2, 10, 50, 150, 150, 50}, CatalogueRow{2, 1, 10, 30, 250, 250, 60},
                                           CatalogueRow{3, 2, 10, 30, 150, 150, 50}, CatalogueRow{4, 1, 10, 30, 250, 250, 100},
                                           CatalogueRow{5, 2, 10, 50, 150, 150, 50}, CatalogueRow{6, 1, 8, 30, 250, 250, 60},
                                           CatalogueRow{7, 2, 10, 30, 150, 150, 50}, CatalogueRow{8, 1, 10, 30, 250, 250, 100},
                                           CatalogueRow{9, 1, 8, 30, 300, 300, 60}, CatalogueRow{10, 1, 8, 30, 300, 300, 60}),
                         [](const auto& tc) { return "Game" + std::to_string(tc.param.id); });

// The catalogue as the machines' design sheet lists it: weights of codes 1 ... 12, the pays of
// codes 1-3, 4-6, 7, 8 and 9 (three, four, five of a kind) and of five wilds.
struct PayRow {
  int id;
  const char* weights;
  const char* pays[6];
  bool trailing_types;
};

// Numbers keep their leading zeros because the weights are compared with the catalogue as text
// before they are parsed.
constexpr PayRow kPayRows[] = {
    {1, "50,50,50,50,50,50,50,50,50,10,05,05", {"05,25,100", "10,40,150", "15,50,150", "15,50,150", "15,50,150", "150"}, true},
    {3, "30,30,30,30,30,30,30,30,30,10,05,05", {"05,25,100", "10,40,150", "15,50,150", "15,50,150", "15,50,150", "150"}, false},
    {5, "50,50,50,50,50,50,50,50,50,10,05,05", {"05,25,100", "10,40,150", "15,50,150", "15,50,150", "15,50,150", "150"}, true},
    {7, "30,30,30,30,30,30,30,30,30,10,05,05", {"05,25,100", "10,40,150", "15,50,150", "15,50,150", "15,50,150", "150"}, false},
    {2, "30,30,30,30,30,30,30,30,30,10,05,05", {"05,20,100", "10,40,150", "15,60,150", "15,60,200", "15,60,250", "250"}, false},
    {6, "30,30,30,30,30,30,30,30,30,08,05,05", {"05,20,100", "10,40,150", "15,60,150", "15,60,200", "15,60,250", "250"}, false},
    {4, "30,30,30,30,30,30,30,30,30,10,05,05", {"05,25,100", "10,50,150", "15,100,250", "15,100,250", "15,100,250", "250"}, false},
    {8, "30,30,30,30,30,30,30,30,30,10,05,05", {"05,25,100", "10,50,150", "15,100,250", "15,100,250", "15,100,250", "250"}, false},
    {9, "30,30,30,30,30,30,30,30,30,08,05,05", {"05,20,100", "10,40,150", "15,60,150", "15,60,250", "15,80,300", "300"}, false},
    {10, "30,30,30,30,30,30,30,30,30,08,05,05", {"05,20,100", "10,40,150", "15,60,150", "15,60,250", "15,80,300", "300"}, false},
};

// Each text gives one row per reel, counted from 0 at the top. The position in the list matters
// too, because the test compares the whole list in order.
constexpr const char* kDropLines[] = {
    "0,0,0,0,0", "3,3,3,3,3", "1,1,1,1,1", "2,2,2,2,2", "0,1,2,1,0", "3,2,1,2,3", "2,1,0,1,2", "1,2,3,2,1",
    "0,1,0,1,0", "3,2,3,2,3", "1,0,1,0,1", "2,3,2,3,2", "1,2,1,2,1", "2,1,2,1,2", "0,1,1,1,0", "3,2,2,2,3",
    "1,0,0,0,1", "2,3,3,3,2", "1,2,2,2,1", "2,1,1,1,2", "0,0,1,0,0", "3,3,2,3,3", "1,1,0,1,1", "2,2,3,2,2",
    "1,1,2,1,1", "2,2,1,2,2", "0,0,2,0,0", "3,3,1,3,3", "2,2,0,2,2", "1,1,3,1,1", "0,2,2,2,0", "3,1,1,1,3",
    "2,0,0,0,2", "1,3,3,3,1", "1,0,2,0,1", "2,3,1,3,2", "1,2,0,2,1", "2,1,3,1,2", "0,2,0,2,0", "3,1,3,1,3",
    "2,0,2,0,2", "1,3,1,3,1", "0,2,1,2,0", "3,1,2,1,3", "2,0,1,0,2", "1,3,2,3,1", "0,0,1,2,3", "3,3,2,1,0",
    "0,1,2,3,3", "3,2,1,0,0"};
constexpr const char* kRollLines[] = {
    "1,1,1,1,1", "0,0,0,0,0", "2,2,2,2,2", "0,1,2,1,0", "2,1,0,1,2", "1,0,1,2,1", "1,2,1,0,1",
    "0,0,1,2,2", "2,2,1,0,0", "0,1,0,1,0", "2,1,2,1,2", "1,0,0,0,1", "1,2,2,2,1", "0,1,1,1,0",
    "2,1,1,1,2", "1,1,0,1,1", "1,1,2,1,1", "0,2,0,2,0", "2,0,2,0,2", "2,0,1,0,2"};

void PrintTo(const PayRow& c, std::ostream* os) { *os << "Game" << c.id; }

class CatalogueSheet : public ::testing::TestWithParam<PayRow> {};

TEST_P(CatalogueSheet, EveryWeightPayAndLineAsListed) {
  const PayRow& row = GetParam();
  const machine_info* m = find_machine(row.id);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->codes, "01,02,03,04,05,06,07,08,09,10,11,12");
  EXPECT_EQ(m->types, row.trailing_types ? "01,01,01,01,01,01,01,01,01,02,03,03," : "01,01,01,01,01,01,01,01,01,02,03,03");
  EXPECT_EQ(m->pcs, "01,01,01,01,01,01,01,01,01,01,01,01");
  EXPECT_EQ(m->weights, row.weights);

  engine e;
  ASSERT_TRUE(prepare_machine(e, row.id));
  const auto weights = utils2::str_2_vint(row.weights, ",");
  for (int code = 1; code <= 12; ++code) EXPECT_EQ(e.spinner.weights.at(code), weights[static_cast<std::size_t>(code - 1)]) << code;

  // Codes 1 ... 9 with counts 3, 4, 5, then the single five-wilds combination, in that order.
  std::vector<combination> expected;
  for (int code = 1; code <= 9; ++code) {
    // Codes 1 to 3 use pays[0], 4 to 6 use pays[1], and 7, 8 and 9 map through code - 5 to
    // pays[2], pays[3] and pays[4]. The last entry, pays[5], is left for the wilds.
    const char* pays = row.pays[code <= 3 ? 0 : code <= 6 ? 1 : code - 5];
    const auto multiples = utils2::str_2_vint(pays, ",");
    // The constructor takes type before code, the reverse of parser::prepare_combs. Game2's code 8
    // gives (1, 8, 3, 15), (1, 8, 4, 60) and (1, 8, 5, 200).
    for (int k = 0; k < 3; ++k) expected.emplace_back(1, code, 3 + k, multiples[static_cast<std::size_t>(k)]);
  }
  expected.emplace_back(2, 10, 5, utils2::str_2_vint(row.pays[5], ",")[0]);
  ASSERT_EQ(e.parser.combs.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const combination& got = e.parser.combs[k];
    EXPECT_EQ(std::tie(got.type, got.code, got.numb, got.multiple),
              std::tie(expected[k].type, expected[k].code, expected[k].numb, expected[k].multiple))
        << "Game" << row.id << " combination " << k;
  }

  const bool drop = m->style == kStyleDropDown;
  std::vector<std::vector<int>> lines;
  if (drop) {
    for (const char* line : kDropLines) lines.push_back(utils2::str_2_vint(line, ","));
  } else {
    for (const char* line : kRollLines) lines.push_back(utils2::str_2_vint(line, ","));
  }
  EXPECT_EQ(e.parser.paylines, lines);
}

INSTANTIATE_TEST_SUITE_P(Machines, CatalogueSheet, ::testing::ValuesIn(kPayRows),
                         [](const auto& tc) { return "Game" + std::to_string(tc.param.id); });

TEST(Catalogue, SameTotalBetOnBothFamilies) {
  // Bet per line is the table entry x5 on roll-down and x2 on drop-down machines.
  for (int id = 1; id <= kMachineCount; ++id) {
    engine e;
    ASSERT_TRUE(prepare_machine(e, id));
    const int per_line = find_machine(id)->style == kStyleRollDown ? 5 : 2;
    EXPECT_EQ(static_cast<int>(e.parser.paylines.size()) * per_line, 100) << id;
  }
}

TEST(Catalogue, UnknownMachinesAndCollections) {
  engine e;
  EXPECT_FALSE(prepare_machine(e, 0));
  EXPECT_FALSE(prepare_machine(e, 11));
  EXPECT_TRUE(e.spinner.symbols.empty());
  EXPECT_TRUE(e.parser.combs.empty());
  EXPECT_EQ(find_machine(-3), nullptr);
  EXPECT_EQ(machine_catalogue().size(), 10u);
  EXPECT_EQ(drop_down_paylines().size(), 50u);
  EXPECT_EQ(roll_down_paylines().size(), 20u);

  // The third argument is a symbol code to collect. It adds ten window combinations for counts 1
  // to 10 behind the six for codes 11 and 12, so index 6 holds count 1 and index 15 holds count
  // 10.
  ASSERT_TRUE(prepare_machine(e, 9, 4));
  ASSERT_EQ(e.parser.wicombs.size(), 16u);
  for (std::size_t k = 6; k < 16; ++k) {
    EXPECT_EQ(e.parser.wicombs[k].code, 4);
    EXPECT_EQ(e.parser.wicombs[k].type, 1);
    EXPECT_EQ(e.parser.wicombs[k].numb, static_cast<int>(k) - 5);
  }
  // Four 4s on the window: exactly the collection combination of count 4.
  const result r = e.spin_debug({"4,4,1", "2,4,3", "4,5,6", "7,8,9", "1,2,3"}, 1);
  // Two 4s lie on the first reel and one on each of the next two. The counts 1 to 3 must not win
  // alongside the exact count.
  ASSERT_EQ(r.wincombs.size(), 1u);
  EXPECT_EQ(r.wincombs[0].code, 4);
  EXPECT_EQ(r.wincombs[0].numb, 4);
  EXPECT_EQ(r.wincombs[0].cells.size(), 4u);
  // Without a mission there is no collection combination.
  engine plain;
  ASSERT_TRUE(prepare_machine(plain, 9));
  EXPECT_TRUE(plain.spin_debug({"4,4,1", "2,4,3", "4,5,6", "7,8,9", "1,2,3"}, 1).wincombs.empty());
  // Code 0 (a mission text that reads as no number) still adds its combination.
  engine zero;
  ASSERT_TRUE(prepare_machine(zero, 2, 0));
  EXPECT_EQ(zero.parser.wicombs.size(), 16u);
}

TEST(Catalogue, TrailingCommaTypesReadTheSame) {
  EXPECT_EQ(utils2::str_2_vint(find_machine(1)->types, ","), utils2::str_2_vint(find_machine(2)->types, ","));
  EXPECT_EQ(find_machine(5)->types.back(), ',');
}

// An independent model of a catalogue machine, written from the rules with its own generator:
// the engine must consume the same draws and produce the same windows and pays, spin by spin.
class ReferenceMachine {
 public:
  // Replays the pool building draw for draw. The first two codes are appended without a draw, and
  // each later one is inserted at a drawn index below the current size, so never behind the last
  // entry. A total weight of 460 therefore takes 458 drawn insertions, followed by 8 for the ten
  // specials. Codes must go in ascending order, or the same draws would place different codes.
  ReferenceMachine(const machine_info& m, long seed) : m_(m), rng_(seed) {
    const auto weights = utils2::str_2_vint(m.weights, ",");
    for (int code = 1; code <= 12; ++code) {
      auto& pool = code <= 10 ? pool_ : specials_;
      for (int k = 0; k < weights[static_cast<std::size_t>(code - 1)]; ++k) {
        if (pool.size() < 2) {
          pool.push_back(code);
        } else {
          pool.insert(pool.begin() + static_cast<long>(rng_.below(pool.size())), code);
        }
      }
    }
    for (const comb_rule& rule : m.combs) {
      const auto counts = utils2::str_2_vint(rule.counts, ",");
      const auto multiples = utils2::str_2_vint(rule.multiples, ",");
      for (std::size_t k = 0; k < counts.size(); ++k) pays_.push_back({rule.code, counts[k], multiples[k]});
    }
    for (std::string_view line : m.paylines) lines_.push_back(utils2::str_2_vint(line, ","));
  }

  using Window = std::vector<std::vector<int>>;  // per reel, top to bottom

  // Fills the window reel by reel from top to bottom. Specials come afterwards and overwrite cells
  // already drawn, so an ordinary symbol uses up its draw even where a special lands.
  Window draw(bool with_specials) {
    Window w(5);
    for (auto& column : w) {
      for (int r = 0; r < m_.rows; ++r) column.push_back(pool_[rng_.below(pool_.size())]);
    }
    if (!with_specials) return w;
    std::map<int, int> seen;
    for (auto& column : w) {
      const int code = specials_[rng_.below(specials_.size())];
      // The count goes up before the chance is rolled, so a special that loses the roll still
      // counts towards the limit of 5. A code over the limit skips the remaining draws for that
      // reel.
      if (++seen[code] > 5) continue;
      // The bound is inclusive: remainders 0 to 30 pass, which is 31 values out of 100.
      if (rng_.next() % 100 > 30) continue;
      column[rng_.below(column.size())] = code;
    }
    return w;
  }

  // Pay of a window and the rows of each reel that take part in a line win.
  int64_t pay(const Window& w, int64_t bet, std::vector<std::set<int>>& burst) const {
    int64_t total = 0;
    // Clearing the sets here lets the caller reuse one vector across windows.
    burst.assign(5, {});
    for (const auto& line : lines_) {
      std::vector<int> cells;
      for (int p = 0; p < 5; ++p) cells.push_back(w[static_cast<std::size_t>(p)][static_cast<std::size_t>(line[static_cast<std::size_t>(p)])]);
      int best = 0, best_numb = 0;
      // Pays are tried in catalogue order and the highest multiple wins, a later entry taking a
      // tie. Cells 10, 10, 1, 1, 5 in Game1 match three 1s for 5 and four 1s for 25, while five
      // fails on the last cell, so the line pays 25 times the bet and marks four reels.
      for (const auto& [code, numb, multiple] : pays_) {
        bool ok = true, real = false;
        for (int p = 0; p < numb && ok; ++p) {
          const int c = cells[static_cast<std::size_t>(p)];
          // A wild matches an ordinary code without setting real, so wilds alone cannot pay as
          // that code. For code 10 this branch is skipped, and a wild counts as a real match.
          if (c == 10 && code != 10) continue;
          ok = c == code;
          real = true;
        }
        if (ok && real && multiple >= best) {
          best = multiple;
          best_numb = numb;
        }
      }
      total += bet * best;
      if (best > 0) {
        for (int p = 0; p < best_numb; ++p) burst[static_cast<std::size_t>(p)].insert(line[static_cast<std::size_t>(p)]);
      }
    }
    return total;
  }

  // Removes the marked cells, lets the rest drop in their order, and fills from the top. Each draw
  // is inserted at the front, so the first one ends up lowest: {3, 5, 7, 2} with rows 1 and 2
  // marked keeps {3, 2}, and draws of 8 then 6 give {6, 8, 3, 2}. Refills come from the ordinary
  // pool alone.
  void cascade(Window& w, const std::vector<std::set<int>>& burst) {
    for (std::size_t i = 0; i < 5; ++i) {
      std::vector<int> kept;
      for (std::size_t j = 0; j < w[i].size(); ++j) {
        if (!burst[i].count(static_cast<int>(j))) kept.push_back(w[i][j]);
      }
      while (static_cast<int>(kept.size()) < m_.rows) kept.insert(kept.begin(), pool_[rng_.below(pool_.size())]);
      w[i] = kept;
    }
  }

  const std::vector<int>& pool() const { return pool_; }
  long next_draw() { return rng_.next(); }

 private:
  struct Pay {
    int code, numb, multiple;
  };
  const machine_info& m_;
  Lcg48 rng_;
  std::vector<int> pool_, specials_;
  std::vector<Pay> pays_;
  std::vector<std::vector<int>> lines_;
};

class Determinism : public ::testing::TestWithParam<int> {};

TEST_P(Determinism, EngineFollowsTheReferenceSpinBySpin) {
  const int id = GetParam();
  const machine_info& m = *find_machine(id);
  const long seed = 1766448000L + id;
  // The seed has to be set before preparation, because building the pools already takes draws from
  // the generator.
  srand48(seed);
  engine e;
  ASSERT_TRUE(prepare_machine(e, id));
  ReferenceMachine ref(m, seed);
  std::vector<int> pool;
  for (const symbol& s : e.spinner.pool) pool.push_back(s.code);
  ASSERT_EQ(pool, ref.pool());

  int64_t engine_total = 0, ref_total = 0;
  int wins = 0;
  for (int n = 0; n < 400; ++n) {
    const int spin_type = 1 + n % 3;
    const bool specials = n % 4 == 1;
    const int64_t bet = m.style == kStyleRollDown ? 5 : 2;
    std::vector<std::set<int>> burst;
    if (m.style == kStyleRollDown) {
      spin_conf conf;
      conf.bet = bet;
      conf.spin_type = spin_type;
      conf.with_specials = specials;
      const result r = e.spin2(conf);
      const auto expected = ref.draw(specials);
      ASSERT_EQ(slot_test::window_codes(r.window), expected) << "spin " << n;
      ASSERT_EQ(r.payout, ref.pay(expected, bet, burst)) << "spin " << n;
      engine_total += r.payout;
      ref_total += ref.pay(expected, bet, burst);
      wins += r.payout > 0;
    } else {
      // spin_inc returns one result per window: the first spin, then one per cascade. Specials are
      // expected in the first window for types 1 and 2 and not for type 3.
      const std::vector<result> steps = e.spin_inc(bet, spin_type);
      auto w = ref.draw(spin_type != 3);
      for (std::size_t k = 0; k < steps.size(); ++k) {
        // The marks still belong to the previous window here, as pay overwrites them only
        // afterwards. Swapping these calls would burst the wrong cells.
        if (k > 0) ref.cascade(w, burst);
        ASSERT_EQ(slot_test::window_codes(steps[k].window), w) << "spin " << n << " step " << k;
        const int64_t pays = ref.pay(w, bet, burst);
        ASSERT_EQ(steps[k].payout, pays) << "spin " << n << " step " << k;
        std::map<int, std::set<int>> clipping;
        for (int i = 0; i < 5; ++i) {
          if (!burst[static_cast<std::size_t>(i)].empty()) clipping[i] = burst[static_cast<std::size_t>(i)];
        }
        ASSERT_EQ(steps[k].window.clipping, clipping);
        engine_total += steps[k].payout;
        ref_total += pays;
      }
      wins += steps.size() > 1;
    }
  }
  EXPECT_EQ(engine_total, ref_total);
  // More than 40 of the 400 spins have to win, so the totals cannot agree merely by both staying
  // at zero.
  EXPECT_GT(wins, 40);
  // Both consumed exactly the same number of draws.
  EXPECT_EQ(lrand48(), ref.next_draw());
}

INSTANTIATE_TEST_SUITE_P(Machines, Determinism, ::testing::Range(1, kMachineCount + 1),
                         [](const auto& tc) { return "Game" + std::to_string(tc.param); });

}  // namespace
