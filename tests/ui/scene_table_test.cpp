/*
 * Exercises the table that maps an opener to a scene factory, first directly and then through the
 * automation shell's open command. The table and the recorded message boxes are shared by all
 * tests, so the fixture resets the table before and after each test and clears the boxes before
 * it. A factory that returns null and an opener without a factory end the same way: open returns
 * null and one message box is recorded.
 */
#include "ui/scene_table.h"

#include <gtest/gtest.h>

#include "platform/automation/shell.h"
#include "platform/device.h"
#include "ui/automation.h"
#include "platform/scene.h"
#include "support/ui_fixture.h"

namespace {

class SceneTableTest : public mzo::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    scenes::reset();
    engine::Device::clearRecordedMessageBoxes();
  }
  void TearDown() override {
    scenes::reset();
    UiTest::TearDown();
  }
};

TEST_F(SceneTableTest, RegisteredFactoryGetsTheMachineId) {
  int asked = 0;
  scenes::set(scenes::Opener::Game, [&](int id) -> engine::Scene* {
    asked = id;
    return engine::Scene::create();
  });
  ASSERT_TRUE(scenes::has(scenes::Opener::Game));
  EXPECT_NE(scenes::open(scenes::Opener::Game, 7), nullptr);
  EXPECT_EQ(asked, 7);
  EXPECT_TRUE(engine::Device::recordedMessageBoxes().empty());
}

TEST_F(SceneTableTest, MissingOrRefusingEntryAnswersNoAvailableGame) {
  // The factory accepts id 1 alone, so 11 reaches it and is refused, while ChestGame has no
  // factory to ask. Both must give null and the same text.
  scenes::set(scenes::Opener::Game, [](int id) -> engine::Scene* { return id == 1 ? engine::Scene::create() : nullptr; });
  EXPECT_EQ(scenes::open(scenes::Opener::Game, 11), nullptr);
  EXPECT_EQ(scenes::open(scenes::Opener::ChestGame), nullptr);
  const auto& boxes = engine::Device::recordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].message, "No avaliable game");
  EXPECT_EQ(boxes[1].message, "No avaliable game");
  EXPECT_FALSE(scenes::has(scenes::Opener::ChestGame));
}

TEST_F(SceneTableTest, OpenCommandReplacesOrPushesThroughTheTable) {
  ui::registerAutomation();
  auto named = [](const char* name) {
    engine::Scene* scene = engine::Scene::create();
    scene->setName(name);
    return scene;
  };
  scenes::set(scenes::Opener::Game, [&](int id) { return id == 3 ? named("machine3") : nullptr; });
  scenes::set(scenes::Opener::BonusGame, [&](int) { return named("bonus"); });
  runScene();
  engine::AutomationShell shell;
  Json::Value r = shell.executeLine(R"({"cmd":"open","scene":"game","id":3})", 1);
  EXPECT_TRUE(r["ok"].asBool()) << r.toStyledString();
  EXPECT_EQ(director()->getRunningScene()->getName(), "machine3");
  r = shell.executeLine(R"({"cmd":"open","scene":"bonus-game"})", 2);
  EXPECT_TRUE(r["ok"].asBool()) << r.toStyledString();
  EXPECT_EQ(director()->getRunningScene()->getName(), "bonus");
  // Popping can bring machine3 back only if bonus-game was pushed on top of it; had it replaced
  // the running scene, there would be nothing to return to.
  director()->popScene();
  advance(0.1);
  EXPECT_EQ(director()->getRunningScene()->getName(), "machine3");

  // The factory refuses id 4, and the shell passes the box text on as its error. One box in total
  // also shows that the two successful opens recorded none.
  r = shell.executeLine(R"({"cmd":"open","scene":"game","id":4})", 3);
  EXPECT_FALSE(r["ok"].asBool());
  EXPECT_EQ(r["error"].asString(), "No avaliable game");
  ASSERT_EQ(engine::Device::recordedMessageBoxes().size(), 1u);
  // An unknown scene name and an id sent as a string must both fail without touching the running
  // scene.
  for (const char* bad : {R"({"cmd":"open","scene":"casino"})", R"({"cmd":"open","scene":"game","id":"3"})"})
    EXPECT_FALSE(shell.executeLine(bad, 4)["ok"].asBool()) << bad;
  EXPECT_EQ(director()->getRunningScene()->getName(), "machine3");
}

}  // namespace
