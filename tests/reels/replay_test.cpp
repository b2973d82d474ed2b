// A seeded spin on each of the ten machines, shown by its view, against a separate model that
// replays the game's 48-bit stream: seed, engine set-up, the view's colour and layout draws,
// then the spin.
#include <algorithm>

#include "reels_fixture.h"

namespace mzo::testing {
namespace {

using zanvik::result;

struct Predicted {
  result single;               // roll-down
  std::vector<result> steps;   // drop-down
};

// What the machine must show after srand48(seed), without any view.
Predicted model(int gameId, long seed, const zanvik::spin_conf& conf) {
  srand48(seed);
  zanvik::engine e;
  zanvik::prepare_machine(e, gameId);
  for (size_t line = 0; line < e.parser.paylines.size(); ++line)
    for (int channel = 0; channel < 3; ++channel) (void)lrand48();
  (void)e.spinner.spin(false);  // the layout fill
  Predicted p;
  if (zanvik::find_machine(gameId)->style == zanvik::kStyleRollDown) p.single = e.spin2(conf);
  else p.steps = e.spin_inc(conf.bet, conf.spin_type);
  return p;
}

class Replay : public ReelsTest, public ::testing::WithParamInterface<int> {
 protected:
  // The reels show exactly `expected` (codes top down), each view on its cell's centre, no
  // other symbol view left in a reel.
  void expectShown(zanvik::CCSlotMachine* view, const std::vector<std::vector<int>>& expected, const std::string& when) {
    const auto& reels = view->reelViews();
    ASSERT_EQ(reels.size(), expected.size());
    for (size_t i = 0; i < reels.size(); ++i) {
      EXPECT_EQ(codesOf(reels[i]), expected[i]) << when << ", reel " << i;
      for (size_t row = 0; row < reels[i]->views.size(); ++row) {
        auto* v = reels[i]->views[row];
        EXPECT_NEAR(v->getPositionX(), reels[i]->usposAt(static_cast<int>(row)).x, 0.01) << when;
        EXPECT_NEAR(v->getPositionY(), reels[i]->usposAt(static_cast<int>(row)).y, 0.01) << when << ", reel " << i << " row " << row;
        EXPECT_TRUE(v->isVisible());
      }
      int opaque = 0;
      for (auto* child : reels[i]->getChildren())
        if (auto* s = dynamic_cast<zanvik::CCSymbol*>(child); s && s->getOpacity() > 0) ++opaque;
      EXPECT_EQ(opaque, static_cast<int>(expected[i].size())) << when << ", reel " << i << ": no extra views";
    }
  }
};

TEST_P(Replay, TheWindowShownIsTheEnginesAndTheModelPredictsIt) {
  const int id = GetParam();
  std::vector<long> seeds{3, 1234, 987654};
  if (zanvik::find_machine(id)->style == zanvik::kStyleDropDown) {
    // and one whose cascade runs at least three steps
    for (long seed = 1; seed < 5000; ++seed)
      if (model(id, seed, request(1, 1, true).engine_conf).steps.size() >= 3) {
        seeds.push_back(seed);
        break;
      }
    ASSERT_EQ(seeds.size(), 4u);
  }
  for (long seed : seeds) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    events_.clear();
    results_.clear();
    auto r = request(1, 1, true);
    const Predicted p = model(id, seed, r.engine_conf);
    auto* view = makeMachine(id, seed);
    const bool dropDown = zanvik::find_machine(id)->style == zanvik::kStyleDropDown;
    std::vector<std::string> roundProblems;
    if (dropDown) {
      onRound = [&](int k) {
        ASSERT_LT(static_cast<size_t>(k), p.steps.size());
        // Step k without its winners, which have burst by now.
        const auto& w = p.steps[static_cast<size_t>(k)].window;
        std::vector<std::vector<int>> expected;
        for (size_t i = 0; i < w.reels.size(); ++i) {
          std::vector<int> codes;
          auto clip = w.clipping.find(static_cast<int>(i));
          for (size_t row = 0; row < w.reels[i].symbols.size(); ++row) {
            if (clip != w.clipping.end() && clip->second.count(static_cast<int>(row))) continue;
            codes.push_back(w.reels[i].symbols[row].code);
          }
          expected.push_back(codes);
        }
        for (size_t i = 0; i < expected.size(); ++i)
          EXPECT_EQ(codesOf(view->reelViews()[i]), expected[i]) << "round " << k << ", reel " << i;
      };
    }
    ASSERT_EQ(view->spin(r), 0);
    ASSERT_TRUE(runUntilSpinOver(120));
    ASSERT_EQ(results_.size(), 1u);
    const auto& done = results_[0];
    std::vector<std::vector<int>> engineWindow, predicted;
    if (dropDown) {
      ASSERT_EQ(done.steps.size(), p.steps.size());
      EXPECT_EQ(countEvents("round_over"), static_cast<int>(p.steps.size()));
      for (size_t k = 0; k < p.steps.size(); ++k) EXPECT_EQ(done.steps[k].payout, p.steps[k].payout) << "step " << k;
      for (const auto& reel : done.steps.back().window.reels) engineWindow.push_back(codesOf(reel));
      for (const auto& reel : p.steps.back().window.reels) predicted.push_back(codesOf(reel));
    } else {
      EXPECT_EQ(done.spin_result.payout, p.single.payout);
      for (const auto& reel : done.spin_result.window.reels) engineWindow.push_back(codesOf(reel));
      for (const auto& reel : p.single.window.reels) predicted.push_back(codesOf(reel));
    }
    EXPECT_EQ(engineWindow, predicted);
    expectShown(view, engineWindow, "after the spin");
    onRound = nullptr;
  }
}

INSTANTIATE_TEST_SUITE_P(TenMachines, Replay, ::testing::Range(1, 11),
                         [](const auto& p) { return "Game" + std::to_string(p.param); });

}  // namespace
}  // namespace mzo::testing
