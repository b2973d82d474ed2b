/*
 * Checks that app::wirePlayScene connects the play scene's factory functions to the real title bar
 * and booster dialog. Each test wires first, then creates a node through the play seam and casts
 * it to the concrete class. The callbacks passed in are the path back to the play scene.
 */
#include "app/play_wiring.h"

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "dialogs/offer_dialogs.h"
#include "lobby/title.h"
#include "play/seams.h"

namespace {

class PlayWiringTest : public mzo::testing::AppTest {
 protected:
  // The seams outlive a single test, so they are reset before the base teardown; otherwise the
  // next test would start with this wiring.
  void TearDown() override {
    play::resetSeams();
    AppTest::TearDown();
  }
};

TEST_F(PlayWiringTest, TheMachineGetsTheRealTitleBarAndItsBoostButton) {
  app::wirePlayScene();
  int home = 0;
  play::TitleCallbacks callbacks;
  callbacks.home = [&] { ++home; };
  engine::Node* title = play::createTitle(1, callbacks);
  ASSERT_NE(dynamic_cast<Title*>(title), nullptr);
  EXPECT_EQ(static_cast<Title*>(title)->getStyle(), 1);
  EXPECT_NE(play::titleBoostButton(title), nullptr);
  EXPECT_EQ(play::titleBoostButton(title), static_cast<Title*>(title)->getButton("boost"));
}

TEST_F(PlayWiringTest, ABoosterChoiceReachesThePlaySceneAsItsMultiplier) {
  app::wirePlayScene();
  int chosen = 0;
  play::BoostCallbacks callbacks;
  callbacks.choose = [&](int multiplier) { chosen = multiplier; };
  engine::Node* node = play::createBoostDialog(0, callbacks);
  auto* dialog = dynamic_cast<BoostDialog*>(node);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->selectCallback);
  // The dialog hands its handler the multiplier button, whose user tag is the multiplier.
  engine::Node* five = engine::Node::create();
  five->setUserTag(5);
  dialog->selectCallback(five);
  EXPECT_EQ(chosen, 5);
}

}  // namespace
