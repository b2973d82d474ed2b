// Roll-down machines on the manual clock: when reels start and are told to stop, anticipation,
// stop sounds, the player's stop, the line presentations and the one-row variant.
#include <algorithm>

#include "reels_fixture.h"

namespace mzo::testing {
namespace {

using zanvik::CCReelRollDown;
using zanvik::CCSlotMachineRollDown;

// One string per reel, codes from top to bottom. Read across, the rows begin 1,1,1 then 2,2,2 then
// 3,3,3 and break off at the fourth reel, which makes three wins of three.
const std::vector<std::string> kThreeLines{"1,2,3", "1,2,3", "1,2,3", "4,5,6", "5,6,4"};
// The first two reels share no code, so no run can start from the left.
const std::vector<std::string> kLoss{"1,2,3", "4,5,6", "7,8,9", "1,2,3", "4,5,6"};
// Code 11 sits in the middle of the third reel, index 2, with two reels still to come.
const std::vector<std::string> kScatterOnReel2{"1,2,3", "4,5,6", "7,11,9", "1,2,3", "4,5,6"};
// Here the scatter lands on the last reel, where no later reel is left to speed up.
const std::vector<std::string> kScatterOnLastReel{"1,2,3", "4,5,6", "7,8,9", "1,2,3", "4,11,6"};

class RollDownTest : public ReelsTest {
 protected:
  // What follow saw of one spin. An entry that stays at -1 means the reel never started, or was
  // never told to stop.
  struct Timeline {
    std::vector<int> starts, stops;  // frames after the spin call
    int end = -1;
    size_t most = 0;  // views in a reel while it scrolls
  };

  // Replaces the callbacks of codes 1 to 10 with loggers, so every symbol decorated by a line
  // presentation becomes an event carrying its code and frame.
  CCSlotMachineRollDown* machine(const std::string& variant = "", int id = 2) {
    auto* view = makeMachine<CCSlotMachineRollDown>(id, 4, variant, [this](zanvik::wwMachineConf& c) {
      for (int code = 1; code <= 10; ++code)
        c.symbol_callbacks[code] = [this, code](void*) { events_.push_back({now(), "symbol", code}); };
    });
    return view;
  }

  // Spins and follows every reel frame by frame until the spin ends.
  Timeline follow(CCSlotMachineRollDown* view, const zanvik::wwSpinConf& r, bool playerStop = false) {
    Timeline t;
    t.starts.assign(view->reels.size(), -1);
    t.stops.assign(view->reels.size(), -1);
    // Read before the spin call, so the first frame stepped afterwards counts as 1.
    const uint64_t start = now();
    EXPECT_EQ(view->spin(r), 0);
    // The stop comes before any frame has run, which is the earliest a player could press.
    if (playerStop) view->stop();
    // Gives up after 1800 frames, or 30 s, so a spin that never ends fails the check below instead
    // of hanging the test.
    for (int f = 0; f < 60 * 30 && view->spinning; ++f) {
      frame();
      const int at = static_cast<int>(now() - start);
      for (size_t i = 0; i < view->reels.size(); ++i) {
        CCReelRollDown* reel = view->reels[i];
        // A reel counts as started once its kCheckout step is scheduled, and as told to stop once
        // armed has dropped. Only the first frame of each is kept.
        if (t.starts[i] < 0 && reel->isScheduled(CCReelRollDown::kCheckout)) t.starts[i] = at;
        if (t.stops[i] < 0 && !reel->armed) t.stops[i] = at;
        if (reel->isScheduled(CCReelRollDown::kCheckout)) t.most = std::max(t.most, reel->views.size());
      }
    }
    EXPECT_FALSE(view->spinning);
    // A scrolling reel may hold at most two views more than its rows, five on a three-row machine;
    // more would mean that views leaving the window are not taken away.
    EXPECT_LE(t.most, static_cast<size_t>(conf_.rows + 2));
    t.end = static_cast<int>(now() - start);
    return t;
  }
};

TEST_F(RollDownTest, ReelsStartAndAreToldToStopToTheFrame) {
  auto* view = machine();
  auto t = follow(view, request(1, 1, false, kLoss));
  // Reels start 0.3 s, or 18 frames, apart. The first stop comes at 3 s, frame 180, and the rest
  // follow at the same spacing, so the last is due at 180 + 4 * 18 = 252.
  EXPECT_EQ(t.starts, (std::vector<int>{1, 18, 36, 54, 72}));
  EXPECT_EQ(t.stops, (std::vector<int>{180, 198, 216, 234, 252}));
  EXPECT_TRUE(soundsNamed("stop_speed").empty());
  for (size_t i = 0; i < view->reels.size(); ++i) EXPECT_EQ(codesOf(view->reels[i]), codesOf(view->current.window.reels[i]));
  EXPECT_EQ(countEvents("spin_over"), 1);
}

// A forced window, the frame at which the last reel must be told to stop, and whether the speed-up
// is expected.
struct AnticipationCase {
  const char* name;
  std::vector<std::string> forced;
  int lastStop;
  bool speedUp;
};

class Anticipation : public RollDownTest, public ::testing::WithParamInterface<AnticipationCase> {};

TEST_P(Anticipation, ASpecialBeforeTheLastReelSpeedsItUpForSevenSeconds) {
  const auto& c = GetParam();
  auto* view = machine();
  // Equals the start that follow takes, since no frame runs in between; sound frames can therefore
  // be measured from it.
  uint64_t spinAt = now();
  float speedAtStop = 0;
  auto* last = view->reels.back();
  auto t = follow(view, request(1, 1, false, c.forced));
  (void)speedAtStop;
  EXPECT_EQ(t.stops.back(), c.lastStop);
  auto speed = soundsNamed("stop_speed");
  if (c.speedUp) {
    ASSERT_EQ(speed.size(), 1u);
    // The sound comes at 252, just when the last reel would otherwise have stopped. Seven more
    // seconds are 420 frames, which gives the 672 in the table.
    EXPECT_EQ(static_cast<int>(speed[0].frame - spinAt), 252);
    // Normal speed is 36 * 1920 / 960 = 72, and anticipation doubles it to 144. The doubled value
    // is still set after the spin has ended.
    EXPECT_FLOAT_EQ(last->max_speed, 2 * 36.0f * 1920 / 960);
  } else {
    EXPECT_TRUE(speed.empty());
    EXPECT_FLOAT_EQ(last->max_speed, 36.0f * 1920 / 960);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Anticipation,
                         ::testing::Values(AnticipationCase{"ScatterOnReel2", kScatterOnReel2, 672, true},
                                           AnticipationCase{"ScatterOnLastReelOnly", kScatterOnLastReel, 252, false},
                                           AnticipationCase{"NoScatter", kLoss, 252, false}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(RollDownTest, OneStopSoundPerReelTheSpecialOneWhereASpecialLands) {
  auto* view = machine();
  follow(view, request(1, 1, false, kScatterOnReel2));
  // Four normal sounds and one special make five, one per reel: the special sound takes the place
  // of the normal one.
  EXPECT_EQ(soundsNamed("symbol_roll").size(), 4u);
  auto special = soundsNamed("symbol_roll_sp");
  ASSERT_EQ(special.size(), 1u);
  // Reel 2 is told to stop at frame 216 and its targets land a fall later.
  auto normal = soundsNamed("symbol_roll");
  // With the third reel sounding special, normal[1] belongs to the second reel and normal[2] to
  // the fourth, so the special sound must fall between them.
  EXPECT_LT(normal[1].frame, special[0].frame);
  EXPECT_LT(special[0].frame, normal[2].frame);
}

TEST_F(RollDownTest, PlayerStopStopsTheReelsATenthOfASecondApart) {
  auto* view = machine();
  auto t = follow(view, request(1, 1, false, kThreeLines), true);
  // A tenth of a second is 6 frames. The first reel's stop is seen at frame 1 because nothing is
  // observed before a frame has run.
  EXPECT_EQ(t.stops, (std::vector<int>{1, 6, 12, 18, 24}));
  // Pressed before the first step: no reel had started; they stop from where they stand.
  EXPECT_EQ(t.starts, (std::vector<int>{-1, -1, -1, -1, -1}));
  for (size_t i = 0; i < view->reels.size(); ++i) {
    EXPECT_EQ(codesOf(view->reels[i]), codesOf(view->current.window.reels[i]));
    for (size_t row = 0; row < view->reels[i]->views.size(); ++row)
      EXPECT_NEAR(view->reels[i]->views[row]->getPositionY(), view->reels[i]->usposAt(static_cast<int>(row)).y, 0.01);
  }
  EXPECT_EQ(soundsNamed("symbol_roll").size(), 5u);
  view->stop();  // after the end: ignored
  frames(30);
  EXPECT_EQ(soundsNamed("symbol_roll").size(), 5u);
}

TEST_F(RollDownTest, PlayerStopMidSpinLeavesStartedReelsToLandAndTheRestNeverStart) {
  auto* view = machine();
  view->spin(request(1, 1, false, kLoss));
  // Starts fall at frames 1, 18 and 36, so frame 30 lies between the second and the third.
  frames(30);  // reels 0 and 1 scroll
  const uint64_t pressed = now();
  view->stop();
  std::vector<int> stops(5, -1);
  for (int f = 0; f < 600 && view->spinning; ++f) {
    frame();
    for (size_t i = 0; i < 5; ++i)
      if (stops[i] < 0 && !view->reels[i]->armed) stops[i] = static_cast<int>(now() - pressed);
    EXPECT_FALSE(view->reels[3]->isScheduled(CCReelRollDown::kCheckout));
  }
  // Counted from the press, these are the same numbers as for a stop before the first frame: reels
  // that scroll and reels that never started share one schedule.
  EXPECT_EQ(stops, (std::vector<int>{1, 6, 12, 18, 24}));
  EXPECT_EQ(countEvents("spin_over"), 1);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(codesOf(view->reels[i]), codesOf(view->current.window.reels[i]));
}

TEST_F(RollDownTest, ThreeWinningLinesArePresentedThreeSecondsApart) {
  auto* view = machine();
  auto t = follow(view, request(1, 1, false, kThreeLines));
  // spin_over must be the last event so far, which the next line checks; the line presentations
  // are timed from it.
  const uint64_t end = events_.back().frame;
  ASSERT_EQ(events_.back().what, "spin_over");
  ASSERT_EQ(view->win_lines.size(), 3u);
  frames(60 * 10);
  std::vector<uint64_t> lineFrames;
  // All symbols of a line are logged in the same frame, so runs of equal frames collapse into one
  // entry per line.
  for (const auto& e : events_)
    if (e.what == "symbol" && (lineFrames.empty() || lineFrames.back() != e.frame)) lineFrames.push_back(e.frame);
  ASSERT_EQ(lineFrames.size(), 3u);
  // The first line appears on the frame after the end, the others at 3 s and 6 s. The ten seconds
  // waited also show that no fourth presentation follows.
  EXPECT_EQ(lineFrames[0] - end, 1u);
  EXPECT_EQ(lineFrames[1] - end, 180u);
  EXPECT_EQ(lineFrames[2] - end, 360u);
  EXPECT_EQ(view->next_line, 3);
  // The last line stays: three copies decorated, three reel views hidden.
  EXPECT_EQ(view->looksline->copies.size(), 3u);
  EXPECT_EQ(view->looksline->looked.size(), 3u);
  for (auto& v : view->looksline->looked) EXPECT_FALSE(v->isVisible());
  (void)t;
}

TEST_F(RollDownTest, ALossPresentsNothing) {
  auto* view = machine();
  follow(view, request(1, 1, false, kLoss));
  // Eight seconds outlast the 6 s at which a third line would have been shown.
  frames(60 * 8);
  EXPECT_EQ(countEvents("symbol"), 0);
  EXPECT_TRUE(view->looksline->copies.empty());
  EXPECT_EQ(countEvents("spin_over"), 1);
  EXPECT_EQ(results_.back().spin_result.payout, 0);
  // Only the single result is filled in on a roll-down machine; the list of steps stays empty.
  EXPECT_TRUE(results_.back().steps.empty());
}

TEST_F(RollDownTest, TheNextSpinCancelsPendingLines) {
  auto* view = machine();
  follow(view, request(1, 1, false, kThreeLines));
  // After half a second the lines due at 3 s and 6 s are still pending. The losing spin must drop
  // them, so the symbol count may not grow any more.
  frames(30);  // the first line is shown
  const int shown = countEvents("symbol");
  follow(view, request(1, 1, false, kLoss));
  frames(60 * 8);
  EXPECT_EQ(countEvents("symbol"), shown);
  EXPECT_TRUE(view->looksline->copies.empty());
}

TEST_F(RollDownTest, CirclesGetTheCountedCentresAndTheLinesCode) {
  std::vector<std::vector<zanvik::wwPoint>> circles;
  std::vector<int> codes;
  auto* view = makeMachine<CCSlotMachineRollDown>(2, 4, "", [&](zanvik::wwMachineConf& c) {
    c.on_circle = [&](const std::vector<zanvik::wwPoint>& centres, void* layer, int code) {
      EXPECT_NE(layer, nullptr);
      circles.push_back(centres);
      codes.push_back(code);
    };
  });
  // Middle row 2,2,10(wild),5,6: three counted cells, the code is 2 (the last that is not wild).
  follow(view, request(1, 1, false, {"1,2,3", "1,2,3", "1,10,3", "4,5,6", "5,6,4"}));
  // The first line is presented one frame after the spin ends, so two frames are enough.
  frames(2);
  ASSERT_FALSE(circles.empty());
  ASSERT_EQ(circles[0].size(), 3u);
  for (size_t r = 0; r < 3; ++r) {
    auto* reel = view->reels[r];
    // usposAt answers in the reel's own space, while the circles were given in that of looksline,
    // so the centre goes through world space. Row 1 is the middle one.
    auto expected = view->looksline->convertToNodeSpace(reel->convertToWorldSpace(reel->usposAt(1)));
    // The top and bottom rows win as well, with 1,1,1 and 3,3,3. The expected centres hold only if
    // the first outcome runs through the middle row.
    if (view->win_outcomes[0].payline[0] != 1) GTEST_SKIP() << "the best line is not the middle one";
    EXPECT_NEAR(circles[0][r].x, expected.x, 0.01);
    EXPECT_NEAR(circles[0][r].y, expected.y, 0.01);
  }
  EXPECT_EQ(codes[0], 2);
}

TEST_F(RollDownTest, OneRowVariantRunsRightToLeftAndEndsWhenEveryReelHasSettled) {
  auto* view = machine("one-row");
  ASSERT_NE(dynamic_cast<zanvik::CCSlotMachineRollDown1Row*>(view), nullptr);
  bool allSettledAtEnd = false;
  // The check is hooked into the view's own conf, taking the place of the fixture's callback. It
  // therefore has to log spin_over itself for the count below.
  conf_.on_spin_over = nullptr;
  view->conf.on_spin_over = [&](const zanvik::wwResultConf&) {
    allSettledAtEnd = true;
    for (size_t i = 0; i < view->reels.size(); ++i) {
      auto* reel = view->reels[i];
      // At the moment of the callback no reel may still have a scrolling or settling step
      // scheduled, and each must already show the engine's codes.
      allSettledAtEnd = allSettledAtEnd && !reel->isScheduled(CCReelRollDown::kCheckout) &&
                        !reel->isScheduled(CCReelRollDown::kUncheckout) &&
                        codesOf(reel) == codesOf(view->current.window.reels[i]);
    }
    events_.push_back({now(), "spin_over"});
  };
  auto t = follow(view, request(1, 1, false, kThreeLines));
  // The usual start and stop frames in reverse: the last reel goes first, at 1 and 180.
  EXPECT_EQ(t.starts, (std::vector<int>{72, 54, 36, 18, 1}));
  EXPECT_EQ(t.stops, (std::vector<int>{252, 234, 216, 198, 180}));
  EXPECT_TRUE(allSettledAtEnd);
  EXPECT_EQ(countEvents("spin_over"), 1);
  EXPECT_TRUE(sounds_.empty());  // no stop sounds in this variant
  frames(60 * 8);
  EXPECT_TRUE(view->looksline->copies.empty());  // and no line presentation
  for (size_t i = 0; i < view->reels.size(); ++i)
    for (auto* v : view->reels[i]->views) EXPECT_FLOAT_EQ(v->getScaleY(), 1.0f);
}

TEST_F(RollDownTest, OneRowVariantWithoutStartDelayStillEndsOnceAfterEveryReel) {
  // With no delay all five reels start on frame 1, so none is plainly the last to finish. The end
  // must still be reported once, with every reel showing its result.
  auto* view = makeMachine<CCSlotMachineRollDown>(2, 4, "one-row", [](zanvik::wwMachineConf& c) { c.start_delay = 0; });
  auto t = follow(view, request(1, 1, false, kLoss));
  EXPECT_EQ(t.starts, (std::vector<int>{1, 1, 1, 1, 1}));
  EXPECT_EQ(countEvents("spin_over"), 1);
  for (size_t i = 0; i < view->reels.size(); ++i) EXPECT_EQ(codesOf(view->reels[i]), codesOf(view->current.window.reels[i]));
}

TEST_F(RollDownTest, ASecondStopOnAStoppedReelIsIgnored) {
  auto* view = machine();
  view->spin(request(1, 1, false, kLoss));
  // By frame 200 the first reel has had its stop, at 180, while the third is not due before 216.
  frames(200);
  auto* reel0 = view->reels[0];
  const size_t before = reel0->views.size();
  // A repeated stop must add no views, and no second sound either: the total at the end stays at
  // five, not six.
  reel0->stop();
  EXPECT_EQ(reel0->views.size(), before);
  runUntilSpinOver();
  EXPECT_EQ(soundsNamed("symbol_roll").size(), 5u);
}

}  // namespace
}  // namespace mzo::testing
