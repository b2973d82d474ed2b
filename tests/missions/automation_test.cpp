// The desktop program's view of the missions: the "missions" command and scene.
#include <gtest/gtest.h>

#include "missions/automation.h"
#include "missions/mission_dialog.h"
#include "missions/missiong_status.h"
#include "missions_fixture.h"
#include "platform/automation/shell.h"
#include "platform/label.h"

using namespace engine;

namespace mzo::testing {
namespace {

using MissionsAutomation = MissionsTest;

TEST_F(MissionsAutomation, CommandReportsTheLineAndAdoptsACurrentMission) {
  // A request without "current" only reads: the answer shows t0 with its full count of 10 and no
  // finished missions.
  Json::Value answer = missions::missionsCommand(Json::Value(Json::objectValue));
  EXPECT_EQ(answer["count"].asInt(), 71);
  EXPECT_EQ(answer["current"]["key"].asString(), "t0");
  EXPECT_EQ(answer["current"]["account"].asInt64(), 10);
  EXPECT_EQ(answer["finished"].size(), 0u);

  // Adopting mission 7 marks the seven missions before it as finished, so "finished" lists the
  // indices 0 to 6 and the adopted one starts at its definition count.
  Json::Value adopt(Json::objectValue);
  adopt["current"] = 7;
  answer = missions::missionsCommand(adopt);
  EXPECT_EQ(answer["current"]["key"].asString(), "t7");
  EXPECT_EQ(answer["current"]["account"].asInt64(), manager()->definitionCount("t7"));
  ASSERT_EQ(answer["finished"].size(), 7u);
  for (Json::ArrayIndex i = 0; i < 7; ++i) EXPECT_EQ(answer["finished"][i].asInt(), static_cast<int>(i));

  // 71 is one past the last mission, t70, and -1 lies before the first. "3" and 2.5 are refused
  // for their JSON type, although "3" would name a mission if it were converted.
  for (Json::Value bad : {Json::Value(71), Json::Value(-1), Json::Value("3"), Json::Value(2.5)}) {
    adopt["current"] = bad;
    answer = missions::missionsCommand(adopt);
    EXPECT_FALSE(answer["ok"].asBool()) << bad.toStyledString();
  }
  EXPECT_EQ(manager()->getLastTask().key, "t7") << "a refused command changes nothing";
}

TEST_F(MissionsAutomation, SceneOpensTheDialogAndFliesItIntoThePanel) {
  missions::registerAutomation();
  // The mission index has to be stored before the scene is built, because the dialog's text comes
  // from it. Mission 4 belongs to machine 2, which is why the game id reads 2 below.
  store().setInt(keys::taskid, 4);
  Scene* scene = runScene(createAutomationScene("missions"));
  ASSERT_NE(scene, nullptr);
  Node* canvas = scene->getChildByName("canvas");
  auto* dialog = dynamic_cast<MissionDialog*>(canvas->getChildByName("mission_dialog"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->getPanel()->getText()->getString(), "Max Spin 21 times");
  EXPECT_EQ(store().getInt(keys::gameid, 0), 2);
  // The dialog leaves its parent during the flight, so this reference keeps the node alive for the
  // getParent() check afterwards.
  RefPtr<MissionDialog> keep(dialog);
  // The flight starts 3 s after opening: 2.9 s is just before it and 3.1 s just after. The flight
  // then takes 144 frames, 2.4 s, so another 2.5 s covers the removal.
  advance(2.9);
  EXPECT_FALSE(dialog->isStarted());
  advance(0.2);
  EXPECT_TRUE(dialog->isStarted());
  advance(2.5);
  EXPECT_EQ(dialog->getParent(), nullptr);
  MissiongStatus* panel = nullptr;
  // Searching just the direct children of the canvas finds the scene's own panel. The dialog has a
  // panel of the same type, but that one sits deeper, inside the dialog.
  for (Node* child : canvas->getChildren())
    if (auto* p = dynamic_cast<MissiongStatus*>(child)) panel = p;
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->getText()->getString(), "Max Spin 21 times");
  EXPECT_EQ(panel->getPosition(), Vec2(1067, 84)) << "the shake puts it back";
}

}  // namespace
}  // namespace mzo::testing
