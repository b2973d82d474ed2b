/*
 * Drives actions on scene nodes frame by frame and checks when they fire, what values they leave
 * and what stops them. The fixture places one node under a running scene; tests attach actions and
 * move time on with frame(), frames(n) or advance(seconds), at 60 frames to the second. Attaching
 * an action does not apply it, so effects are read after a step. Callbacks record into locals by
 * reference, which lets a test compare exact frame numbers and call counts.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/actions.h"
#include "platform/node.h"
#include "platform/progress_timer.h"
#include "platform/sprite.h"
#include "support/engine_fixture.h"

using namespace engine;

namespace {

// scene_ and node_ are plain pointers kept alive by the scene graph. A test that replaces the
// scene must not use them afterwards.
class Actions : public mzo::testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    scene_ = runScene();
    node_ = Node::create();
    scene_->addChild(node_);
  }
  Scene* scene_ = nullptr;
  Node* node_ = nullptr;
};

TEST_F(Actions, InstantActionCompletesAtTheNextActionStep) {
  int calls = 0;
  node_->runAction(CallFunc::create([&] { ++calls; }));
  EXPECT_EQ(calls, 0);  // running it does nothing yet
  frame();
  EXPECT_EQ(calls, 1);
  // Further frames show that a finished action is dropped rather than run again.
  frames(3);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(node_->getNumberOfRunningActions(), 0u);
}

TEST_F(Actions, ShowHideAndRemoveSelfActOneStepLater) {
  Node* child = Node::create();
  node_->addChild(child);
  child->runAction(Hide::create());
  EXPECT_TRUE(child->isVisible());
  frame();
  EXPECT_FALSE(child->isVisible());
  child->runAction(Show::create());
  frame();
  EXPECT_TRUE(child->isVisible());
  child->runAction(RemoveSelf::create());
  // The child is still attached right after runAction; RemoveSelf takes effect in the following
  // step, like Hide and Show.
  EXPECT_EQ(node_->getChildrenCount(), 1u);
  frame();
  EXPECT_EQ(node_->getChildrenCount(), 0u);
}

TEST_F(Actions, ActionRunFromACallbackWaitsForTheNextStep) {
  std::vector<uint64_t> at;
  node_->runAction(CallFunc::create([&] {
    at.push_back(director()->getTotalFrames());
    // The inner action joins while the actions are being stepped. It must wait for the next frame,
    // so if the outer call runs in frame n, the inner one runs in n + 1.
    node_->runAction(CallFunc::create([&] { at.push_back(director()->getTotalFrames()); }));
  }));
  frames(3);
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(at[1], at[0] + 1);
}

TEST_F(Actions, SequenceHandsEachPartItsShareOfTime) {
  std::vector<uint64_t> calls;
  node_->runAction(Sequence::create({MoveBy::create(1.0f, {60, 0}), CallFunc::create([&] { calls.push_back(director()->getTotalFrames()); }),
                                     DelayTime::create(3.0f), CallFunc::create([&] { calls.push_back(director()->getTotalFrames()); })}));
  // Read before any step, so the first call is due at start + 60 and the second at start + 60 +
  // 180 = start + 240.
  const uint64_t start = director()->getTotalFrames();
  frames(30);
  EXPECT_NEAR(node_->getPositionX(), 30, 0.01);
  frames(29);
  EXPECT_TRUE(calls.empty());
  frame();  // 60th frame: the move ends and the call runs in the same step
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], start + 60);
  EXPECT_FLOAT_EQ(node_->getPositionX(), 60);
  frames(179);
  EXPECT_EQ(calls.size(), 1u);
  frame();  // exactly 3.0 s later
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1], start + 240);
}

TEST_F(Actions, SequenceOfMovesChainsFromWhereThePreviousEnded) {
  node_->setPosition(10, 10);
  // MoveBy is relative to where MoveTo leaves the node, at y = 10, so the end is 10 + 50 = 60.
  node_->runAction(Sequence::create({MoveTo::create(0.5f, {100, 10}), MoveBy::create(0.5f, {0, 50})}));
  advance(0.5);
  EXPECT_FLOAT_EQ(node_->getPositionX(), 100);
  advance(0.5);
  EXPECT_FLOAT_EQ(node_->getPositionY(), 60);
}

TEST_F(Actions, SpawnRepeatAndRepeatForever) {
  // Both parts start together and the spawn lasts as long as the longer one. At 0.5 s the scale is
  // complete while the move is halfway, at 50.
  node_->runAction(Spawn::create({MoveBy::create(1.0f, {100, 0}), ScaleTo::create(0.5f, 2.0f)}));
  advance(0.5);
  EXPECT_FLOAT_EQ(node_->getScale(), 2.0f);
  EXPECT_NEAR(node_->getPositionX(), 50, 0.01);
  advance(0.5);
  EXPECT_FLOAT_EQ(node_->getPositionX(), 100);

  int count = 0;
  node_->runAction(Repeat::create(Sequence::create({DelayTime::create(0.25f), CallFunc::create([&] { ++count; })}), 3));
  // Three rounds take 0.75 s. The extra time would allow eight calls at this pace, so a repeat
  // that failed to stop would show.
  advance(2.0);
  EXPECT_EQ(count, 3);

  int forever = 0;
  node_->runAction(RepeatForever::create(Sequence::create({DelayTime::create(0.5f), CallFunc::create([&] { ++forever; })})));
  advance(10.0);  // no drift: exactly one call per half second
  EXPECT_EQ(forever, 20);
}

TEST_F(Actions, ShakeStaysWithinItsStrengthAndEndsAtItsStart) {
  // A fixed seed gives the same offsets on each run, which keeps the count of changes below
  // stable.
  Shake::setRandomSeed(7);
  node_->setPosition(100, 200);
  node_->runAction(Shake::create(1.0f, 5, 3, 0.001f));
  std::vector<Vec2> seen;
  // Stops one frame short of the full second, because the 60th frame puts the node back at its
  // start and is checked separately.
  for (int i = 0; i < 59; ++i) {
    frame();
    Vec2 p = node_->getPosition();
    EXPECT_LE(std::fabs(p.x - 100), 5.0f);
    EXPECT_LE(std::fabs(p.y - 200), 3.0f);
    seen.push_back(p);
  }
  // A step shorter than a frame gives a new offset every frame.
  int changes = 0;
  for (size_t i = 1; i < seen.size(); ++i) changes += !(seen[i] == seen[i - 1]);
  // The 59 positions give 58 comparisons; the margin allows for the odd offset that repeats.
  EXPECT_GT(changes, 50);
  frame();
  EXPECT_EQ(node_->getPosition(), Vec2(100, 200));
}

TEST_F(Actions, ShakeStepHoldsTheOffsetBetweenSteps) {
  node_->setPosition(0, 0);
  // A step of 0.1 s is six frames. After seven frames, about 0.117 s, the second offset is in
  // force.
  node_->runAction(Shake::create(1.0f, 10, 10, 0.1f));
  frame();
  Vec2 first = node_->getPosition();
  frames(4);  // 5 frames ≈ 0.083 s: still the first offset
  EXPECT_EQ(node_->getPosition(), first);
  frames(2);
  EXPECT_FALSE(node_->getPosition() == first);
}

// Shake writes to the node's own position, so stopping it partway, here after 10 of 120 frames,
// has to restore the start or the last offset would stay.
TEST_F(Actions, StoppedShakePutsItsTargetBack) {
  node_->setPosition(40, 40);
  node_->runAction(Shake::create(2.0f, 10, 10, 0.01f));
  frames(10);
  node_->stopAllActions();
  EXPECT_EQ(node_->getPosition(), Vec2(40, 40));
}

TEST_F(Actions, NodeRemovedInsideItsOwnCallback) {
  Node* child = Node::create();
  node_->addChild(child);
  bool after = false;
  // CallFuncN passes the node the action runs on. The child is removed in the middle of its own
  // action step, so the checks read node_ and the flag rather than the child.
  child->runAction(Sequence::create({CallFuncN::create([](Node* n) { n->removeFromParent(); }),
                                     CallFunc::create([&] { after = true; })}));
  frame();
  EXPECT_EQ(node_->getChildrenCount(), 0u);
  frames(2);  // removal with clean-up stopped the rest of the sequence
  EXPECT_FALSE(after);
}

TEST_F(Actions, NodeRemovedInsideItsOwnScheduledCallback) {
  Node* child = Node::create();
  node_->addChild(child);
  int calls = 0;
  // Removal happens inside the timer's own call. A timer that survived it would fire about ten
  // times in the second that follows.
  child->schedule([&, child](float) {
    ++calls;
    child->removeFromParent();
  }, 0.1f, "tick");
  advance(1.0);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(node_->getChildrenCount(), 0u);
}

TEST_F(Actions, LeavingASceneDropsItsPendingActionsAndSchedules) {
  int actionCalls = 0, timerCalls = 0;
  node_->runAction(Sequence::create({DelayTime::create(1.0f), CallFunc::create([&] { ++actionCalls; })}));
  node_->scheduleOnce([&](float) { ++timerCalls; }, 1.0f, "later");
  advance(0.5);
  // Half of each one-second delay has passed here. The two seconds after the change go well beyond
  // both due times, so anything still pending would be counted.
  director()->replaceScene(Scene::create());
  advance(2.0);
  EXPECT_EQ(actionCalls, 0);
  EXPECT_EQ(timerCalls, 0);
}

TEST_F(Actions, ActionsOfANodeOutsideTheSceneWaitUntilItEnters) {
  RefPtr<Node> loose = Node::create();  // kept past the frame's pool drain
  int calls = 0;
  loose->runAction(CallFunc::create([&] { ++calls; }));
  frames(3);
  EXPECT_EQ(calls, 0);
  scene_->addChild(loose.get());
  frame();
  EXPECT_EQ(calls, 1);
}

TEST_F(Actions, StopByTagAndStopAll) {
  Action* a = MoveBy::create(1.0f, {100, 0});
  a->setTag(3);
  node_->runAction(a);
  Action* b = RotateBy::create(1.0f, 90);
  b->setTag(4);
  node_->runAction(b);
  EXPECT_EQ(node_->getActionByTag(3), a);
  // Stopped before a single step, so the move leaves x at 0, while the rotation under the other
  // tag runs to its end.
  node_->stopActionByTag(3);
  advance(1.0);
  EXPECT_FLOAT_EQ(node_->getPositionX(), 0);
  EXPECT_FLOAT_EQ(node_->getRotation(), 90);
  node_->runAction(MoveBy::create(1.0f, {100, 0}));
  node_->runAction(FadeOut::create(1.0f));
  // Neither action has been stepped yet, so the opacity must still be the full 255.
  node_->stopAllActions();
  advance(1.0);
  EXPECT_EQ(node_->getOpacity(), 255);
}

// One row of the easing table. The maker is a plain function pointer, which a lambda without
// captures converts to, and midpoint is the eased share of the move at half its time.
struct EaseCase {
  const char* name;
  ActionInterval* (*make)(ActionInterval*);
  float midpoint;
};

TEST_F(Actions, EasingsReshapeTimeButReachTheEnd) {
  const EaseCase cases[] = {
      {"sine in", [](ActionInterval* a) -> ActionInterval* { return EaseSineIn::create(a); }, 1 - std::cos(kPi / 4)},
      {"sine out", [](ActionInterval* a) -> ActionInterval* { return EaseSineOut::create(a); }, std::sin(kPi / 4)},
      {"sine in-out", [](ActionInterval* a) -> ActionInterval* { return EaseSineInOut::create(a); }, 0.5f},
      {"back in", [](ActionInterval* a) -> ActionInterval* { return EaseBackIn::create(a); }, 0.25f * (2.70158f * 0.5f - 1.70158f)},
      {"back in-out", [](ActionInterval* a) -> ActionInterval* { return EaseBackInOut::create(a); }, 0.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // MoveBy is relative and the previous case ended at 100, so each case has to start again from
    // zero.
    node_->setPosition(0, 0);
    node_->runAction(c.make(MoveBy::create(1.0f, {100, 0})));
    advance(0.5);
    // Sine in gives 1 - cos 45° = 0.293, or x = 29.3. Back in gives 0.25 × (1.351 - 1.702) =
    // -0.088, or x = -8.8, so the node first moves backwards.
    EXPECT_NEAR(node_->getPositionX(), 100 * c.midpoint, 0.05);
    advance(0.5);
    EXPECT_FLOAT_EQ(node_->getPositionX(), 100);
  }
  // Back-out overshoots before settling.
  node_->setPosition(0, 0);
  node_->runAction(EaseBackOut::create(MoveBy::create(1.0f, {100, 0})));
  // Keeps the furthest x over the whole second, because the overshoot is gone again by the last
  // frame.
  float most = 0;
  for (int i = 0; i < 60; ++i) {
    frame();
    most = std::max(most, node_->getPositionX());
  }
  EXPECT_GT(most, 100);
  EXPECT_FLOAT_EQ(node_->getPositionX(), 100);
}

TEST_F(Actions, FadeTintJumpBezierOrbitProgress) {
  node_->runAction(FadeTo::create(1.0f, 55));
  node_->runAction(TintTo::create(1.0f, 90, 90, 90));
  node_->runAction(JumpBy::create(1.0f, {100, 0}, 50, 2));
  // Two jumps in one second take 0.5 s each, so the first peaks at 0.25 s with the full height of
  // 50.
  advance(0.25);  // top of the first jump
  EXPECT_NEAR(node_->getPositionY(), 50, 0.5);
  advance(0.75);
  EXPECT_EQ(node_->getOpacity(), 55);
  EXPECT_EQ(node_->getColor(), (Color3B{90, 90, 90}));
  EXPECT_EQ(node_->getPosition(), Vec2(100, 0));

  // The first two points are controls and the third is the end, which the curve must reach at
  // (300, 0).
  node_->runAction(BezierTo::create(0.5f, {{100, 100}, {200, 100}, {300, 0}}));
  advance(0.5);
  EXPECT_NEAR(node_->getPositionX(), 300, 1e-3);
  EXPECT_NEAR(node_->getPositionY(), 0, 1e-3);

  node_->runAction(OrbitCamera::create(0.15f, 270, 90));
  advance(0.15);
  // 270 plus a turn of 90 stays 360; the angle is not wrapped to 0.
  EXPECT_FLOAT_EQ(node_->getTurnY(), 360);

  picture("bar.png", 100, 10);
  auto* bar = ProgressTimer::create(Sprite::create("bar.png"));
  scene_->addChild(bar);
  bar->runAction(ProgressTo::create(0.3f, 75));
  advance(0.3);
  EXPECT_FLOAT_EQ(bar->getPercentage(), 75);
}

TEST_F(Actions, TargetedActionMovesAnotherNode) {
  Node* other = Node::create();
  scene_->addChild(other);
  // The inner move acts on the other node although this one runs the sequence, so node_ has to
  // stay where it is.
  node_->runAction(Sequence::create({TargetedAction::create(other, MoveBy::create(0.5f, {10, 0})), CallFunc::create([] {})}));
  advance(0.5);
  EXPECT_FLOAT_EQ(other->getPositionX(), 10);
  EXPECT_FLOAT_EQ(node_->getPositionX(), 0);
}

TEST_F(Actions, CloneRunsTheSameTimelineAgain) {
  auto* original = Sequence::create({MoveBy::create(0.5f, {10, 0}), FadeOut::create(0.5f)});
  Node* twin = Node::create();
  scene_->addChild(twin);
  node_->runAction(original);
  // The clone is taken after the original was attached to node_. It must come without that link,
  // so that both nodes run the full timeline at the same time.
  twin->runAction(original->clone());
  advance(1.0);
  EXPECT_EQ(node_->getPosition(), twin->getPosition());
  EXPECT_EQ(twin->getOpacity(), 0);
}

TEST_F(Actions, FlipAndFrameAnimation) {
  picture("sheet.png", 64, 32);
  // This local hides the fixture's frames(n) for the rest of the test, which therefore steps with
  // frame() and advance().
  auto& frames = SpriteFrameCache::shared();
  frames.registerFrame("a.png", "sheet.png", {0, 0, 32, 32});
  frames.registerFrame("b.png", "sheet.png", {32, 0, 32, 32});
  Sprite* s = Sprite::createWithSpriteFrameName("a.png");
  scene_->addChild(s);
  s->runAction(FlipX::create(true));
  frame();
  EXPECT_TRUE(s->isFlippedX());
  auto* anim = Animation::createWithFrameNames({"a.png", "b.png"}, 0.1f);
  s->runAction(Animate::create(anim));
  // Each picture lasts 0.1 s: at 0.05 s the first is showing, and at 0.15 s the second.
  advance(0.05);
  EXPECT_EQ(s->getPictureName(), "a.png");
  advance(0.1);
  EXPECT_EQ(s->getPictureName(), "b.png");
  EXPECT_EQ(Animate::create(Animation::create({}, 0.1f)), nullptr);
}

// Factories given a null part return null instead of a half-built action, and runAction passes
// null through, so one bad part makes the whole chain null.
TEST_F(Actions, BadInputMakesNoAction) {
  EXPECT_EQ(Sequence::create({MoveBy::create(1, {}), nullptr}), nullptr);
  EXPECT_EQ(Repeat::create(nullptr, 2), nullptr);
  EXPECT_EQ(RepeatForever::create(nullptr), nullptr);
  EXPECT_EQ(EaseSineIn::create(nullptr), nullptr);
  EXPECT_EQ(node_->runAction(nullptr), nullptr);
  // One action object runs in one place at a time; a second node needs a clone.
  Node* other = Node::create();
  scene_->addChild(other);
  RefPtr<Action> move = MoveBy::create(1.0f, {10, 0});  // kept past its end
  node_->runAction(move.get());
  // The action is still running on node_, so this call is refused with a log line that mentions
  // clone, and the other node stays at 0.
  other->runAction(move.get());
  EXPECT_TRUE(log_.contains("clone"));
  advance(1.0);
  EXPECT_FLOAT_EQ(node_->getPositionX(), 10);
  EXPECT_FLOAT_EQ(other->getPositionX(), 0);
  other->runAction(move.get());  // finished: free to run again
  advance(1.0);
  EXPECT_FLOAT_EQ(other->getPositionX(), 10);
}

}  // namespace
