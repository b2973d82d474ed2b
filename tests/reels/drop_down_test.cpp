// Drop-down machines on the manual clock: cascades step by step, drop delays, landings,
// removals, the reveal spin, the flipping wild, variant two and the burst.
#include <algorithm>
#include <map>

#include "platform/actions.h"
#include "reels/buster.h"
#include "reels_fixture.h"

namespace mzo::testing {
namespace {

using zanvik::CCReelDropDown;
using zanvik::CCSlotMachineDropDown;
using zanvik::CCSymbol;
using zanvik::result;

// Cascades are random, so the tests first look for a seed with the shape they need, then let the
// real view play it and compare events_, stamped with frame numbers, against the view's steps.
class DropDownTest : public ReelsTest {
 protected:
  // Codes 1 to 10 get a callback that records a symbol event, which is how the tests count bursts.
  // The test's own adjust runs afterwards and can therefore replace any of them.
  CCSlotMachineDropDown* machine(int id = 1, const std::string& variant = "",
                                 const std::function<void(zanvik::wwMachineConf&)>& adjust = {}) {
    return makeMachine<CCSlotMachineDropDown>(id, 9, variant, [&](zanvik::wwMachineConf& c) {
      for (int code = 1; code <= 10; ++code)
        c.symbol_callbacks[code] = [this, code](void*) { events_.push_back({now(), "symbol", code}); };
      if (adjust) adjust(c);
    });
  }

  // A seed after which the machine's next cascade has the shape asked for (searched on copies
  // of the engine, which draw exactly as the view's spin will).
  long seedFor(const std::function<bool(const std::vector<result>&)>& wanted, int64_t bet = 1) {
    for (long seed = 1; seed < 20000; ++seed) {
      // A fresh copy per trial keeps engine_ in the state from which the view's spin will start;
      // reusing one copy would carry earlier trials into later ones.
      zanvik::engine copy = engine_;
      srand48(seed);
      if (wanted(copy.spin_inc(bet, 1))) {
        // The trial spin has used up draws, so the generator is wound back to the start of the
        // sequence. Nothing may draw between this and the view's spin, and that spin must use the
        // same bet, or the cascade will differ from the one found.
        srand48(seed);
        return seed;
      }
    }
    // This records a failure without stopping the test, and the generator stays wherever the last
    // trial left it.
    ADD_FAILURE() << "no seed gives that cascade";
    return 0;
  }

  // Counts the winning cells of one step. Rows are kept per reel, so a cell that lies on two
  // winning lines counts once: rows 1 and 2 on reel 0 and row 0 on reel 3 give 3.
  static int clipped(const result& s) {
    int n = 0;
    for (const auto& [reel, rows] : s.window.clipping) n += static_cast<int>(rows.size());
    return n;
  }

  // Step indexes in the order in which their rounds ended; a three-step cascade gives 0, 1, 2.
  std::vector<int> roundSteps() const {
    std::vector<int> steps;
    for (const auto& e : events_)
      if (e.what == "round_over") steps.push_back(e.value);
    return steps;
  }
};

// The shortest cascade: one step that pays nothing. No symbol may burst, yet a round and the spin
// must still be reported as over.
TEST_F(DropDownTest, ALosingFirstStepDropsOnceAndReportsOneRound) {
  auto* view = machine();
  seedFor([](const std::vector<result>& s) { return s.size() == 1 && s[0].payout == 0; });
  ASSERT_EQ(view->spin(request(1)), 0);
  ASSERT_TRUE(runUntilSpinOver());
  EXPECT_EQ(roundSteps(), std::vector<int>{0});
  EXPECT_EQ(countEvents("spin_over"), 1);
  EXPECT_EQ(results_.back().steps.size(), 1u);
  EXPECT_EQ(countEvents("symbol"), 0);  // nothing removed
  for (size_t i = 0; i < view->reels.size(); ++i) {
    EXPECT_EQ(codesOf(view->reels[i]), codesOf(view->steps[0].window.reels[i]));
    int symbols = 0;
    // A reel can also hold nodes that aren't symbols, so the cast picks out what to count. Four
    // means that the previous window's views have been removed, not just moved out of sight.
    for (auto* child : view->reels[i]->getChildren()) symbols += dynamic_cast<CCSymbol*>(child) != nullptr;
    EXPECT_EQ(symbols, 4) << "the old views fell out";
  }
}

TEST_F(DropDownTest, TwoPayingStepsAndALosingOneGiveThreeDropsAndTwoRemovals) {
  auto* view = machine();
  seedFor([](const std::vector<result>& s) { return s.size() == 3 && s[0].payout > 0 && s[1].payout > 0 && s[2].payout == 0; });
  std::vector<std::vector<std::vector<int>>> shown;
  // Later steps refill the reels, so the codes are copied at the end of each round instead of
  // being read after the spin.
  onRound = [&](int) {
    std::vector<std::vector<int>> w;
    for (auto* r : view->reels) w.push_back(codesOf(r));
    shown.push_back(w);
  };
  int lineSegmentsMidBurst = 0;
  ASSERT_EQ(view->spin(request(1)), 0);
  // The limit is 2400 frames, or 40 seconds at 60 frames a second. Stepping by hand allows the
  // payline to be looked at between frames.
  for (int f = 0; f < 60 * 40 && view->spinning; ++f) {
    frame();
    // Between the first burst and the first finished round the machine is still removing step 0's
    // winners. The maximum is kept because it is enough for the lines to be visible at some point
    // in that stretch.
    if (countEvents("symbol") > 0 && countEvents("round_over") == 0)
      lineSegmentsMidBurst = std::max(lineSegmentsMidBurst, static_cast<int>(view->payline->lines->segmentCount()));
  }
  ASSERT_FALSE(view->spinning);
  EXPECT_EQ(roundSteps(), (std::vector<int>{0, 1, 2}));
  ASSERT_EQ(results_.size(), 1u);
  EXPECT_EQ(results_[0].steps.size(), 3u);
  // One event per winning cell of the two paying steps. The third step has no payout and adds
  // none.
  EXPECT_EQ(countEvents("symbol"), clipped(view->steps[0]) + clipped(view->steps[1]));
  EXPECT_GT(lineSegmentsMidBurst, 0) << "a paying step's lines stay drawn while its winners burst";
  EXPECT_EQ(view->payline->lines->segmentCount(), 0u);
  // After round k the reels hold step k's window without its winners.
  ASSERT_EQ(shown.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    const auto& w = view->steps[k].window;
    for (size_t i = 0; i < 5; ++i) {
      // The expected column skips the clipped rows and closes up: codes a, b, c, d with row 1
      // clipped become a, c, d. Step 2 clips nothing, so its window is compared whole.
      std::vector<int> expected;
      auto clip = w.clipping.find(static_cast<int>(i));
      for (size_t row = 0; row < w.reels[i].symbols.size(); ++row)
        if (clip == w.clipping.end() || !clip->second.count(static_cast<int>(row))) expected.push_back(w.reels[i].symbols[row].code);
      EXPECT_EQ(shown[k][i], expected) << "step " << k << " reel " << i;
    }
  }
}

// The cascade must have at least two steps, since with a single one the first and the last window
// are the same. Views collected from an earlier step would already have been replaced or moved.
TEST_F(DropDownTest, WindowWideCallbacksSeeTheLastStep) {
  std::vector<void*> seen;
  auto* view = machine(1, "", [&](zanvik::wwMachineConf& c) {
    // Nine codes are prepared so that a combination of code 5 turns up often enough for seedFor to
    // find one in a last step. This goes through engine_, the same engine that the seeds are tried
    // on.
    for (int code = 1; code <= 9; ++code) zanvik::parser::prepare_wicombs(engine_.parser, code, 1, "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20", "1");
    c.wicomb_callbacks[5] = [&](const std::vector<void*>& views) { seen = views; };
  });
  seedFor([](const std::vector<result>& s) {
    if (s.size() < 2) return false;
    for (const auto& w : s.back().wincombs)
      if (w.code == 5) return true;
    return false;
  });
  view->spin(request(1));
  ASSERT_TRUE(runUntilSpinOver());
  std::vector<void*> expected;
  for (const auto& w : view->steps.back().wincombs)
    if (w.code == 5)
      for (const auto& cell : w.cells) expected.push_back(view->getSymbol(cell, true));
  // Pointers and their order must both match the cells of the final window. The code check that
  // follows confirms that the views at those cells show the winning symbol.
  EXPECT_EQ(seen, expected);
  for (void* v : seen) EXPECT_EQ(static_cast<CCSymbol*>(v)->symbol.code, 5);
}

// A reel of four rows drops eight views: the four old ones and, above them, the four new ones.
// Sorting from the highest down makes index 7 the bottom view, which moves first.
TEST_F(DropDownTest, EightViewsFallFromTheBottomUpThreeTenthsApart) {
  auto* view = machine();
  seedFor([](const std::vector<result>& s) { return s[0].payout == 0; });
  view->spin(request(1));
  frame();  // reel 0 drops in this step
  const uint64_t dropped = now();
  auto* reel = view->reels[0];
  std::vector<CCSymbol*> falling;
  for (auto* child : reel->getChildren())
    if (auto* s = dynamic_cast<CCSymbol*>(child)) falling.push_back(s);
  std::sort(falling.begin(), falling.end(), [](CCSymbol* a, CCSymbol* b) { return a->getPositionY() > b->getPositionY(); });
  ASSERT_EQ(falling.size(), 8u);
  std::vector<float> startY;
  for (auto* s : falling) {
    // The old views leave the reel during the loop, but their positions and parents are still read
    // afterwards, so the test holds a reference to each until the end.
    s->retain();
    startY.push_back(s->getPositionY());
  }
  std::vector<int> firstMove(8, -1);
  // 200 frames cover the longest wait, 145 frames for the top view.
  for (int f = 0; f < 200; ++f) {
    frame();
    for (size_t i = 0; i < 8; ++i)
      if (firstMove[i] < 0 && std::fabs(falling[i]->getPositionY() - startY[i]) > 0.001f) firstMove[i] = static_cast<int>(now() - dropped);
  }
  for (size_t i = 0; i < 8; ++i) {
    // Eighteen frames are 0.3 seconds, plus one for the frame in which movement first shows: 19
    // for view 7 and 18 * 8 + 1 = 145 for view 0.
    EXPECT_EQ(firstMove[i], 18 * (8 - static_cast<int>(i)) + 1) << "view " << i;  // 2.4 s … 0.3 s
    EXPECT_EQ(falling[i]->getParent() != nullptr, i < 4) << "the old four fall out and go";
    falling[i]->release();
  }
}

// Which of the two landings a game uses; jumps selects the expected duration, the draws and the
// limits on movement.
struct SettleCase {
  const char* name;
  int gameId;
  bool jumps;
};

class Settle : public DropDownTest, public ::testing::WithParamInterface<SettleCase> {};

TEST_P(Settle, LandingJumpsWhenTheBurstCountIsSevenElseWobbles) {
  const auto& c = GetParam();
  auto* view = machine(c.gameId);
  auto* reel = view->reels[0];
  CCSymbol* v = reel->views[0];
  const engine::Vec2 to = v->getPosition();
  v->setPositionY(to.y + 300);
  // Both numbers are noted in advance. After reseeding and building the action, the next draw
  // tells how many were used: the first number means none, the second means one.
  srand48(5);
  const long first = lrand48(), second = lrand48();
  srand48(5);
  auto* action = reel->dropAction(v, v->getPosition(), to, false);
  EXPECT_EQ(lrand48(), c.jumps ? first : second) << "the wobble draws its angle, the jumps draw nothing";
  // The first 0.3 is the fall in both cases. The jumps bring the total to about 0.683 seconds and
  // the wobble to 0.51, so the 60 frames below cover either to its end.
  EXPECT_NEAR(action->getDuration(), c.jumps ? 0.3 + 0.2 + 0.1 + 0.05 + 1.0 / 30 : 0.3 + 0.12 + 0.06 + 0.03, 1e-4);
  v->runAction(action);
  float highest = 0, mostTurned = 0;
  for (int f = 0; f < 60; ++f) {
    frame();
    // The fall takes 18 frames. Without this skip, the 300 units of starting height would be taken
    // for the bounce.
    if (f < 19) continue;  // the fall itself
    highest = std::max(highest, v->getPositionY() - to.y);
    mostTurned = std::max(mostTurned, std::fabs(v->getRotation()));
  }
  EXPECT_FLOAT_EQ(v->getPositionY(), to.y);
  EXPECT_FLOAT_EQ(v->getRotation(), 0);
  if (c.jumps) {
    // Sampled once per frame, the peak can fall between two samples, hence the tolerance of a
    // whole unit.
    EXPECT_NEAR(highest, 0.2f * v->getContentSize().height, 1.0f);
    EXPECT_FLOAT_EQ(mostTurned, 0);
  } else {
    EXPECT_LE(highest, 5.01f);
    EXPECT_GT(mostTurned, 0);
    EXPECT_LE(mostTurned, 5.01f);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Settle,
                         ::testing::Values(SettleCase{"Game5Jumps", 5, true}, SettleCase{"Game1Wobbles", 1, false},
                                           SettleCase{"Game7Wobbles", 7, false}),
                         [](const auto& p) { return std::string(p.param.name); });

// Returned is in seconds, 1 plus half the reel index, while lifeFrames counts frames until the
// copy is gone. That is half a second later than the returned time: reel 2 returns 2.0 and its
// copy goes at frame 150.
struct RemovalCase {
  const char* name;
  int reel;
  float returned;
  int lifeFrames;
};

class Removal : public DropDownTest, public ::testing::WithParamInterface<RemovalCase> {};

// The original leaves the reel at once and a copy at the same place plays the effect, so the cell
// is free while the shaking goes on. The copy turns transparent when it bursts and is removed 60
// frames later: at frames 30 and 90 for reel 0, 90 and 150 for reel 2.
TEST_P(Removal, ShakesByReelIndexThenBurstsAndGoesAfterOneSecond) {
  const auto& c = GetParam();
  auto* view = machine();
  auto* reel = view->reels[static_cast<size_t>(c.reel)];
  CCSymbol* v = reel->views[1];
  const auto place = v->getPosition();
  const size_t before = reel->getChildrenCount();
  const uint64_t start = now();
  EXPECT_FLOAT_EQ(reel->removeMe(v), c.returned);
  EXPECT_EQ(v->getParent(), nullptr);
  CCSymbol* copy = dynamic_cast<CCSymbol*>(reel->getChildren().back());
  ASSERT_NE(copy, nullptr);
  // Keeps the copy alive after the reel drops it, as its parent is read to find the frame of
  // removal.
  copy->retain();
  EXPECT_EQ(copy->getPosition(), place);
  int burstAt = -1, goneAt = -1;
  for (int f = 0; f < 400 && goneAt < 0; ++f) {
    frame();
    if (burstAt < 0 && countEvents("symbol") > 0) {
      burstAt = static_cast<int>(now() - start);
      EXPECT_EQ(copy->getOpacity(), 0);
      EXPECT_EQ(copy->getPosition(), place);
    }
    if (!copy->getParent()) goneAt = static_cast<int>(now() - start);
  }
  copy->release();
  EXPECT_EQ(goneAt, c.lifeFrames);
  EXPECT_EQ(burstAt, c.lifeFrames - 60);
  // Swapping the original for the copy left the count unchanged; one fewer at the end shows that
  // the copy and whatever the burst added are both gone.
  EXPECT_EQ(reel->getChildrenCount(), before - 1);
}

INSTANTIATE_TEST_SUITE_P(Table, Removal,
                         ::testing::Values(RemovalCase{"Reel0", 0, 1.0f, 90}, RemovalCase{"Reel2", 2, 2.0f, 150},
                                           RemovalCase{"Reel4", 4, 3.0f, 210}),
                         [](const auto& p) { return std::string(p.param.name); });

// A spin with bet 0 is the reveal. The old views were hidden beforehand and must not reappear as
// they drop out, while the new window ends up visible.
TEST_F(DropDownTest, TheRevealSpinKeepsHiddenViewsHidden) {
  auto* view = machine();
  std::vector<CCSymbol*> old;
  for (auto* r : view->reels)
    for (auto* v : r->views) {
      v->setVisible(false);
      // The spin replaces these views, yet their visibility and parent are checked up to the end;
      // each reference is given back in the last loop.
      v->retain();
      old.push_back(v);
    }
  auto reveal = request(1);
  reveal.engine_conf.bet = 0;
  ASSERT_EQ(view->spin(reveal), 0);
  frames(12);
  for (auto* v : old) EXPECT_FALSE(v->isVisible());
  ASSERT_TRUE(runUntilSpinOver());
  for (auto* r : view->reels)
    for (auto* v : r->views) EXPECT_TRUE(v->isVisible());
  for (auto* v : old) {
    EXPECT_EQ(v->getParent(), nullptr);
    v->release();
  }
}

// The call is accepted and ignored: the cascade still plays through, and it must not end the spin
// a second time.
TEST_F(DropDownTest, StopDoesNothingHere) {
  auto* view = machine();
  view->spin(request(1));
  view->stop();
  ASSERT_TRUE(runUntilSpinOver());
  EXPECT_EQ(countEvents("spin_over"), 1);
}

// State of both faces after a given number of frames, with turns in degrees. A face keeps its last
// angle while hidden, such as the front's 90 at frame 27.
struct OrbitCase {
  const char* name;
  int frame;
  bool front, back;
  float frontTurn, backTurn;
};

class Orbit : public DropDownTest, public ::testing::WithParamInterface<OrbitCase> {};

// The faces swap when they stand edge-on and the change can't be seen: at frame 18 the front has
// reached 90 and the back takes over from 270, and at frame 45 the back is at 90 and the front
// returns from 270. At frame 54 the front is at 360 and stays there.
TEST_P(Orbit, FacesSwitchAtThreeTenthsAndThreeQuartersOfASecond) {
  const auto& c = GetParam();
  picture("orbit-bg.png", 220, 180);
  picture("orbit-front.png", 200, 160);
  picture("orbit-back.png", 200, 160);
  auto* scene = runScene();
  auto* wild = zanvik::CCSymbolWildOrbit::create();
  scene->addChild(wild);
  frames(c.frame);
  EXPECT_EQ(wild->front->isVisible(), c.front);
  EXPECT_EQ(wild->back->isVisible(), c.back);
  EXPECT_NEAR(wild->front->getTurnY(), c.frontTurn, 0.01);
  EXPECT_NEAR(wild->back->getTurnY(), c.backTurn, 0.01);
  // One face is hidden in every case, so this also checks that a fade reaches the face not
  // currently shown.
  wild->setOpacity(100);
  EXPECT_EQ(wild->front->getOpacity(), 100);
  EXPECT_EQ(wild->back->getOpacity(), 100);
}

INSTANTIATE_TEST_SUITE_P(Table, Orbit,
                         ::testing::Values(OrbitCase{"Waiting", 9, true, false, 0, 0},
                                           OrbitCase{"FrontEdgeOn", 18, false, true, 90, 270},
                                           OrbitCase{"BackTurnedIn", 27, false, true, 90, 360},
                                           OrbitCase{"BackEdgeOn", 45, true, false, 270, 90},
                                           OrbitCase{"Done", 54, true, false, 360, 90},
                                           OrbitCase{"StaysDone", 120, true, false, 360, 90}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(DropDownTest, AnOrbitWildWaitsAnExtraSixTenthsBeforeItShakes) {
  auto* view = machine(1, "", [](zanvik::wwMachineConf& c) {
    c.orbit_wild = true;
    c.orbit_wild_code = 10;
  });
  auto* reel = view->reels[0];
  CCSymbol* v = reel->views[0];
  // The code is set directly on the symbol, which makes this view the wild without waiting for one
  // to be drawn. On reel 0 a plain symbol returns 1.0, so the orbit adds the remaining 0.6.
  v->symbol.code = 10;
  EXPECT_FLOAT_EQ(reel->removeMe(v), 1.6f);
  EXPECT_STREQ(reel->getChildren().back()->getKind(), "CCSymbolWildOrbit");
}

// ---- variant two

TEST_F(DropDownTest, VariantTwoAlwaysNormalizesAndAlwaysJumps) {
  auto* view = machine(1, "two");
  ASSERT_NE(dynamic_cast<zanvik::CCSlotMachineDropDown2*>(view), nullptr);
  auto* reel = view->reels[0];
  CCSymbol* v = reel->views[0];
  // Start and end are the same because the duration alone is of interest. Game 1 wobbles in the
  // base variant, so about 0.683 seconds here comes from the variant and not from the game's
  // settings.
  auto* jump = reel->dropAction(v, v->getPosition(), v->getPosition(), false);
  EXPECT_NEAR(jump->getDuration(), 0.3 + 0.2 + 0.1 + 0.05 + 1.0 / 30, 1e-4);
  jump->retain();
  jump->release();
  for (auto* r : view->reels)
    for (auto* s : r->views) s->setVisible(false);
  auto reveal = request(1);
  reveal.engine_conf.bet = 0;
  view->spin(reveal);
  // Checked straight after spin, before a frame has passed. The base variant leaves the views
  // hidden in the same reveal.
  for (auto* r : view->reels)
    for (auto* s : r->views) EXPECT_TRUE(s->isVisible());
  ASSERT_TRUE(runUntilSpinOver());
}

// Two reels remove a symbol at the same moment. Both return 2.1 whatever their index, unlike the
// base variant, where the time grows by half a second per reel, and one sound serves both.
TEST_F(DropDownTest, VariantTwoRemovalBurstsAfterASecondSoundsOnReelZeroOnlyAndTheBurstGoes) {
  auto* view = machine(1, "two", [](zanvik::wwMachineConf& c) { c.buster.sound = "sfx/symbol_bomb"; });
  float returned[2];
  for (int i : {0, 3}) {
    auto* reel = view->reels[static_cast<size_t>(i)];
    returned[i ? 1 : 0] = reel->removeMe(reel->views[0]);
  }
  EXPECT_FLOAT_EQ(returned[0], 2.1f);
  EXPECT_FLOAT_EQ(returned[1], 2.1f);
  // Just past the one-second mark, when both bursts have been started and, having nothing to show,
  // are already gone again.
  frames(67);
  EXPECT_EQ(soundsNamed("sfx/symbol_bomb").size(), 1u);
  // The default burst has no pieces and no puffs: it still goes.
  int bursts = 0;
  for (auto* r : view->reels)
    for (auto* child : r->getChildren()) bursts += std::string(child->getKind()) == "CCBuster";
  EXPECT_EQ(bursts, 0);
  // At 137 frames in total the copies are gone too, leaving three of the four views on each of the
  // two reels.
  frames(70);
  for (int i : {0, 3}) EXPECT_EQ(view->reels[static_cast<size_t>(i)]->getChildrenCount(), 3u);
}

// ---- the burst

struct BurstCase {
  // The children field is the sum of pieces and puffs, such as 16 + 3 = 19 or 7 + 3 = 10.
  const char* name;
  zanvik::wwBusterConf conf;
  size_t children;
  int sounds;
  int earliest, latest;  // frames it may be gone at
};

class Burst : public DropDownTest, public ::testing::WithParamInterface<BurstCase> {};

// Puffs decide how long a burst lives: with them it goes after 60 to 66 frames, with pieces alone
// after 30 to 36. An empty one still removes itself on the first frame, so it can't pile up on a
// reel.
TEST_P(Burst, PiecesAndPuffsThenGoneWithTheFirstPuff) {
  const auto& c = GetParam();
  auto* scene = runScene();
  auto* burst = zanvik::CCBuster::create(c.conf);
  scene->addChild(burst);
  // The burst detaches itself from the scene, and the loop reads its parent afterwards, so a
  // reference is held until then.
  burst->retain();
  burst->start();
  EXPECT_EQ(burst->getChildrenCount(), c.children);
  EXPECT_EQ(static_cast<int>(soundsNamed("sfx/symbol_bomb").size()), c.sounds);
  int gone = -1;
  for (int f = 1; f <= 120 && gone < 0; ++f) {
    frame();
    if (!burst->getParent()) gone = f;
  }
  burst->release();
  EXPECT_GE(gone, c.earliest);
  EXPECT_LE(gone, c.latest);
}

// Each conf lists piece picture, puff picture, number of pieces, number of puffs, the sound switch
// and the sound's name. Silent keeps the name but turns the switch off, which must be enough to
// mute it.
INSTANTIATE_TEST_SUITE_P(
    Table, Burst,
    ::testing::Values(BurstCase{"DropDown", {"bust", "smoke", 16, 3, true, "sfx/symbol_bomb"}, 19, 1, 60, 66},
                      BurstCase{"Game5", {"bustex", "smokex", 7, 3, true, "sfx/symbol_bomb"}, 10, 1, 60, 66},
                      BurstCase{"Silent", {"bust", "smoke", 16, 3, false, "sfx/symbol_bomb"}, 19, 0, 60, 66},
                      BurstCase{"NoPuffs", {"bust", "smoke", 5, 0, true, "sfx/symbol_bomb"}, 5, 1, 30, 36},
                      BurstCase{"Empty", {}, 0, 0, 1, 1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DropDownTest, BurstPiecesFollowTheirDrawnAngles) {
  auto* scene = runScene();
  srand48(31);
  // The draws are repeated here in the order start() makes them: the angle from 0 to 179, the far
  // distance from 150 to 249 and the starting distance from 0 to 99. Reordering the draws in the
  // burst would break this test.
  const long b = lrand48() % 180, d = 150 + lrand48() % 100, f = lrand48() % 100;
  srand48(31);
  auto* burst = zanvik::CCBuster::create({"bust", "smoke", 1, 0, false, ""});
  scene->addChild(burst);
  burst->start();
  auto* piece = burst->getChildren().front();
  const float a = static_cast<float>(b) / static_cast<float>(M_PI);
  EXPECT_NEAR(piece->getPositionX(), static_cast<float>(f) * std::cos(a), 1e-3);
  EXPECT_NEAR(piece->getPositionY(), static_cast<float>(f) * std::sin(a), 1e-3);
  EXPECT_FLOAT_EQ(piece->getRotation(), static_cast<float>(b));
  EXPECT_GE(piece->getScale(), 0.8f);
  EXPECT_LT(piece->getScale(), 1.2f);
  frames(18);  // past 0.4 u (u < 0.6): at (d cos a, d sin a) and on its way down
  // The piece is already past its farthest point, so 90 percent of the distance is enough: for d =
  // 200 it must be more than 180 from the centre.
  EXPECT_GT(std::hypot(piece->getPositionX(), piece->getPositionY()), static_cast<float>(d) * 0.9f);
}

}  // namespace
}  // namespace mzo::testing
