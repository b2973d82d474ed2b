/*
 * Checks who receives touches, keys and custom events, and in what order. Most touch tests place
 * named 100×100 nodes in a running scene, send touches through the fixture and compare the names
 * that the listeners recorded. Order comes from fixed priorities around the scene graph, where
 * nodes drawn on top go first; swallowing, claiming, pausing and removal then decide how far a
 * touch travels. Several tests change the listeners or nodes while a dispatch is under way.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/event_dispatcher.h"
#include "platform/node.h"
#include "support/engine_fixture.h"

using namespace engine;

namespace {

class Events : public mzo::testing::EngineTest {
 protected:
  // Gives each test a scene that is already running, because listeners bound to nodes outside a
  // running scene hear nothing. The member is a plain pointer and holds no reference.
  void SetUp() override {
    EngineTest::SetUp();
    scene_ = runScene();
  }
  // A 100×100 node at (x, y) (bottom-left) whose listener records began calls into order_.
  Node* button(const std::string& name, float x, float y, bool swallow, bool claims = true, int z = 0, Node* parent = nullptr) {
    // The node is attached to the given parent, or to the scene if there is none, and its listener
    // takes its priority from the node's place in the tree.
    Node* n = Node::create();
    n->setName(name);
    n->setContentSize({100, 100});
    n->setPosition(x, y);
    (parent ? parent : scene_)->addChild(n, z);
    auto* l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(swallow);
    // A miss returns before the name is recorded, so order_ lists just the nodes that were hit.
    // With claims false the name is still recorded, but the touch is not taken and no end follows.
    l->onTouchBegan = [this, n, name, claims](Touch* t, Event*) {
      if (!n->hitTest(t->getLocation())) return false;
      order_.push_back(name);
      return claims;
    };
    l->onTouchEnded = [this, name](Touch*, Event*) { ended_.push_back(name); };
    events()->addEventListenerWithSceneGraphPriority(l, n);
    return n;
  }
  Scene* scene_ = nullptr;
  std::vector<std::string> order_, ended_;
};

TEST_F(Events, TopMostDrawnNodeIsOfferedFirstAndSwallows) {
  button("below", 0, 0, true);
  button("above", 50, 50, true);  // added later: drawn on top
  // The squares cover 0–100 and 50–150 on both axes, so (75, 75) lies in both and (25, 25) in the
  // first alone.
  tap({75, 75});
  EXPECT_EQ(order_, (std::vector<std::string>{"above"}));
  EXPECT_EQ(ended_, (std::vector<std::string>{"above"}));
  order_.clear();
  tap({25, 25});  // only under "below"
  EXPECT_EQ(order_, (std::vector<std::string>{"below"}));
}

TEST_F(Events, WithoutSwallowingTheTouchGoesOnDown) {
  button("below", 0, 0, true);
  button("above", 50, 50, false);
  // Both listeners claim the touch, so both are also told of its end, in the same order.
  tap({75, 75});
  EXPECT_EQ(order_, (std::vector<std::string>{"above", "below"}));
  EXPECT_EQ(ended_, (std::vector<std::string>{"above", "below"}));
}

TEST_F(Events, LocalZOrderAndGlobalZOrderDecideWhoIsOnTop) {
  // Added first but with local z 5, it beats the later node at 0. Both swallow, so the first
  // recorded name is the one on top.
  button("raised", 0, 0, true, true, 5);
  button("plain", 0, 0, true);
  tap({50, 50});
  EXPECT_EQ(order_.front(), "raised");
  order_.clear();
  // A global z of 10 outranks the other node's local z of 5.
  scene_->getChildByName("plain")->setGlobalZOrder(10);
  tap({50, 50});
  EXPECT_EQ(order_.front(), "plain");
}

TEST_F(Events, FixedPrioritiesWrapTheSceneGraph) {
  button("node", 0, 0, false);
  // A lambda cannot capture a member by name, so a local reference to order_ is captured instead.
  std::vector<std::string>& order = order_;
  auto fixed = [&](const std::string& name, int priority) {
    auto* l = EventListenerTouchOneByOne::create();
    l->onTouchBegan = [&order, name](Touch*, Event*) {
      order.push_back(name);
      return false;
    };
    events()->addEventListenerWithFixedPriority(l, priority);
  };
  // Lower numbers go first, with negative ones before the scene graph and positive ones after it.
  // The order of adding differs from the expected order on purpose. The node does not swallow, so
  // the touch still reaches the last listener.
  fixed("late", 5);
  fixed("early", -5);
  fixed("earliest", -10);
  tap({50, 50});
  EXPECT_EQ(order_, (std::vector<std::string>{"earliest", "early", "node", "late"}));
}

TEST_F(Events, OnlyTheClaimingListenerGetsMovesAndTheEnd) {
  Node* n = button("a", 0, 0, false);
  int moves = 0;
  auto* other = EventListenerTouchOneByOne::create();
  // Refusing the touch at its beginning also gives up its moves, although a move handler is set.
  other->onTouchBegan = [](Touch*, Event*) { return false; };
  other->onTouchMoved = [&](Touch*, Event*) { ++moves; };
  events()->addEventListenerWithFixedPriority(other, 1);
  auto listeners = events()->getListenersForTarget(n);
  ASSERT_EQ(listeners.size(), 1u);
  Vec2 delta;
  // The cast holds because button() registers a touch listener. The delta is measured from the
  // previous point: (30 − 10, 15 − 5) = (20, 5).
  static_cast<EventListenerTouchOneByOne*>(listeners[0])->onTouchMoved = [&](Touch* t, Event*) { delta = t->getDelta(); };
  touchBegan({10, 10});
  touchMoved({30, 15});
  touchEnded({30, 15});
  EXPECT_EQ(moves, 0);
  EXPECT_EQ(delta, Vec2(20, 5));
  EXPECT_EQ(ended_.size(), 1u);
}

TEST_F(Events, ABeganWithoutTheEndOfThePreviousTouchCancelsIt) {
  Node* n = button("a", 0, 0, true);
  int cancels = 0;
  static_cast<EventListenerTouchOneByOne*>(events()->getListenersForTarget(n)[0])->onTouchCancelled =
      [&](Touch*, Event*) { ++cancels; };
  touchBegan({10, 10});
  touchBegan({20, 20});  // the end of the first was lost
  EXPECT_EQ(cancels, 1);
  // The cancelled touch must not count as ended, so one end is recorded for two beginnings.
  touchEnded({20, 20});
  EXPECT_EQ(ended_.size(), 1u);
  EXPECT_FALSE(touchEnded({20, 20}));  // nothing left to end
}

TEST_F(Events, HitTestingThroughATransformedTree) {
  Node* parent = Node::create();
  parent->setPosition(500, 500);
  parent->setRotation(45);
  parent->setScale(2, 0.5f);
  scene_->addChild(parent);
  Node* b = button("turned", 0, 0, true, true, 0, parent);
  // Centres the child on the parent's origin. The second tap is about 85 from it along the
  // stretched axis, within 100; the third is about 42 along the squashed one, beyond 25.
  b->setAnchorPoint({0.5f, 0.5f});
  // The centre of the child sits on the parent's origin whatever the parent's transform.
  EXPECT_TRUE(tap({500, 500}));
  // Along the parent's x axis (45° clockwise), inside 2 × 50 = 100 of stretch.
  EXPECT_TRUE(tap({500 + 60, 500 - 60}));
  // Along its y axis the child is squashed to 0.5 × 50 = 25.
  EXPECT_FALSE(tap({500 + 30, 500 + 30}));
  EXPECT_EQ(order_.size(), 2u);
}

TEST_F(Events, ListenersOfNodesNotRunningOrPausedGetNothing) {
  // The RefPtr keeps the node alive while it has no parent. Once added back it hears touches again
  // without a new registration.
  RefPtr<Node> n = button("a", 0, 0, true);
  n->removeFromParentAndCleanup(false);  // kept with its listener, but not running
  EXPECT_FALSE(tap({50, 50}));
  scene_->addChild(n.get());
  EXPECT_TRUE(tap({50, 50}));
  events()->pauseEventListenersForTarget(n.get());
  EXPECT_FALSE(tap({50, 50}));
  events()->resumeEventListenersForTarget(n.get());
  EXPECT_TRUE(tap({50, 50}));
  n->removeFromParent();  // with clean-up the listener goes
  EXPECT_TRUE(events()->getListenersForTarget(n.get()).empty());
}

TEST_F(Events, NodeRemovedInsideItsOwnTouchCallback) {
  Node* n = button("gone", 0, 0, true);
  auto* l = static_cast<EventListenerTouchOneByOne*>(events()->getListenersForTarget(n)[0]);
  // Replaces the recording callback, so "gone" does not appear in order_. It removes its own node
  // in the middle of the dispatch and must not use the node afterwards; by returning true it still
  // swallows that first touch.
  l->onTouchBegan = [n](Touch*, Event*) {
    n->removeFromParent();
    return true;
  };
  button("below", 0, 0, true);
  scene_->getChildByName("below")->setLocalZOrder(-1);
  frame();  // the node is freed with the pool
  EXPECT_TRUE(tap({50, 50}));
  frame();
  EXPECT_EQ(scene_->getChildByName("gone"), nullptr);
  EXPECT_TRUE(tap({50, 50}));
  EXPECT_EQ(order_, (std::vector<std::string>{"below"}));
}

TEST_F(Events, ListenersAddedOrRemovedDuringADispatch) {
  Node* a = button("a", 0, 0, false);
  Node* b = button("b", 0, 0, false);
  // Puts b under a, so a's callback runs first and can remove b's listener before its turn.
  b->setLocalZOrder(-1);
  int lateCalls = 0;
  auto* la = static_cast<EventListenerTouchOneByOne*>(events()->getListenersForTarget(a)[0]);
  la->onTouchBegan = [&, b](Touch*, Event*) {
    events()->removeEventListenersForTarget(b);
    auto* late = EventListenerTouchOneByOne::create();
    // Counts the call and then returns false, so the touch passes on.
    late->onTouchBegan = [&](Touch*, Event*) { return ++lateCalls, false; };
    events()->addEventListenerWithFixedPriority(late, -1);
    return false;
  };
  tap({50, 50});
  EXPECT_TRUE(order_.empty());  // b was removed before its turn
  EXPECT_EQ(lateCalls, 0);      // added during the dispatch: next time
  // The first late listener, at priority −1, now runs before a. Then a's callback adds a second
  // one, which must wait in its turn, so the count is 1 and not 2.
  tap({50, 50});
  EXPECT_EQ(lateCalls, 1);
}

TEST_F(Events, KeyboardBackKeyAndCustomEvents) {
  std::vector<int> keys;
  auto* k = EventListenerKeyboard::create();
  k->onKeyReleased = [&](int code, Event*) { keys.push_back(code); };
  events()->addEventListenerWithSceneGraphPriority(k, scene_);
  events()->dispatchKey(kKeyBack, true);
  // Just the release has a handler, so the press before it leaves no entry.
  events()->dispatchKey(kKeyBack, false);
  EXPECT_EQ(keys, (std::vector<int>{6}));

  int value = 41;
  std::vector<int> seen;
  auto* l = events()->addCustomEventListener("__spin__over__handler", [&](EventCustom* e) {
    // The event carries a pointer to the sender's own value, so the handler raises it in place
    // from 41 to 42.
    seen.push_back(++*static_cast<int*>(e->getUserData()));
  });
  events()->dispatchCustomEvent("__spin__over__handler", &value);
  events()->dispatchCustomEvent("other", &value);
  EXPECT_EQ(seen, (std::vector<int>{42}));
  events()->removeEventListener(l);
  events()->dispatchCustomEvent("__spin__over__handler", &value);
  EXPECT_EQ(seen.size(), 1u);
}

TEST_F(Events, CustomListenerOfANodeLeavesWithIt) {
  Node* n = Node::create();
  scene_->addChild(n);
  int calls = 0;
  auto* l = EventListenerCustom::create("ping", [&](EventCustom*) { ++calls; });
  events()->addEventListenerWithSceneGraphPriority(l, n);
  events()->dispatchCustomEvent("ping");
  // Removal with clean-up takes the custom listener along, so the second ping goes unheard.
  n->removeFromParent();
  events()->dispatchCustomEvent("ping");
  EXPECT_EQ(calls, 1);
}

TEST_F(Events, AListenerIsRegisteredOnce) {
  Node* n = button("a", 0, 0, true);
  EventListener* l = events()->getListenersForTarget(n)[0];
  // Adding a registered listener again must be refused with a log entry and leave the count at
  // one.
  events()->addEventListenerWithFixedPriority(l, 3);
  EXPECT_TRUE(log_.contains("only once"));
  EXPECT_EQ(events()->listenerCount(), 1u);
}

}  // namespace
