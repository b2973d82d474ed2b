// Replays: from a seed, the scene takes its draws in the documented order, and every spin's
// window (as shown) and result equal those of a model engine given the same draws.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <vector>

#include "game_fixture.h"
#include "slot/machines.h"

namespace {

using mzo::testing::GameTest;

using State = std::array<unsigned short, 3>;

// The 48-bit generator's state, left unchanged.
State snapshot() {
  unsigned short zero[3] = {0, 0, 0};
  unsigned short* old = seed48(zero);
  State s{old[0], old[1], old[2]};
  seed48(s.data());
  return s;
}
void restore(State s) { seed48(s.data()); }

// Records the generator's state at each spin, just before its with_specials draw.
template <class Machine>
class Recorded : public Machine {
 public:
  bool beforeSpin(zanvik::wwSpinConf& conf) override {
    bool refused = Machine::beforeSpin(conf);
    if (!refused) states.push_back({snapshot(), conf.request.spin_type});
    return refused;
  }
  void onSpinOver(const zanvik::wwResultConf& r) override {
    if (r.engine_conf.bet != 0) results.push_back(r);
    Machine::onSpinOver(r);
  }
  std::vector<std::pair<State, int>> states;
  std::vector<zanvik::wwResultConf> results;
};

std::vector<std::vector<int>> codes(const zanvik::window& w) {
  std::vector<std::vector<int>> out;
  for (const auto& reel : w.reels) {
    out.emplace_back();
    for (const auto& s : reel.symbols) out.back().push_back(s.code);
  }
  return out;
}
std::vector<std::vector<int>> shown(zanvik::CCSlotMachine* machine) {
  std::vector<std::vector<int>> out;
  for (zanvik::CCReel* reel : machine->reelViews()) {
    out.emplace_back();
    for (zanvik::CCSymbol* v : reel->views) out.back().push_back(v->symbol.code);
  }
  return out;
}

class Replay : public GameTest {
 protected:
  // The model's engine, set up from the seed as the scene's is.
  zanvik::engine model(int id, long seed) {
    zanvik::engine e;
    srand48(seed);
    zanvik::prepare_machine(e, id);
    return e;
  }
  template <class Machine>
  void run(int id, long seed, int spins, double openWait) {
    srand48(seed);
    auto* g = openAs<Recorded<Machine>>();
    advance(openWait);
    const State afterOpening = snapshot();
    const int64_t chips0 = ledger()->chips;
    int64_t paid = 0, won = 0;
    size_t checked = 0;
    for (int i = 0; i < spins; ++i) {
      g->getSpinButton()->menuNor(nullptr);
      ASSERT_GT(waitIdle(), 0) << "spin " << i;
      ASSERT_EQ(g->states.size(), g->results.size());
      // Every spin since the last check (a scatter brings ten free spins along).
      for (; checked < g->results.size(); ++checked) {
        const zanvik::wwResultConf& r = g->results[checked];
        const int type = g->states[checked].second;
        EXPECT_EQ(r.request.spin_type, type);
        if (type != 3) paid += g->totalBet();
        zanvik::engine m = model(id, seed);
        const State resume = snapshot();
        restore(g->states[checked].first);
        const int level = ledger()->getLevel();
        const long d = level <= 3 ? 4 : (level <= 9 ? 5 : 6);
        const bool withSpecials = lrand48() % d == 1 && type != 3;
        EXPECT_EQ(r.engine_conf.with_specials, withSpecials);
        const bool last = checked + 1 == g->results.size();
        if (g->styleType() == 1) {
          zanvik::spin_conf c{g->betPerLine(), type, 1, withSpecials, {}};
          zanvik::result expected = m.spin2(c);
          EXPECT_EQ(codes(r.spin_result.window), codes(expected.window)) << "spin " << checked;
          if (last) {
            EXPECT_EQ(shown(g->machine), codes(expected.window)) << "spin " << checked;
          }
          EXPECT_EQ(r.spin_result.payout, expected.payout);
          won += expected.payout;
        } else {
          std::vector<zanvik::result> expected = m.spin_inc(g->betPerLine(), type);
          ASSERT_EQ(r.steps.size(), expected.size()) << "spin " << checked;
          for (size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(codes(r.steps[k].window), codes(expected[k].window));
            EXPECT_EQ(r.steps[k].payout, expected[k].payout);
            won += expected[k].payout;
          }
          if (last) {
            EXPECT_EQ(shown(g->machine), codes(expected.back().window));
          }
        }
        restore(resume);
      }
    }
    EXPECT_EQ(ledger()->chips, chips0 - paid + won);
    (void)afterOpening;
  }
};

TEST_F(Replay, RollDownOpeningTakesItsDrawsInOrder) {
  const long seed = 20261225;
  srand48(seed);
  auto* g = openAs<Recorded<Game2>>();
  const State opened = snapshot();
  // prepare_machine, then the view: a colour per payline (3 draws), then its first window (15).
  zanvik::engine m = model(2, seed);
  for (int i = 0; i < 3 * g->lineCount() + 15; ++i) lrand48();
  EXPECT_EQ(snapshot(), opened);
  EXPECT_EQ(m.spinner.pool.size(), g->engine.spinner.pool.size());
  for (size_t i = 0; i < m.spinner.pool.size(); ++i) ASSERT_EQ(m.spinner.pool[i].code, g->engine.spinner.pool[i].code);
  restore(opened);
}

TEST_F(Replay, DropDownOpeningTakesItsDrawsInOrder) {
  const long seed = 424242;
  srand48(seed);
  auto* g = openAs<Recorded<Game1>>();
  advance(5.5);
  const State opened = snapshot();
  zanvik::engine m = model(1, seed);
  for (int i = 0; i < 3 * g->lineCount() + 20; ++i) lrand48();
  std::vector<zanvik::result> reveal = m.spin_inc(0, 1);
  ASSERT_EQ(reveal.size(), 1u);
  // Every view of every reel drops once in the reveal: 4 new and 4 old per reel, one wobble each.
  for (int i = 0; i < 5 * 8; ++i) lrand48();
  EXPECT_EQ(snapshot(), opened);
  EXPECT_EQ(shown(g->machine), codes(reveal.back().window));
  restore(opened);
}

TEST_F(Replay, RollDownSpinsEqualTheModel) { run<Game2>(2, 777, 8, 0.1); }
TEST_F(Replay, RollDownCirclesOnlySpinsEqualTheModel) { run<Game10>(10, 31337, 5, 0.1); }
TEST_F(Replay, DropDownSpinsEqualTheModel) { run<Game1>(1, 99, 6, 5.5); }
TEST_F(Replay, JumpingDropDownSpinsEqualTheModel) { run<Game5>(5, 5, 4, 5.5); }

}  // namespace
