/*
 * Checks that app::wirePlayScene and app::wireLobby connect the factory functions of the play
 * scene, the lobby and the chest game to the real widgets. Each test calls one of them first, then
 * creates nodes through the seams and looks for the concrete classes. Prizes and booster choices
 * come back through callbacks given at creation.
 */
#include "app/lobby_wiring.h"
#include "app/play_wiring.h"

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "dialogs/offer_dialogs.h"
#include "lobby/seams.h"
#include "lobby/title.h"
#include "minigames/chest_box.h"
#include "minigames/slot_bonus.h"
#include "minigames/title_seam.h"
#include "panels/shared_panel.h"
#include "ui/bmfont_ex.h"
#include "play/seams.h"

namespace {

class WiringTest : public mzo::testing::AppTest {
 protected:
  // The play, lobby and title factories are state that outlives a test. All three are cleared
  // before the base teardown, so no test relies on wiring left by an earlier one.
  void TearDown() override {
    play::resetSeams();
    lobby::resetSeams();
    minigames::setTitleFactory(nullptr);
    AppTest::TearDown();
  }
};

TEST_F(WiringTest, TheMachineGetsTheRealTitleBarAndItsBoostButton) {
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

TEST_F(WiringTest, ABoosterChoiceReachesThePlaySceneAsItsMultiplier) {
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

TEST_F(WiringTest, TheLobbyGetsTheRealSlotBonusChestBoxAndPanels) {
  app::wireLobby();
  // Both start at -1, which the prize call below does not pass, so a callback that never ran
  // cannot look like a result.
  int64_t coins = -1, gems = -1;
  engine::Node* game = lobby::createSlotBonus([&](int64_t c, int64_t g) {
    coins = c;
    gems = g;
  });
  auto* slotBonus = dynamic_cast<SBGame*>(game);
  ASSERT_NE(slotBonus, nullptr);
  ASSERT_TRUE(slotBonus->prizeCallback);
  slotBonus->prizeCallback(550, 2);
  EXPECT_EQ(coins, 550);
  EXPECT_EQ(gems, 2);
  EXPECT_NE(dynamic_cast<LChestBox*>(lobby::createChestBox([] {})), nullptr);
  EXPECT_NE(dynamic_cast<FacebookPanel*>(lobby::createSocialPanel([] {})), nullptr);
  EXPECT_NE(dynamic_cast<MoinCoinPanel*>(lobby::createMoreCoinsPanel([] {})), nullptr);
}

TEST_F(WiringTest, TheChestGameShowsTheLobbyTitleBarInStyleZero) {
  app::wireLobby();
  ChestTitle* bar = minigames::createTitle(0, ChestTitle::Callbacks{});
  ASSERT_NE(bar, nullptr);
  // The title is a child of the bar and is not returned itself, so it is looked up by type among
  // the direct children.
  Title* title = nullptr;
  for (auto* child : bar->getChildren())
    if (auto* t = dynamic_cast<Title*>(child)) title = t;
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->getStyle(), 0);
  ASSERT_NE(title->getCoinCounter(), nullptr);
  // The counter's place as the chest game sees it is where the title draws it.
  engine::Node* counter = title->getCoinCounter();
  // The two positions are in different local coordinates, the bar's and those of the counter's
  // parent, so both are converted to world space before comparing; 0.01 allows for rounding.
  engine::Vec2 seen = bar->convertToWorldSpace(bar->coinCounterPosition());
  engine::Vec2 drawn = counter->getParent()->convertToWorldSpace(counter->getPosition());
  EXPECT_NEAR(seen.x, drawn.x, 0.01);
  EXPECT_NEAR(seen.y, drawn.y, 0.01);
  EXPECT_GT(drawn.y, 0);
}

}  // namespace
