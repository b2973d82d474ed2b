/*
 * Covers the node tree: child order, transforms, cascading colour and opacity, life-cycle hooks,
 * reference counting and scheduled callbacks. Pure tree and geometry checks work on loose nodes,
 * while hooks and timers need a running scene, as a node gets its enter calls and ticks through
 * it. Time moves by whole frames of 1/60 s, and the end of a frame also drains the pool of
 * autoreleased objects.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/node.h"
#include "platform/scheduler.h"
#include "platform/sprite.h"
#include "support/engine_fixture.h"

using namespace engine;

namespace {

class Nodes : public mzo::testing::EngineTest {};

void expectNear(Vec2 a, Vec2 b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
}

TEST_F(Nodes, ChildrenAreOrderedByZThenArrival) {
  Node* parent = Node::create();
  std::vector<Node*> made;
  // Tags are the arrival numbers. Sorted by z they give 1, 4 at −1, then 2 at 0, then 0, 3 at 2,
  // with equal z keeping arrival order.
  const int zs[] = {2, -1, 0, 2, -1};
  for (int i = 0; i < 5; ++i) {
    Node* n = Node::create();
    n->setTag(i);
    parent->addChild(n, zs[i]);
  }
  std::vector<int> tags;
  for (Node* c : parent->getChildren()) tags.push_back(c->getTag());
  EXPECT_EQ(tags, (std::vector<int>{1, 4, 2, 0, 3}));
  parent->getChildByTag(1)->setLocalZOrder(2);  // re-ordering counts as a new arrival
  tags.clear();
  for (Node* c : parent->getChildren()) tags.push_back(c->getTag());
  EXPECT_EQ(tags, (std::vector<int>{4, 2, 0, 3, 1}));
  EXPECT_EQ(parent->getChildByTag(7), nullptr);

  Node* child = parent->getChildByTag(0);
  // Each of these four calls must be refused without changing the tree: a node under itself, a
  // cycle, a child that has a parent, and null.
  parent->addChild(parent);
  child->addChild(parent);  // a cycle is refused
  parent->addChild(child);  // already has a parent
  parent->addChild(nullptr);
  EXPECT_EQ(parent->getParent(), nullptr);
  EXPECT_EQ(parent->getChildrenCount(), 5u);
  EXPECT_TRUE(log_.contains("descendant"));
}

TEST_F(Nodes, WorldTransformThroughRotatedAndScaledParents) {
  Scene* scene = runScene();
  Node* parent = Node::create();
  parent->setPosition(100, 100);
  parent->setRotation(90);  // clockwise
  parent->setScale(2);
  scene->addChild(parent);
  Node* child = Node::create();
  child->setContentSize({10, 20});
  child->setAnchorPoint({0.5f, 0.5f});
  child->setPosition(10, 0);
  parent->addChild(child);
  // The child's anchor is 10 along the parent's x, which turned clockwise points down, ×2.
  expectNear(child->convertToWorldSpaceAR({0, 0}), {100, 80});
  // The inverse conversion must lead back to the anchor. The AR versions measure from the anchor
  // point, the others from the node's own corner, which the round trip below checks.
  expectNear(child->convertToNodeSpaceAR({100, 80}), {0, 0});
  expectNear(child->convertToNodeSpace(child->convertToWorldSpace({3, 4})), {3, 4});
  Rect box = child->getWorldBoundingBox();
  EXPECT_NEAR(box.size.width, 40, 1e-3);  // 20 tall turned sideways, doubled
  EXPECT_NEAR(box.size.height, 20, 1e-3);
  // The turned and doubled box reaches 20 sideways and 10 up or down from its centre. An offset of
  // (19, 9) is inside; (9, 19) would fit only an unturned box.
  EXPECT_TRUE(child->hitTest({100 + 19, 80 + 9}));
  EXPECT_FALSE(child->hitTest({100 + 9, 80 + 19}));
}

TEST_F(Nodes, TurnAboutTheVerticalAxisNarrowsAndEdgeOnHitsNothing) {
  Node* n = Node::create();
  n->setContentSize({100, 100});
  n->setAnchorPoint({0.5f, 0.5f});
  // The width shrinks by the cosine of the turn: 100 × cos 60° = 50. At 90° nothing is left to
  // hit, not even the anchor point.
  n->setTurnY(60);
  EXPECT_NEAR(n->getBoundingBox().size.width, 50, 1e-3);
  n->setTurnY(90);
  EXPECT_FALSE(n->hitTest({0, 0}));
}

TEST_F(Nodes, CascadingOpacityAndColour) {
  Node* parent = Node::create();
  Node* child = Node::create();
  parent->addChild(child);
  parent->setOpacity(128);
  EXPECT_EQ(child->getDisplayedOpacity(), 255);  // cascading is off by default
  parent->setCascadeOpacityEnabled(true);
  EXPECT_EQ(child->getDisplayedOpacity(), 128);
  child->setOpacity(128);
  // Opacities multiply as fractions of 255: 128 × 128 / 255 is about 64.
  EXPECT_EQ(child->getDisplayedOpacity(), 64);
  parent->setCascadeColorEnabled(true);
  parent->setColor({255, 0, 128});
  EXPECT_EQ(child->getDisplayedColor(), (Color3B{255, 0, 128}));
  // A child added after the parent's opacity was set must pick it up on joining.
  Node* late = Node::create();
  parent->addChild(late);
  EXPECT_EQ(late->getDisplayedOpacity(), 128);
}

TEST_F(Nodes, LifeCycleOrder) {
  std::vector<std::string> calls;
  // Enter hooks log after the base call, which passes the event to the children, so b comes before
  // a. Exit and cleanup log before it, so a comes before b. Moving a log line across the base call
  // would change the expected order.
  struct Probe : Node {
    std::vector<std::string>* log = nullptr;
    void onEnter() override { Node::onEnter(); log->push_back(getName() + ".enter"); }
    void onEnterTransitionDidFinish() override { Node::onEnterTransitionDidFinish(); log->push_back(getName() + ".done"); }
    void onExit() override { log->push_back(getName() + ".exit"); Node::onExit(); }
    void cleanup() override { log->push_back(getName() + ".cleanup"); Node::cleanup(); }
  };
  auto make = [&](const char* name) {
    auto* p = new Probe();
    // The log pointer must be set before the node joins a running scene, because the enter hooks
    // write through it at once.
    p->log = &calls;
    p->setName(name);
    p->autorelease();
    return p;
  };
  Scene* scene = runScene();
  Probe* a = make("a");
  // Joined while a is not running, b gets its enter call later, together with a.
  a->addChild(make("b"));
  scene->addChild(a);
  EXPECT_TRUE(a->isRunning());
  a->removeFromParent();
  EXPECT_FALSE(a->isRunning());
  EXPECT_EQ(calls, (std::vector<std::string>{"b.enter", "a.enter", "b.done", "a.done", "a.exit", "b.exit", "a.cleanup",
                                             "b.cleanup"}));
}

TEST_F(Nodes, AutoreleasedObjectsLiveUntilTheEndOfTheFrame) {
  struct Counted : Node {
    int* alive;
    explicit Counted(int* a) : alive(a) { ++*alive; }
    ~Counted() override { --*alive; }
  };
  int alive = 0;
  (new Counted(&alive))->autorelease();
  // The new object starts with one reference and the RefPtr adds a second. The release below drops
  // the first, so this object does not depend on the pool.
  RefPtr<Node> kept = new Counted(&alive);
  kept->release();  // the RefPtr holds the only reference now
  EXPECT_EQ(alive, 2);
  frame();
  EXPECT_EQ(alive, 1);
  // The last reference goes here, so the object is destroyed at once, without waiting for the end
  // of the frame.
  kept.reset();
  EXPECT_EQ(alive, 0);
}

TEST_F(Nodes, TwoPhaseCreationYieldsNullOnFailedInit) {
  struct Failing : Node {
    bool init() override { return false; }
  };
  // A failed init() must yield null instead of a half-built object; the sprite with a missing
  // picture follows the same rule and logs the name.
  EXPECT_EQ(createAutoreleased<Failing>(), nullptr);
  EXPECT_EQ(Sprite::create("no-such-picture.png"), nullptr);
  EXPECT_TRUE(log_.contains("no-such-picture.png"));
  picture("p.png", 30, 40);
  Sprite* s = Sprite::create("p.png");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->getContentSize(), Size(30, 40));
}

TEST_F(Nodes, SchedulerIntervalsOnceRepeatCancelPause) {
  Scene* scene = runScene();
  Node* n = Node::create();
  scene->addChild(n);
  int every = 0, once = 0, limited = 0;
  n->schedule([&](float) { ++every; }, 0.5f, "every");
  n->scheduleOnce([&](float) { ++once; }, 0.0f, "once");
  // Two repeats come on top of the first call, so this runs three times in all.
  n->schedule([&](float) { ++limited; }, 0.1f, 2, 0.0f, "limited");
  frame();
  EXPECT_EQ(once, 1);  // a zero delay means the next frame
  advance(1.0);
  EXPECT_EQ(every, 2);
  EXPECT_EQ(limited, 3);
  EXPECT_FALSE(n->isScheduled("once"));
  n->unschedule("every");
  n->pause();
  // Scheduling on a paused node is accepted but waits. After the resume, 0.5 s at 0.1 s intervals
  // gives five calls, taking the shared counter from 2 to 7.
  n->schedule([&](float) { ++every; }, 0.1f, "again");
  advance(1.0);
  EXPECT_EQ(every, 2);
  n->resume();
  advance(0.5);
  EXPECT_EQ(every, 7);
}

TEST_F(Nodes, RescheduleFromInsideItsOwnCallback) {
  Scene* scene = runScene();
  Node* n = Node::create();
  scene->addChild(n);
  std::vector<uint64_t> at;
  // The function captures itself by reference to schedule itself again, so it has to outlive the
  // runs. It reuses its own key while that entry is firing, which must not lose the new entry.
  std::function<void(float)> tick = [&](float) {
    at.push_back(director()->getTotalFrames());
    if (at.size() < 3) n->scheduleOnce(tick, 0.5f, "tick");
  };
  n->scheduleOnce(tick, 0.5f, "tick");
  advance(2.0);
  ASSERT_EQ(at.size(), 3u);
  // A delay of 0.5 s is 30 frames, counted afresh from the frame that made the request.
  EXPECT_EQ(at[1] - at[0], 30u);
  EXPECT_EQ(at[2] - at[1], 30u);
}

TEST_F(Nodes, UpdateRunsEveryFrameWithTheFrameTime) {
  struct Ticker : Node {
    float total = 0;
    void update(float dt) override { total += dt; }
  };
  Scene* scene = runScene();
  auto* t = createAutoreleased<Ticker>();
  scene->addChild(t);
  t->scheduleUpdate();
  advance(1.0);
  // Sixty steps of 1/60 s add up to one second, within float rounding. After unscheduling, the
  // total must stay where it was.
  EXPECT_NEAR(t->total, 1.0, 1e-4);
  t->unscheduleUpdate();
  advance(1.0);
  EXPECT_NEAR(t->total, 1.0, 1e-4);
}

TEST_F(Nodes, UserTagAndObject) {
  Node* n = Node::create();
  n->setUserTag(42);
  RefPtr<Node> payload = Node::create();
  n->setUserObject(payload.get());
  EXPECT_EQ(payload->getReferenceCount(), 3u);  // created, RefPtr, user object
  EXPECT_EQ(n->getUserTag(), 42);
  EXPECT_EQ(n->getUserObject(), payload.get());
  // Clearing the user object gives back the reference that the node took.
  n->setUserObject(nullptr);
  EXPECT_EQ(payload->getReferenceCount(), 2u);
}

}  // namespace
