/*
 * Runs the visual and sound effects frame by frame: coin and gem flights, the wave, the music
 * fade, delayed calls and pictures that change in steps. Flights are compared with a Bézier curve
 * computed here from the mapped path, so timing and shape are checked together. The music tests
 * replace the global music control with lambdas that record or count calls, and tear-down puts it
 * back.
 */
#include <gtest/gtest.h>

#include "platform/actions.h"
#include "platform/sprite.h"
#include "support/ui_fixture.h"
#include "ui/flight_paths.h"
#include "ui/music_control.h"

using namespace engine;

namespace mzo::testing {
namespace {

class EffectsTest : public UiTest {
 protected:
  Scene* scene_ = nullptr;
  void SetUp() override {
    UiTest::SetUp();
    scene_ = runScene();
  }
  void TearDown() override {
    // The control outlives a test, and the lambdas put into it refer to that test's locals, so it
    // must not be carried over into the next one.
    ui::resetMusicControl();
    UiTest::TearDown();
  }
  static Vec2 bezier(Vec2 p0, const BezierConfig& c, float t) {
    // Cubic curve with absolute control points, not offsets from p0. At t = 0.5 the four points
    // weigh 1/8, 3/8, 3/8 and 1/8.
    float u = 1 - t;
    return p0 * (u * u * u) + c.controlPoint1 * (3 * u * u * t) + c.controlPoint2 * (3 * u * t * t) +
           c.endPosition * (t * t * t);
  }
  // Follows a flight frame by frame and checks every sampled point against the mapped curve.
  void expectFlightFollows(const ui::FlightPath& path, Vec2 from, Vec2 to, bool coins) {
    Node* flyer = Node::create();
    // The flyer removes itself from the scene when the flight ends; this reference keeps it valid
    // for the checks that follow.
    RefPtr<Node> keep(flyer);
    flyer->setPosition(from);
    scene_->addChild(flyer);
    flyer->runAction(coins ? Util::flyPathCoins(from, to) : Util::flyPathGems(from, to));
    auto segments = ui::mapFlightPath(path, from, to);
    Vec2 start = from;
    for (size_t k = 0; k < 5; ++k) {
      // Five segments of 18 frames, 0.3 s each, make 90 frames. An action that drifted in time
      // would miss the sampled points even if its path were right.
      for (int f = 1; f <= 18; ++f) {
        frame();
        Vec2 want = bezier(start, segments[k], f / 18.0f);
        ASSERT_NEAR(flyer->getPositionX(), want.x, 0.05f) << "segment " << k + 1 << " frame " << f;
        ASSERT_NEAR(flyer->getPositionY(), want.y, 0.05f) << "segment " << k + 1 << " frame " << f;
      }
      // Each segment starts where the one before ended; the template stores no start points of its
      // own.
      start = segments[k].endPosition;
    }
    EXPECT_NEAR(flyer->getPositionX(), to.x, 0.05f);
    EXPECT_NEAR(flyer->getPositionY(), to.y, 0.05f);
    EXPECT_NEAR(flyer->getScale(), 0, 1e-4);
    EXPECT_NEAR(flyer->getRotation(), 360, 1e-3);
    // Both kinds shrink to nothing and turn once round, but just the coin fades out as well.
    EXPECT_EQ(flyer->getOpacity(), coins ? 0 : 255);
    frame();
    EXPECT_EQ(flyer->getParent(), nullptr);
  }
};

TEST_F(EffectsTest, CoinFlightFromRToEFollowsItsTemplateExactly) {
  ui::FlightPath coins = ui::coinsPath();
  EXPECT_EQ(coins.end - coins.start, Vec2(-790, 892));
  // Mapping a path onto its own end points scales by 1 on both axes, so each point must come back
  // unchanged.
  auto mapped = ui::mapFlightPath(coins, coins.start, coins.end);
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(mapped[k].controlPoint1, coins.segments[k].controlPoint1);
    EXPECT_EQ(mapped[k].controlPoint2, coins.segments[k].controlPoint2);
    EXPECT_EQ(mapped[k].endPosition, coins.segments[k].endPosition);
  }
  EXPECT_EQ(mapped[2].controlPoint2, Vec2(108, 1080));
  expectFlightFollows(coins, coins.start, coins.end, true);
}

TEST_F(EffectsTest, GemFlightTemplateAndAMappedFlightEndAtItsTarget) {
  ui::FlightPath gems = ui::gemsPath();
  EXPECT_EQ(gems.end - gems.start, Vec2(423, 874));
  expectFlightFollows(gems, gems.start, gems.end, false);
  expectFlightFollows(gems, {100, 200}, {1800, 1000}, false);
  // Scale per axis: the first end point lands at from + (p − R) ⊙ s.
  auto mapped = ui::mapFlightPath(gems, {100, 200}, {1800, 1000});
  Vec2 s(1700.0f / 423, 800.0f / 874);
  EXPECT_NEAR(mapped[0].endPosition.x, 100 + (1294 - 958) * s.x, 1e-3);
  // The first four terms cancel, leaving 586 − 165 = 421. Scaled by 800 / 874 and moved by 200
  // that is about 585.4; on the x axis 336 × 4.019 + 100 gives about 1450.4.
  EXPECT_NEAR(mapped[0].endPosition.y, 200 + (494 - 915 + 915 - 494 + (1080 - 494) - (1080 - 915)) * s.y, 1e-3);
}

TEST_F(EffectsTest, GemDoneRunsJustBeforeTheLastSegment) {
  Node* gem = Node::create();
  ui::FlightPath gems = ui::gemsPath();
  gem->setPosition(gems.start);
  scene_->addChild(gem);
  int done = 0;
  gem->runAction(Util::flyPathGems(gems.start, gems.end, [&] { ++done; }));
  // Four segments of 18 frames end at frame 72. The callback has not run at 71 and has run at 73;
  // the last 20 frames go past the end of the flight at 90 to show that it is not called again.
  frames(71);
  EXPECT_EQ(done, 0);
  frames(2);
  EXPECT_EQ(done, 1);
  EXPECT_NEAR(gem->getScale(), 1.0f, 0.1f) << "the last segment has only begun";
  frames(20);
  EXPECT_EQ(done, 1);
}

TEST_F(EffectsTest, WaveSquashesAndStretchesBothAxesTogether) {
  Node* n = Node::create();
  scene_->addChild(n);
  n->runAction(Util::wave(0.1f, 0.2f, 0.4f));
  frames(12);
  // The wave lasts 0.4 s, 24 frames. Its first half goes to 1 − 0.1 and 1 + 0.2, the second to 1 +
  // 0.1 and 1 − 0.2. It ends there: the single wave does not return the scale to 1.
  EXPECT_NEAR(n->getScaleX(), 0.9f, 1e-4);
  EXPECT_NEAR(n->getScaleY(), 1.2f, 1e-4);
  frames(12);
  EXPECT_NEAR(n->getScaleX(), 1.1f, 1e-4);
  EXPECT_NEAR(n->getScaleY(), 0.8f, 1e-4);
  EXPECT_EQ(n->getNumberOfRunningActions(), 0u);

  n->runAction(Util::waveForEver(0.6f, 0.1f, 0.2f, 0.4f));
  // One round is the 0.4 s wave plus the 0.6 s pause, 60 frames; 12 more reach the first peak of
  // the next wave.
  frames(60 + 12);
  EXPECT_NEAR(n->getScaleX(), 0.9f, 1e-3) << "a second wave after the pause";
}

TEST_F(EffectsTest, MusicFadesInFourStepsThenStopsAndRestoresTheVolume) {
  std::vector<std::string> calls;
  bool playing = true;
  // Volumes are noted in tenths, so 0.8 becomes "8". Adding 0.5 before the cut to int keeps a
  // float just under a whole tenth from dropping to the one below.
  ui::musicControl() = {[&] { return playing; }, [&](float v) { calls.push_back(std::to_string(int(v * 10 + 0.5f))); },
                        [&] { calls.push_back("stop"); }};
  Util::step2MuteMusic(scene_, 2.0f);
  frame();
  EXPECT_EQ(calls, std::vector<std::string>{"8"});
  frames(30);
  EXPECT_EQ(calls, (std::vector<std::string>{"8", "6"}));
  advance(1.6);
  // A fade of 2 s takes its four steps 0.5 s apart, the first at once. The volume goes back to
  // full after the stop, so the music is not heard loud again but the next piece starts at normal
  // volume.
  EXPECT_EQ(calls, (std::vector<std::string>{"8", "6", "4", "2", "stop", "10"}));
}

TEST_F(EffectsTest, MusicFadeDoesNothingWhenOffOrSwitchedOff) {
  int calls = 0;
  bool playing = false;
  ui::musicControl() = {[&] { return playing; }, [&](float) { ++calls; }, [&] { ++calls; }};
  Util::step2MuteMusic(scene_, 1.0f);
  // The first call was turned away because nothing was playing. From here music plays, so the
  // second call tests the stored switch alone.
  playing = true;
  store().setBool("music_on", false);
  Util::step2MuteMusic(scene_, 1.0f);
  advance(2.0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(scene_->getNumberOfRunningActions(), 0u);
}

TEST_F(EffectsTest, DelayFuncAndCoordinateConversion) {
  int calls = 0;
  scene_->runAction(Util::createDelayFunc(0.5f, [&] { ++calls; }));
  frames(29);
  EXPECT_EQ(calls, 0);
  frames(2);
  EXPECT_EQ(calls, 1);

  Node* left = Node::create();
  left->setPosition(100, 50);
  Node* a = Node::create();
  a->setPosition(10, 20);
  left->addChild(a);
  Node* right = Node::create();
  right->setPosition(300, 300);
  right->setScale(2);
  scene_->addChild(left);
  scene_->addChild(right);
  // The node stands at (110, 70) in the scene. Taking off the target's position and dividing by
  // its scale of 2 gives (−95, −115).
  Vec2 p = Util::convert1to2(a, right);
  EXPECT_NEAR(p.x, (110 - 300) / 2.0f, 1e-4);
  EXPECT_NEAR(p.y, (70 - 300) / 2.0f, 1e-4);
}

TEST_F(EffectsTest, FrameStepPictureFromFilesRunsOnceThenRemovesItself) {
  picture("a.png", 10, 10);
  picture("b.png", 20, 20);
  picture("c.png", 30, 30);
  Sprite* s = Util::createSpriteWithAnimation({"a.png", "b.png", "c.png"}, false, 0.1f, false);
  ASSERT_NE(s, nullptr);
  RefPtr<Sprite> keep(s);
  scene_->addChild(s);
  frame();
  EXPECT_EQ(s->getPictureName(), "a.png");
  frames(6);
  EXPECT_EQ(s->getPictureName(), "b.png");
  frames(6);
  EXPECT_EQ(s->getPictureName(), "c.png");
  // Three pictures of six frames each end at frame 18; this step reaches frame 20, after the
  // sprite has removed itself.
  frames(7);
  EXPECT_EQ(s->getParent(), nullptr);
  EXPECT_EQ(Util::createSpriteWithAnimation({}, false, 0.1f, false), nullptr);
}

TEST_F(EffectsTest, FrameStepPictureFromTheSheetAndBatchAnimation) {
  picture("sheet.png", 300, 100);
  for (int i = 1; i <= 3; ++i)
    SpriteFrameCache::shared().registerFrame("spark" + std::to_string(i) + ".png", "sheet.png", {100.0f * (i - 1), 0, 100, 100});
  Sprite* s = Util::createSpriteWithAnimation({"spark1.png", "spark2.png", "spark3.png"}, true, 0.1f, true);
  ASSERT_NE(s, nullptr);
  scene_->addChild(s);
  advance(1.0);
  EXPECT_EQ(s->getParent(), scene_) << "forever keeps it";
  // Repeating is done by a single action, so the count stays at 1 however many rounds have passed.
  EXPECT_EQ(s->getNumberOfRunningActions(), 1u);

  // Both bounds are included and the names are built as prefix, number and ".png", so index 2
  // holds spark3.png. Three frames of 0.05 s last 0.15 s.
  Animate* batch = Util::createBatchAnimation(1, 3, "spark", 0.05f);
  ASSERT_NE(batch, nullptr);
  EXPECT_EQ(batch->getAnimation()->getFrames().size(), 3u);
  EXPECT_EQ(batch->getAnimation()->getFrames()[2]->getName(), "spark3.png");
  EXPECT_NEAR(batch->getDuration(), 0.15f, 1e-5);
}

}  // namespace
}  // namespace mzo::testing
