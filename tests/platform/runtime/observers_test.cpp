// What a recorder hears: every frame's step, every touch and key from outside, every command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <json/value.h>

#include "platform/automation/shell.h"
#include "platform/event_listener.h"
#include "platform/node.h"
#include "support/engine_fixture.h"

namespace {

using engine::EventDispatcher;
using engine::EventTouch;

class Observers : public mzo::testing::EngineTest {
 protected:
  // Each observer set in these tests captures locals of the test body by reference, so all three
  // are cleared before the base fixture tears down; one left installed would be called with
  // references to a finished stack frame.
  void TearDown() override {
    director()->setFrameObserver({});
    events()->setInputObserver({});
    engine::setAutomationObserver({});
    EngineTest::TearDown();
  }
};

TEST_F(Observers, TheFrameObserverHearsEachStepBeforeTheFrameRuns) {
  std::vector<std::pair<float, uint64_t>> heard;
  // The frame total is read inside the observer, so an entry shows how many frames were already
  // counted when it was called: mainLoop(0) records (0, 0), and the second of the two steps from
  // advance sees 2.
  director()->setFrameObserver([&](float dt) { heard.emplace_back(dt, director()->getTotalFrames()); });
  director()->mainLoop(0);
  director()->advance(2 * engine::Director::kFrameSeconds);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0], std::make_pair(0.0f, uint64_t{0}));
  EXPECT_FLOAT_EQ(heard[1].first, static_cast<float>(engine::Director::kFrameSeconds));
  EXPECT_EQ(heard[2].second, 2u);
}

// Touches a handler sends on (a button that forwards its touch) are its own, not input.
TEST_F(Observers, OnlyTouchesAndKeysFromOutsideAreHeard) {
  engine::Scene* scene = runScene();
  engine::Node* pad = engine::Node::create();
  pad->setContentSize({1920, 1080});
  scene->addChild(pad);
  auto* listener = engine::EventListenerTouchOneByOne::create();
  listener->onTouchBegan = [](engine::Touch*, engine::Event*) {
    events()->dispatchKey(6, true);
    return true;
  };
  events()->addEventListenerWithSceneGraphPriority(listener, pad);
  std::vector<EventDispatcher::Input> heard;
  events()->setInputObserver([&](const EventDispatcher::Input& in) { heard.push_back(in); });
  events()->dispatchTouch(EventTouch::Phase::Began, 3, {100, 200});
  events()->dispatchTouch(EventTouch::Phase::Ended, 3, {100, 200});
  events()->dispatchKey(6, false);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].kind, EventDispatcher::Input::Kind::Touch);
  EXPECT_EQ(heard[0].id, 3);
  EXPECT_FLOAT_EQ(heard[0].location.y, 200);
  EXPECT_EQ(heard[1].phase, EventTouch::Phase::Ended);
  EXPECT_EQ(heard[2].kind, EventDispatcher::Input::Kind::Key);
  EXPECT_FALSE(heard[2].pressed);
}

TEST_F(Observers, TheShellObserverHearsNestedCommandsBeginAndEnd) {
  engine::registerAutomationCommand("observers-outer", [](const Json::Value&) {
    // A second shell runs a command from inside a handler of the first. The observer is set for
    // the process, not for one shell, so it hears the inner command between the outer one's begin
    // and end, like matching brackets.
    engine::AutomationShell inner;
    Json::Value c;
    c["cmd"] = "advance";
    c["seconds"] = 0;
    inner.execute(c);
    return Json::Value();
  });
  std::vector<std::string> heard;
  engine::setAutomationObserver([&](const Json::Value& c, bool begin) {
    std::string entry = begin ? "+" : "-";
    entry += c["cmd"].asString();
    heard.push_back(entry);
  });
  engine::AutomationShell shell;
  shell.executeLine(R"({"cmd":"observers-outer"})", 1);
  // Registration is not tied to a shell's lifetime, so the test takes its command out again
  // itself.
  engine::unregisterAutomationCommand("observers-outer");
  EXPECT_EQ(heard, (std::vector<std::string>{"+observers-outer", "+advance", "-advance", "-observers-outer"}));
}

}  // namespace
