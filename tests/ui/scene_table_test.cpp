#include "ui/scene_table.h"

#include <gtest/gtest.h>

#include "platform/device.h"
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
  scenes::set(scenes::Opener::Game, [](int id) -> engine::Scene* { return id == 1 ? engine::Scene::create() : nullptr; });
  EXPECT_EQ(scenes::open(scenes::Opener::Game, 11), nullptr);
  EXPECT_EQ(scenes::open(scenes::Opener::ChestGame), nullptr);
  const auto& boxes = engine::Device::recordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].message, "No avaliable game");
  EXPECT_EQ(boxes[1].message, "No avaliable game");
  EXPECT_FALSE(scenes::has(scenes::Opener::ChestGame));
}

}  // namespace
