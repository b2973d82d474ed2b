#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>

#include <json/reader.h>
#include <json/writer.h>
#include <json/value.h>

#include <gtest/gtest.h>

#include "platform/actions.h"
#include "platform/automation/shell.h"
#include "platform/game_thread.h"
#include "platform/texture.h"
#include "platform/label.h"
#include "platform/menu.h"
#include "platform/misc_nodes.h"
#include "platform/scene.h"
#include "support/engine_fixture.h"
#include "support/temp_dir.h"

using namespace engine;

namespace {

// Expects one JSON value on each line. The jsoncpp stream operator throws on text it cannot parse,
// so a malformed answer ends the test with an exception instead of passing as a null value.
std::vector<Json::Value> parseLines(const std::string& text) {
  std::vector<Json::Value> out;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    Json::Value v;
    std::istringstream one(line);
    one >> v;
    out.push_back(v);
  }
  return out;
}

// A canvas layer with a tap counter and a menu whose "play" item counts taps.
Scene* counterScene() {
  Scene* scene = Scene::create();
  Layer* root = Layer::create();
  root->setName("canvas");
  root->setContentSize({1920, 1080});
  scene->addChild(root);
  Label* counter = Label::createWithSystemFont("taps: 0", "Arial", 40);
  counter->setName("counter");
  counter->setPosition(960, 420);
  root->addChild(counter);
  // The count is on the heap because the callback outlives this function. The lambda copies the
  // shared pointer, so each copy of the callback raises the same number; the label is held only as
  // a raw pointer, which is good as long as it stays in the scene beside the menu.
  auto taps = std::make_shared<int>(0);
  auto* play = MenuItemSprite::create(LayerColor::create({60, 160, 90, 255}, 240, 80),
                                      LayerColor::create({30, 90, 50, 255}, 240, 80), [=](Ref*) {
                                        counter->setString("taps: " + std::to_string(++*taps));
                                      });
  play->setName("play");
  play->setPosition(960, 300);
  Menu* menu = Menu::create({play});
  menu->setName("menu");
  // With the menu at the origin of the canvas layer, the item's own position (960, 300) is also
  // its canvas position, which is where the tests tap.
  menu->setPosition(0, 0);
  root->addChild(menu);
  return scene;
}

class Shell : public mzo::testing::EngineTest {
 protected:
  // Runs a whole script through a shell of its own and returns the answers in order. The status is
  // written only when the caller passes a pointer for it.
  std::vector<Json::Value> run(const std::string& script, int* status = nullptr) {
    std::istringstream in(script);
    std::ostringstream out;
    AutomationShell shell;
    int rc = shell.run(in, out);
    if (status) *status = rc;
    return parseLines(out.str());
  }
};

TEST_F(Shell, EveryLineAnswersOnceAndBadLinesCarryTheirNumber) {
  runScene();
  int status = 0;
  auto answers = run(
      "{\"cmd\":\"advance\",\"seconds\":0.5}\n"
      "\n"
      "{\"cmd\":\"advance\"\n"
      "[1,2]\n"
      "{\"cmd\":\"fly\"}\n"
      "{\"cmd\":\"tap\",\"x\":\"a\",\"y\":1}\n"
      "{\"cmd\":\"touch\",\"phase\":\"hover\",\"x\":1,\"y\":1}\n"
      "{\"cmd\":\"advance\",\"seconds\":-1}\n"
      "{\"cmd\":\"touch\",\"phase\":{},\"x\":1,\"y\":1}\n"
      "{\"cmd\":\"quit\"}\n"
      "{\"cmd\":\"advance\",\"seconds\":1}\n",
      &status);
  ASSERT_EQ(answers.size(), 9u);  // the blank line is skipped, nothing after quit is read
  EXPECT_TRUE(answers[0]["ok"].asBool());
  EXPECT_EQ(answers[0]["frames"].asUInt64(), 31u);  // the entering frame plus 30
  const int badLines[] = {3, 4, 5, 6, 7, 8, 9};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(answers[1 + i]["ok"].asBool());
    EXPECT_EQ(answers[1 + i]["line"].asInt(), badLines[i]);
    EXPECT_FALSE(answers[1 + i]["error"].asString().empty());
  }
  EXPECT_TRUE(answers[8]["ok"].asBool());
  // One failed line is enough for status 1, even though the script goes on and ends with a
  // successful quit.
  EXPECT_EQ(status, 1);
}

TEST_F(Shell, HostileLinesGetOneErrorAnswerEach) {
  runScene();
  registerAutomationCommand("odd", [](const Json::Value&) {
    Json::Value v;
    v["ok"] = "yes";  // a handler's "ok" of the wrong kind counts as a failure
    return v;
  });
  // Deep nesting, raw bytes, very long lines, numbers too large for their use and values of the
  // wrong JSON type. The entry of raw bytes passes its length of 10 because it starts with a zero
  // byte: built from the pointer alone it would be an empty string, hence a blank line with no
  // answer, and the count below would be off by one.
  const std::string lines[] = {
      std::string(5000, '[') + std::string(5000, ']'),
      [] {
        std::string s;
        for (int i = 0; i < 3000; ++i) s += "{\"a\":";
        return s + "1" + std::string(3000, '}');
      }(),
      std::string("\x00\xff\xfe{\x01\"cmd\"", 10),
      std::string(10 << 20, 'x'),
      "{\"cmd\":\"" + std::string(1 << 20, 'q') + "\"}",
      "{\"cmd\":\"advance\",\"seconds\":NaN}",
      "{\"cmd\":\"advance\",\"seconds\":1e400}",
      "{\"cmd\":\"advance\",\"seconds\":1e300}",
      "{\"cmd\":\"tap\",\"x\":1e300,\"y\":0}",
      "{\"cmd\":\"key\",\"code\":99999999999}",
      "{\"cmd\":\"key\",\"code\":\"6\"}",
      "{\"cmd\":7}",
      "{\"cmd\":\"tree\",\"name\":[1]}",
      "\"tree\"",
      "{\"cmd\":\"odd\"}",
  };
  std::string script;
  // No entry contains a newline, so entry i becomes script line i + 1, the number its answer has
  // to carry.
  for (const auto& line : lines) script += line + "\n";
  int status = 0;
  auto answers = run(script, &status);
  unregisterAutomationCommand("odd");
  ASSERT_EQ(answers.size(), std::size(lines));
  for (size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(answers[i]["ok"].asBool());
    EXPECT_EQ(answers[i]["line"].asUInt64(), i + 1);
  }
  EXPECT_EQ(status, 1);
  // The single frame is the one that entered the scene in runScene. The refused advance lines must
  // fail before they step the clock.
  EXPECT_EQ(director()->getTotalFrames(), 1u);  // nothing advanced the clock
}

TEST_F(Shell, TreeDescribesTheRunningSceneInCanvasCoordinates) {
  runScene(counterScene());
  // Starts as a failure, so the zero expected below can only have been written by run.
  int status = 1;
  auto answers = run("{\"cmd\":\"tap\",\"x\":960,\"y\":300}\n{\"cmd\":\"tree\"}\n", &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_TRUE(answers[0]["claimed"].asBool());
  const Json::Value& tree = answers[1]["tree"];
  EXPECT_EQ(tree["kind"].asString(), "Scene");
  // Find the counter label and the play button under the canvas layer.
  const Json::Value* counter = nullptr;
  // Both pointers lead into the JSON held by answers, so answers must stay unchanged while they
  // are in use.
  const Json::Value* play = nullptr;
  for (const auto& layer : tree["children"]) {
    for (const auto& node : layer["children"]) {
      if (node["name"] == "counter") counter = &node;
      if (node["name"] == "menu")
        for (const auto& item : node["children"])
          if (item["name"] == "play") play = &item;
    }
  }
  ASSERT_NE(counter, nullptr);
  // The tap stands before the tree in the same script, and its callback has already changed the
  // label when the tree is written.
  EXPECT_EQ((*counter)["text"].asString(), "taps: 1");
  EXPECT_EQ((*counter)["kind"].asString(), "Label");
  ASSERT_NE(play, nullptr);
  EXPECT_EQ((*play)["position"][0].asFloat(), 960);
  EXPECT_EQ((*play)["position"][1].asFloat(), 300);
  EXPECT_EQ((*play)["kind"].asString(), "MenuItemSprite");
  EXPECT_EQ((*play)["size"][0].asFloat(), 240);
  EXPECT_TRUE((*play)["visible"].asBool());
  EXPECT_EQ((*play)["opacity"].asInt(), 255);
}

TEST_F(Shell, CountsFollowWhatIsAliveAndTheTreeCarriesThem) {
  Scene* scene = runScene(counterScene());
  auto before = run("{\"cmd\":\"tree\"}\n{\"cmd\":\"counts\"}\n");
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(before[0]["counts"], before[1]["counts"]) << "tree and counts agree";
  EXPECT_GT(before[1]["rss_kib"].asInt64(), 0);
  // A copy taken before anything is added. Later checks compare against it instead of fixed
  // numbers, so whatever the fixture itself keeps alive does not matter.
  const Json::Value base = before[1]["counts"];
  // A node off the scene that something still holds, a picture, a timer, a running action.
  RefPtr<Node> kept(Node::create());
  Texture2D* picture = TextureCache::shared().registerTexture("shell-counts.png", {10, 20});
  ASSERT_NE(picture, nullptr);
  scene->schedule([](float) {}, 1.0f, "shell-counts-timer");
  scene->runAction(RepeatForever::create(RotateBy::create(1.0f, 90)));
  // Some frames run before the counting, so the autorelease pool has let go of its references and
  // a node that is still counted is held by something else.
  auto during = run("{\"cmd\":\"advance\",\"seconds\":0.1}\n"
                    "{\"cmd\":\"counts\",\"timers\":true,\"pictures\":true,\"detached\":true}\n");
  ASSERT_EQ(during.size(), 2u);
  const Json::Value& c = during[1]["counts"];
  EXPECT_EQ(c["nodes"].asUInt64(), base["nodes"].asUInt64() + 1);
  EXPECT_EQ(c["textures"].asUInt64(), base["textures"].asUInt64() + 1);
  // The picture is 10 by 20 at four bytes a pixel, so the total has to rise by 800 bytes.
  EXPECT_EQ(c["texture_bytes"].asUInt64(), base["texture_bytes"].asUInt64() + 10 * 20 * 4);
  EXPECT_EQ(c["scheduled"].asUInt64(), base["scheduled"].asUInt64() + 1);
  EXPECT_EQ(c["actions"].asUInt64(), base["actions"].asUInt64() + 1);
  // Detached nodes are grouped by C++ type name. The one plain node is the one that only kept
  // holds.
  EXPECT_EQ(during[1]["detached"]["engine::Node"].asInt(), 1) << during[1]["detached"];
  bool timer = false, named = false;
  for (const auto& key : during[1]["timers"]) timer |= key == "shell-counts-timer";
  for (const auto& name : during[1]["pictures"]) named |= name == "shell-counts.png";
  EXPECT_TRUE(timer);
  EXPECT_TRUE(named);
  // Let go of each: the counts come back.
  kept.reset();
  TextureCache::shared().removeTextureForKey("shell-counts.png");
  scene->unschedule("shell-counts-timer");
  scene->stopAllActions();
  auto after = run("{\"cmd\":\"advance\",\"seconds\":0.1}\n{\"cmd\":\"counts\"}\n");
  ASSERT_EQ(after.size(), 2u);
  // Compares the whole counts object, so a count that was not checked above must also be back
  // where it began.
  EXPECT_EQ(after[1]["counts"], base);
}

TEST_F(Shell, FramesAnswerTheirWallTime) {
  runScene(counterScene());
  const uint64_t start = director()->getTotalFrames();
  auto answers = run("{\"cmd\":\"frames\",\"count\":120}\n{\"cmd\":\"frames\",\"count\":0}\n"
                     "{\"cmd\":\"frames\",\"count\":\"many\"}\n");
  ASSERT_EQ(answers.size(), 3u);
  const Json::Value& f = answers[0];
  ASSERT_TRUE(f["ok"].asBool()) << f;
  EXPECT_EQ(f["count"].asInt(), 120);
  // Read after all three lines have run, so the exact total also shows that the refused counts, 0
  // and "many", ran no frame.
  EXPECT_EQ(director()->getTotalFrames(), start + 120) << "each frame on the manual clock";
  EXPECT_GE(f["median_ms"].asDouble(), 0);
  // Only the order of the figures is checked, since the real time a frame takes differs from
  // machine to machine.
  EXPECT_LE(f["median_ms"].asDouble(), f["p99_ms"].asDouble());
  EXPECT_LE(f["p99_ms"].asDouble(), f["max_ms"].asDouble());
  EXPECT_FALSE(answers[1]["ok"].asBool());
  EXPECT_FALSE(answers[2]["ok"].asBool());
}

TEST_F(Shell, TreeOfOneNamedSubtree) {
  runScene(counterScene());
  auto answers = run("{\"cmd\":\"tree\",\"name\":\"counter\"}\n{\"cmd\":\"tree\",\"name\":\"nobody\"}\n");
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0]["tree"]["text"].asString(), "taps: 0");
  EXPECT_FALSE(answers[1]["ok"].asBool());
}

TEST_F(Shell, CanvasIsCentredInALargerDesign) {
  director()->setDesignResolutionSize(2220, 1080);
  // A design 2220 wide leaves 300 beside the 1920 canvas, 150 on each side, so canvas x 0 is world
  // x 150. The heights are equal, so y passes through unchanged in both directions.
  EXPECT_EQ(AutomationShell::canvasToWorld({0, 0}), Vec2(150, 0));
  EXPECT_EQ(AutomationShell::worldToCanvas({150, 10}), Vec2(0, 10));
}

TEST_F(Shell, RegisteredCommandsExtendTheShell) {
  runScene();
  // The handler sets no "ok", yet the answer has it true: the shell adds it when the handler
  // leaves it out.
  registerAutomationCommand("echo", [](const Json::Value& c) {
    Json::Value v;
    v["said"] = c["text"];
    return v;
  });
  // A handler can refuse by setting "ok" to false. Its error text is kept as it is, and the shell
  // adds the line number.
  registerAutomationCommand("refuse", [](const Json::Value&) {
    Json::Value v;
    v["ok"] = false;
    v["error"] = "not now";
    return v;
  });
  // The return type is spelled out because a body that only throws would deduce void, which does
  // not fit a handler returning a value. The shell turns the exception into an error answer
  // containing its message and goes on to the next line.
  registerAutomationCommand("explode", [](const Json::Value&) -> Json::Value { throw std::runtime_error("boom"); });
  int status = 0;
  auto answers = run("{\"cmd\":\"echo\",\"text\":\"hi\"}\n{\"cmd\":\"refuse\"}\n{\"cmd\":\"explode\"}\n{\"cmd\":\"commands\"}\n", &status);
  // Unregistering comes before the first ASSERT, which leaves the test at once when it fails and
  // would otherwise leave the handlers registered for later tests. It comes after the run because
  // the last line lists the commands.
  unregisterAutomationCommand("echo");
  unregisterAutomationCommand("refuse");
  unregisterAutomationCommand("explode");
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_TRUE(answers[0]["ok"].asBool());
  EXPECT_EQ(answers[0]["said"].asString(), "hi");
  EXPECT_EQ(answers[1]["error"].asString(), "not now");
  EXPECT_EQ(answers[1]["line"].asInt(), 2);
  EXPECT_NE(answers[2]["error"].asString().find("boom"), std::string::npos);
  bool listed = false;
  for (const auto& name : answers[3]["commands"]) listed |= name.asString() == "echo";
  EXPECT_TRUE(listed);
  EXPECT_EQ(status, 1);
}

// What the shell catches still shows: a command that throws (anything) and a posted task that
// throws each add one to "errors" in the counts answer.
TEST_F(Shell, CaughtExceptionsAreCountedInTheCountsAnswer) {
  runScene();
  registerAutomationCommand("explode", [](const Json::Value&) -> Json::Value { throw std::runtime_error("boom"); });
  registerAutomationCommand("explode_oddly", [](const Json::Value&) -> Json::Value { throw 42; });
  registerAutomationCommand("post_bomb", [](const Json::Value&) {
    runOnGameThread([] { throw std::runtime_error("late boom"); });
    return Json::Value();
  });
  auto answers = run(
      "{\"cmd\":\"counts\"}\n{\"cmd\":\"advance\",\"seconds\":0.1}\n{\"cmd\":\"counts\"}\n{\"cmd\":\"explode\"}\n"
      "{\"cmd\":\"explode_oddly\"}\n{\"cmd\":\"counts\"}\n{\"cmd\":\"post_bomb\"}\n{\"cmd\":\"advance\",\"seconds\":0.1}\n"
      "{\"cmd\":\"counts\"}\n");
  unregisterAutomationCommand("explode");
  unregisterAutomationCommand("explode_oddly");
  unregisterAutomationCommand("post_bomb");
  ASSERT_EQ(answers.size(), 9u);
  const Json::UInt64 base = answers[0]["errors"].asUInt64();
  ASSERT_TRUE(answers[0]["errors"].isIntegral());
  EXPECT_EQ(answers[2]["errors"].asUInt64(), base) << "a quiet frame adds nothing";
  EXPECT_FALSE(answers[3]["ok"].asBool());
  EXPECT_EQ(answers[5]["errors"].asUInt64(), base + 2) << answers[4];
  EXPECT_EQ(answers[8]["errors"].asUInt64(), base + 3);
  EXPECT_NE(answers[8]["last_error"].asString().find("late boom"), std::string::npos) << answers[8];
}

// "scene" is the shell's own: a headless run with no window backend can switch scenes.
TEST_F(Shell, SceneCommandReplacesTheRunningSceneWithARegisteredOne) {
  runScene();
  registerAutomationScene("shell-test-scene", [] {
    Scene* scene = Scene::create();
    scene->setName("shell-test-scene");
    return scene;
  });
  int status = 0;
  // The tree on the second line already shows the new scene, with no advance in between. An
  // unknown name and a missing name are both errors, and either one makes the status 1.
  auto answers = run("{\"cmd\":\"scene\",\"name\":\"shell-test-scene\"}\n{\"cmd\":\"tree\"}\n"
                     "{\"cmd\":\"scene\",\"name\":\"nope\"}\n{\"cmd\":\"scene\"}\n", &status);
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_TRUE(answers[0]["ok"].asBool()) << answers[0].toStyledString();
  EXPECT_EQ(answers[1]["tree"]["name"].asString(), "shell-test-scene");
  EXPECT_EQ(answers[2]["error"].asString(), "no scene named \"nope\"");
  EXPECT_FALSE(answers[3]["ok"].asBool());
  EXPECT_EQ(status, 1);
}

}  // namespace

