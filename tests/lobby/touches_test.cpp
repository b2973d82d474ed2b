// The lobby as the desktop program wires it (the real slot bonus, panels and store), played by
// touches through the dispatcher and the host's replies through the bridge.
#include <gtest/gtest.h>

#include "ads/ad_players.h"
#include "app/lobby_wiring.h"
#include "dialogs/store_dialog.h"
#include "lobby_fixture.h"
#include "minigames/slot_bonus.h"
#include "minigames/steering.h"
#include "minigames/title_seam.h"
#include "panels/shared_panel.h"
#include "platform/director.h"
#include "support/committed_settings.h"
#include "ui/bmfont_ex.h"

using namespace engine;

namespace mzo::testing {
namespace {

class WiredLobbyTest : public LobbyTest {
 protected:
  void SetUp() override {
    LobbyTest::SetUp();
    struct Pic {
      const char* name;
      float w, h;
    };
    for (Pic p : std::initializer_list<Pic>{{"sb_bg.png", 300, 110},          {"sb_slotbg.png", 280, 100},
                                            {"sb_light.png", 300, 300},       {"sb_coins_static.png", 200, 40},
                                            {"facebook_panel.png", 600, 720}, {"btn_store_video.png", 260, 100},
                                            {"btn_store_bubble.png", 300, 120}, {"img_coins_selection.png", 95, 68},
                                            {"panel_sheet.png", 512, 512}})
      picture(p.name, p.w, p.h);
    float y = 0;
    for (const char* f : {"fb_btn_share.png", "fb_btn_invite.png", "fb_btn_connect.png", "more_btn_apps.png",
                          "more_btn_video.png", "more_btn_chest.png"}) {
      engine::SpriteFrameCache::shared().registerFrame(f, "panel_sheet.png", {0, y, 260, 90});
      y += 80;
    }
    app::wireLobby();
  }
  void TearDown() override {
    RewardVideoPlayerBase::releaseChain();
    minigames::setTitleFactory(nullptr);
    LobbyTest::TearDown();
  }

  static Vec2 centreOf(Node* node) { return node->convertToWorldSpaceAR({}); }
  template <class T>
  static T* child(Node* parent) {
    for (Node* c : parent->getChildren())
      if (auto* t = dynamic_cast<T*>(c)) return t;
    return nullptr;
  }
  size_t asked(const std::string& name) const {
    size_t n = 0;
    for (const auto& m : host_->messages()) n += m.name == name;
    return n;
  }
  // The host's answer to a rewarded video: watched to its end.
  static void videoWatched(const std::string& name) {
    Json::Value reply(Json::objectValue);
    reply["status"] = 200;
    Dispather::receive(name, reply);
  }
  // The more-coins panel, opened by its button and unfolded.
  MoinCoinPanel* openMoreCoins(Lobby1* lobby) {
    if (!tapNode(lobby->getPanel()->getChildByName("btn_morecoins"))) return nullptr;
    frames(30);
    return dynamic_cast<MoinCoinPanel*>(lobby->getChildByTag(Lobby::kTagMoreCoins));
  }
  int64_t shownCoins(Lobby1* lobby) const { return lobby->getTitle()->getCoinCounter()->getTargetValue(); }
};

// The digits show from 3 s, the prize is reported at 5 s: a tap on the current node in between
// leaves the lobby. The prize of the digits shown is paid and the new period runs all the same.
TEST_F(WiredLobbyTest, LeavingTheLobbyWhileTheSlotBonusShowsItsDigitsKeepsPrizeAndPeriod) {
  Lobby1* lobby = enterLobby();
  advance(1.1);
  ASSERT_TRUE(lobby->isSlotBonusAreaEnabled());
  auto* slot = dynamic_cast<SBGame*>(lobby->getSlotBonus());
  ASSERT_NE(slot, nullptr);
  const int64_t chips = ledger()->chips, gems = ledger()->gems;
  ASSERT_TRUE(tapNode(lobby->getSlotBonusArea()));
  advance(3.5);
  ASSERT_TRUE(slot->isSpinning()) << "the report is still to come";
  const std::array<int, 3> digits = slot->shownDigits();
  const minigames::SlotPrize prize = minigames::slotPrize(minigames::SlotDigits{digits[0], digits[1], digits[2]});
  EXPECT_FALSE(lobby->getTimerPicture()->isVisible()) << "the timer comes back with the report";
  EXPECT_EQ(shownCoins(lobby), chips) << "the bar moves with the flight, after the report";

  const int current = line()->getLastTask().taskId();
  ASSERT_TRUE(tapNode(lobby->getNode(current)));
  frames(2);
  ASSERT_EQ(director()->getRunningScene()->getName(), "loading-game");
  EXPECT_EQ(ledger()->chips, chips + prize.coins);
  EXPECT_EQ(ledger()->gems, gems + prize.gems);
  const std::string path = dir_.file("settings.sqlite");
  EXPECT_EQ(committedSetting(path, keys::chips), std::to_string(chips + prize.coins)) << "on the disk";
  EXPECT_EQ(committedSetting(path, keys::gems), std::to_string(gems + prize.gems));
  EXPECT_NE(committedSetting(path, "sbt"), "") << "the new period is on the disk with the prize";

  Lobby1* back = enterLobby();
  advance(1.1);
  EXPECT_FALSE(back->isSlotBonusAreaEnabled()) << "no second roll: the period runs";
  EXPECT_EQ(ledger()->chips, chips + prize.coins);
}

// The store opened over the open more-coins panel prepares its own chain, which releases the
// panel's: the panel's video button must still ask the host for a video.
TEST_F(WiredLobbyTest, ThePanelsVideoButtonStillPlaysAfterTheStoreWasOpenedOverIt) {
  store().setInt(keys::storevideo, 100);
  Lobby1* lobby = enterLobby();
  frame();
  MoinCoinPanel* panel = openMoreCoins(lobby);
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(tapNode(lobby->getTitle()->getButton("buy_coins"))) << "the bar's buttons stay live above the panel";
  frames(40);
  StoreDialog* store = child<StoreDialog>(lobby);
  ASSERT_NE(store, nullptr);
  ASSERT_NE(store->videoButton(), nullptr) << "the store prepared its chain";
  ASSERT_TRUE(tap({1589.5f, kFIXED_HEIGHT - 155.5f})) << "the store's close button";
  frames(40);
  ASSERT_EQ(child<StoreDialog>(lobby), nullptr);
  ASSERT_EQ(lobby->getChildByTag(Lobby::kTagMoreCoins), panel) << "the panel stays open";

  host_->clear();
  ASSERT_TRUE(tap(centreOf(panel->button("more_btn_video.png"))));
  frames(2);
  ASSERT_EQ(asked("showUnityRVAD"), 1u) << "the first network of the chain is asked";
  const int64_t chips = ledger()->chips;
  videoWatched("showUnityRVAD");
  frames(2);
  EXPECT_EQ(ledger()->chips, chips + 1000);
  EXPECT_EQ(shownCoins(lobby), chips + 1000);
  EXPECT_TRUE(messageTexts().empty()) << "no \"Video is not ready\"";
}

// Every opener hands its refresh: a video watched in the lobby's store shows its coins while the
// store stays open, and one that ends after the panel folded still reaches the bar.
TEST_F(WiredLobbyTest, VideoCoinsShowAtOnceFromTheStoreAndAfterThePanelFolded) {
  store().setInt(keys::storevideo, 100);
  Lobby1* lobby = enterLobby();
  frame();
  ASSERT_TRUE(tapNode(lobby->getTitle()->getButton("buy_coins")));
  frames(40);
  StoreDialog* store = child<StoreDialog>(lobby);
  ASSERT_NE(store, nullptr);
  ASSERT_NE(store->videoButton(), nullptr);
  ASSERT_TRUE(tap(centreOf(store->videoButton())));
  ASSERT_EQ(asked("showUnityRVAD"), 1u);
  int64_t chips = ledger()->chips;
  videoWatched("showUnityRVAD");
  frames(2);
  ASSERT_EQ(ledger()->chips, chips + 1000);
  EXPECT_EQ(child<StoreDialog>(lobby), store) << "still open";
  EXPECT_EQ(shownCoins(lobby), chips + 1000) << "the store's video coins show while it is open";
  ASSERT_TRUE(tap({1589.5f, kFIXED_HEIGHT - 155.5f}));
  frames(40);

  MoinCoinPanel* panel = openMoreCoins(lobby);
  ASSERT_NE(panel, nullptr);
  host_->clear();
  ASSERT_TRUE(tap(centreOf(panel->button("more_btn_video.png"))));
  ASSERT_EQ(asked("showUnityRVAD"), 1u);
  ASSERT_TRUE(tap({300, 600})) << "a tap outside folds the panel";
  frames(30);
  ASSERT_EQ(lobby->getChildByTag(Lobby::kTagMoreCoins), nullptr) << "folded and gone";
  chips = ledger()->chips;
  videoWatched("showUnityRVAD");
  frames(2);
  ASSERT_EQ(ledger()->chips, chips + 1000);
  EXPECT_EQ(shownCoins(lobby), chips + 1000) << "the bar follows a video that ended after the fold";
}

}  // namespace
}  // namespace mzo::testing
