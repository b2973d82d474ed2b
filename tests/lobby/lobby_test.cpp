// The lobby's common part: tables, building, the bottom panel, the slot bonus, the pop-ups,
// the go button, unlocking with gems and the back key.
#include <gtest/gtest.h>

#include <algorithm>

#include "ads/ad_players.h"
#include "dialogs/avatar_dialog.h"
#include "dialogs/offer_dialogs.h"
#include "dialogs/store_dialog.h"
#include "dialogs/system_dialogs.h"
#include "lobby_fixture.h"
#include "platform/director.h"
#include "platform/event.h"
#include "platform/event_dispatcher.h"
#include "platform/scroll_view.h"
#include "platform/sprite.h"
#include "ui/bmfont_ex.h"
#include "ui/finite_timer.h"
#include "ui/layer_para.h"
#include "data/ledger_audit.h"
#include "support/committed_settings.h"

using namespace engine;

namespace mzo::testing {
namespace {

// Positions below are written as H() minus a distance, that is, measured down from the top of the
// design height.
float H() { return kFIXED_HEIGHT; }

// The tables run both ways: machine to its first mission and gem price, and mission back to its
// machine.
TEST_F(LobbyTest, MachineTables) {
  struct Case {
    int machine;
    int first;
    int64_t gems;
  };
  // Case{4, 16, 100} reads: machine 4 begins at mission 16 and costs 100 gems. Machine 11 doesn't
  // exist, yet gives 71, the mission just past machine 10's last one; other numbers out of range
  // give 0.
  for (Case c : {Case{1, 0, 0}, Case{2, 4, 0}, Case{3, 10, 0}, Case{4, 16, 100}, Case{5, 23, 200}, Case{6, 30, 400},
                 Case{7, 37, 800}, Case{8, 45, 1600}, Case{9, 53, 3200}, Case{10, 61, 6400}, Case{11, 71, 0},
                 Case{0, 0, 0}, Case{12, 0, 0}, Case{-3, 0, 0}}) {
    EXPECT_EQ(Lobby::game2task(c.machine), c.first) << c.machine;
    EXPECT_EQ(Lobby::game2gems(c.machine), c.gems) << c.machine;
  }
  struct Back {
    int mission, machine;
  };
  // The pairs sit on the borders: mission 9 is still machine 2 and 10 is already machine 3.
  // Mission 70 is the last with a machine; 71 and negative numbers give 0, meaning none.
  for (Back b : {Back{0, 1}, Back{3, 1}, Back{4, 2}, Back{9, 2}, Back{10, 3}, Back{60, 9}, Back{61, 10}, Back{70, 10},
                 Back{71, 0}, Back{-1, 0}, Back{1000, 0}})
    EXPECT_EQ(Lobby::task2game(b.mission), b.machine) << b.mission;
}

TEST_F(LobbyTest, BuildingMovesOnSavesAndPlacesTheBarAndPanel) {
  setCurrent(2);
  Task done = line()->getTask(2);
  // With nothing left on its account the mission counts as finished. Both the mission's own record
  // and the last-task copy are written, so the two agree when the lobby reads them.
  done.account = 0;
  store().setString(keys::taskRecord(2), Task::serilize(done));
  store().setString(keys::lastTask, Task::serilize(done));
  store().setString(keys::lcavatar, "avatars/avata3.png");
  Lobby1* lobby = enterLobby();
  ASSERT_NE(lobby, nullptr);
  EXPECT_EQ(line()->getLastTask().key, "t3") << "the finished current mission moved on";
  // Building is what advances the line: no call in between moves t2 to t3.
  bool userSaved = false;
  // Other tables may be saved too, so the loop looks for the "user" row and keeps the result true
  // once it is found.
  for (const auto& c : backend_->calls()) userSaved |= c.name == "pf_save" && c.params["tablename"].asString() == "user";
  EXPECT_TRUE(userSaved);
  // The old-avatar setting now equals the chosen one, so the choice no longer counts as unsent.
  EXPECT_EQ(store().getString(keys::lcavatarOld, ""), "avatars/avata3.png");
  ASSERT_NE(lobby->getTitle(), nullptr);
  EXPECT_EQ(lobby->getTitle()->getLocalZOrder(), 10);
  EXPECT_EQ(lobby->getTitle()->getPosition(), Vec2(0, Util::offsetY()));
  EXPECT_EQ(lobby->getPanel()->getLocalZOrder(), 10);
  EXPECT_EQ(lobby->getPanel()->getChildByName("btn_facebook")->getPosition(), Vec2(642, H() - 972));
  EXPECT_EQ(lobby->getPanel()->getChildByName("btn_morecoins")->getPosition(), Vec2(1284, H() - 972));
  EXPECT_FALSE(lobby->getSlotBonus()->isVisible());
  EXPECT_TRUE(lobby->getTimerPicture()->isVisible());
  auto* glow = static_cast<Sprite*>(lobby->getPanel()->getChildByName("morecoins_glow"));
  EXPECT_EQ(glow->getBlendFunc(), BlendFunc::additive());
  EXPECT_EQ(glow->getPosition(), Vec2(1269, H() - 967));
  // The checks straddle the moment the glow comes on: hidden at 1.95 s, visible and fully opaque
  // at 2.15 s, and past its first frame at 2.5 s.
  advance(1.95);
  EXPECT_FALSE(glow->isVisible());
  advance(0.2);
  EXPECT_TRUE(glow->isVisible());
  EXPECT_EQ(glow->getOpacity(), 255);
  advance(0.35);
  EXPECT_NE(glow->getPictureName(), "morecoins_0.png") << "the glow loops its frames";
}

TEST_F(LobbyTest, TimerDigitsFlipAndTheEndShowsTheGame) {
  // "sbt" holds the time the countdown began, and a period lasts 3600 s. Starting it 3475 s ago
  // leaves 125 s, shown as the digits 0, 2, 0, 5.
  store().setString("sbt", std::to_string(now() - (3600 - 125)));  // 02:05 left
  Lobby1* lobby = enterLobby();
  ASSERT_NE(lobby, nullptr);
  advance(1.0);  // first check: 02:05 (the clock stands still)
  EXPECT_EQ(lobby->getDigitValues(), (std::array<int, 4>{0, 2, 0, 5}));
  EXPECT_EQ(lobby->getDigits()[3]->getPictureName(), "5.png") << "the last digit changes at once";
  EXPECT_EQ(lobby->getDigits()[3]->getScaleY(), 1.0f);
  // A quarter of a second into the flip the changed digit is upside down and partly transparent,
  // which is why its vertical scale is negative. At 0.35 s it is upright with the new face.
  advance(0.25);
  EXPECT_LT(lobby->getDigits()[1]->getScaleY(), 0.0f) << "turning over";
  EXPECT_LT(lobby->getDigits()[1]->getOpacity(), 255);
  EXPECT_EQ(lobby->getDigits()[0]->getScaleY(), 1.0f) << "an unchanged digit stays";
  advance(0.1);
  EXPECT_EQ(lobby->getDigits()[1]->getPictureName(), "2.png");
  EXPECT_EQ(lobby->getDigits()[1]->getScaleY(), 1.0f);
  EXPECT_EQ(lobby->getDigits()[1]->getOpacity(), 255);
  // The lobby was given 125 s; moving the clock 126 s puts it one second past the end, and the
  // next check, up to a second later, notices.
  setNow(now() + 126);
  advance(1.0);
  EXPECT_TRUE(lobby->isSlotBonusAreaEnabled());
  EXPECT_TRUE(lobby->getSlotBonus()->isVisible());
  // The timer picture fades before it is hidden. Its opacity must then return to 255, or it would
  // be invisible when the next countdown shows it.
  advance(0.35);
  EXPECT_FALSE(lobby->getTimerPicture()->isVisible());
  EXPECT_EQ(lobby->getTimerPicture()->getOpacity(), 255) << "restored for the next period";
  EXPECT_EQ(lobby->getSlotBonus()->getOpacity(), 255);
}

TEST_F(LobbyTest, PressAreaSpinsOnceAndThePrizeIsCreditedSavedAndFlown) {
  int spins = 0;
  lobby::PrizeCallback prize;
  lobby::seams().createSlotBonus = [&](lobby::PrizeCallback onPrize) {
    prize = onPrize;
    Node* game = Node::create();
    game->setContentSize({300, 110});
    game->setAnchorPoint({0.5f, 0.5f});
    return game;
  };
  lobby::seams().spinSlotBonus = [&](Node*) {
    ++spins;
    return std::optional<lobby::SlotBonusPrize>(lobby::SlotBonusPrize{500, 0});
  };
  Lobby1* lobby = enterLobby();  // "sbt" never started: the bonus is ready at the first check
  advance(1.1);
  ASSERT_TRUE(lobby->isSlotBonusAreaEnabled());
  Vec2 area = lobby->getPanel()->convertToWorldSpace(lobby->getSlotBonusArea()->getPosition());
  int before = saves();
  EXPECT_TRUE(tap(area));
  EXPECT_TRUE(tap(area));
  EXPECT_EQ(spins, 1);
  EXPECT_FALSE(lobby->isSlotBonusAreaEnabled());
  EXPECT_EQ(ledger()->chips, 1500) << "paid at the press";
  EXPECT_EQ(store().getString(keys::chips, ""), "1500") << "saved on the device with the credit";
  EXPECT_GT(saves(), before);
  EXPECT_GT(std::stoll(store().getString("sbt", "0")), 0) << "the countdown restarted";
  EXPECT_EQ(lobby->getTitle()->getCoinCounter()->getTargetValue(), 1000) << "the bar moves with the flight";
  ASSERT_TRUE(prize);
  prize(500, 0);
  EXPECT_EQ(ledger()->chips, 1500) << "the report pays nothing more";
  int coins = 0, gems = 0;
  for (Node* child : lobby->getChildren()) {
    coins += child->getName() == "fly_coin";
    gems += child->getName() == "fly_gem";
  }
  EXPECT_EQ(coins, 30);
  EXPECT_EQ(gems, 0);
  advance(5);
  for (Node* child : lobby->getChildren()) EXPECT_NE(child->getName(), "fly_coin") << "every sprite landed";
  EXPECT_EQ(lobby->getTitle()->getCoinCounter()->getTargetValue(), 1500);
}

TEST_F(LobbyTest, FlightCarriesGemsAtFixedPlacesAndFollowsTheDrawOrder) {
  Lobby1* lobby = enterLobby();
  // The same seed is set before the flight and again after it, so the loop below can replay the
  // very draws that placed the sprites.
  srand48(99);
  float duration = 0;
  lobby->_sbFly(100, 3, duration);
  srand48(99);
  std::vector<Node*> sprites;  // in the order they were made (z-order 9, arrival)
  for (Node* child : lobby->getChildren())
    if (child->getName() == "fly_coin" || child->getName() == "fly_gem") sprites.push_back(child);
  ASSERT_EQ(sprites.size(), 30u);
  for (int i = 0; i < 30; ++i) {
    // A prize of 3 gems still gives four gem sprites: the places 5, 10, 15 and 20 are fixed and
    // don't follow the amount.
    bool gem = i == 5 || i == 10 || i == 15 || i == 20;
    EXPECT_EQ(sprites[i]->getName(), gem ? "fly_gem" : "fly_coin") << i;
    // The offset is 0 to 599, and odd values go left: a draw of 7 gives x = 953, a draw of 8 gives
    // 968. Each sprite uses five draws in all, so the four after this one are discarded; leaving
    // one out would shift every later sprite.
    long a = lrand48() % 600;
    if (a % 2) a = -a;
    (void)drand48();
    (void)lrand48();
    (void)lrand48();
    (void)lrand48();
    EXPECT_EQ(sprites[i]->getPosition(), Vec2(960.0f + a, H() - 1020)) << i;
    EXPECT_EQ(sprites[i]->getLocalZOrder(), 9);
    EXPECT_FALSE(sprites[i]->isVisible());
  }
  // The last sprite starts 29 steps of 0.02 s after the first, and its own flight adds 0.3 + 1.5
  // s: 0.58 + 1.8 = 2.38 s.
  EXPECT_NEAR(duration, 29 * 0.02f + 0.3f + 1.5f, 1e-4);
}

// A kill anywhere in the slot bonus's payment leaves all of it or none: the new period is on
// disk exactly when both parts of the prize are.
TEST_F(LobbyTest, SlotBonusPeriodAndPrizeReachTheDiskInOneFlush) {
  Lobby1* lobby = enterLobby();
  frames(10);
  const std::string path = dir_.file("settings.sqlite");
  const std::string before = store().getString("sbt", "");
  const std::string chips = std::to_string(ledger()->chips + 700), gems = std::to_string(ledger()->gems + 3);
  std::vector<std::pair<bool, bool>> disk;  // (new period, whole prize) on both sides of each flush
  ledger::setFlushSink([&](const ledger::Flush&) {
    disk.emplace_back(mzo::testing::committedSetting(path, "sbt") != before,
                      mzo::testing::committedSetting(path, keys::chips) == chips &&
                          mzo::testing::committedSetting(path, keys::gems) == gems);
  });
  lobby->creditSlotBonus(700, 3);
  ledger::setFlushSink({});
  ASSERT_FALSE(disk.empty());
  for (const auto& [period, prize] : disk) EXPECT_EQ(period, prize) << "one without the other survives a kill";
  EXPECT_TRUE(disk.back().first && disk.back().second);
  EXPECT_FALSE(lobby->isSlotBonusAreaEnabled());
}

TEST_F(LobbyTest, DailyBonusDueOpensOnlyItsDialogAndTheChainStopsAtRating) {
  // An empty time undoes the collection made in SetUp(), so the daily bonus is due again.
  store().setString(keys::dailyBonusTime1, "");
  store().setInt(keys::bigsalerate, 100);  // a big sale is drawn
  Lobby1* lobby = enterLobby();
  // The plan lists daily bonus, rating, big sale and promotion in that order. The sale is planned,
  // but the false before it ends the chain.
  EXPECT_EQ(lobby->getPopupPlan(), (std::array<bool, 4>{true, false, true, false}));
  EXPECT_EQ(countChildren<DailyBonusDialog>(lobby), 1);
  EXPECT_EQ(countChildren<BigSaleDialog>(lobby), 0);
  auto* daily = static_cast<DailyBonusDialog*>(lobby->getChildByName("popup_daily"));
  EXPECT_EQ(daily->getLocalZOrder(), 11);
  frames(40);
  // The day is read now because the dialog is gone after the tap, and the expected prize depends
  // on it.
  int day = daily->day();
  ASSERT_TRUE(tapNode(daily->todayTile()));
  frames(60);
  EXPECT_EQ(ledger()->chips, 1000 + DailyBonusDialog::coinsForDay(day));
  EXPECT_EQ(countChildren<DailyBonusDialog>(lobby), 0);
  EXPECT_EQ(countChildren<BigSaleDialog>(lobby), 0) << "the rating prompt is not due: the chain ends there";
}

TEST_F(LobbyTest, ChainOpensTheNextDialogWhileItsConditionHolds) {
  // All three conditions are met here: the bonus is due, the counter makes the rating prompt due,
  // and a rate of 100 beats any draw from 0 to 99.
  store().setString(keys::dailyBonusTime1, "");
  store().setInt(keys::rateCounter, 6);
  store().setInt(keys::bigsalerate, 100);
  Lobby1* lobby = enterLobby();
  ASSERT_EQ(countChildren<DailyBonusDialog>(lobby), 1);
  // Dismissing a dialog opens the next one within the same call, so the count is checked without
  // running a frame.
  static_cast<DialogInterface*>(lobby->getChildByName("popup_daily"))->_dimiss();
  EXPECT_EQ(countChildren<RatingDialog>(lobby), 1);
  static_cast<DialogInterface*>(lobby->getChildByName("popup_rating"))->_dimiss();
  EXPECT_EQ(countChildren<BigSaleDialog>(lobby), 1);
  frames(60);
  static_cast<DialogInterface*>(lobby->getChildByName("popup_bigsale"))->_dimiss();
  frames(60);
  EXPECT_EQ(lobby->getChildByName("popup_promotion"), nullptr) << "no promotion configured";
}

TEST_F(LobbyTest, MissionCompleteIsResetAndOnlyALaterMissionDrawsTheAdvertisement) {
  struct Case {
    int stored;
    int rate;
    bool ad;
  };
  // A stored mission of 0 or -1 draws no advertisement even at rate 100, while mission 5 follows
  // the rate: certain at 100, impossible at 0.
  for (Case c : {Case{0, 100, false}, Case{-1, 100, false}, Case{5, 100, true}, Case{5, 0, false}}) {
    store().setInt(keys::missionComplete, c.stored);
    store().setInt(keys::missionad, c.rate);
    Lobby1* lobby = enterLobby();
    EXPECT_EQ(lobby->didPrepareMissionAd(), c.ad) << c.stored << " " << c.rate;
    // The store is opened afresh so that only flushed values remain. The default of 99 tells a
    // missing value from the expected -1.
    relaunchStore();
    EXPECT_EQ(store().getInt(keys::missionComplete, 99), -1) << "reset and flushed";
  }
}

TEST_F(LobbyTest, DrawOrderIsMapThenAdvertisementThenBigSale) {
  // Three other players, all drawing a portrait chance, then the ad and the big-sale draws.
  store().setString(keys::fbRoaders, R"([{"userid":"a","fbid":"1"},{"userid":"b","fbid":"2"},{"userid":"c","fbid":"3"}])");
  for (const char* id : {"1", "2", "3"}) cachePicture(id);
  store().setInt(keys::missionComplete, 4);
  srand48(1234);
  // Skips one draw for each of the three other players, which the map uses up first. The next two
  // values are then the advertisement's and the sale's.
  for (int i = 0; i < 3; ++i) (void)lrand48();
  long adDraw = lrand48() % 100, saleDraw = lrand48() % 100;
  // A draw wins when it is below the rate. If the draw is 37, rate 37 loses (shift 0) and rate 38
  // wins (shift 1), so a change in the order of draws would upset these exact limits.
  for (int shift : {0, 1}) {
    // Must be set again in each round, because building the lobby resets it to -1.
    store().setInt(keys::missionComplete, 4);
    store().setInt(keys::missionad, static_cast<int>(adDraw) + shift);
    store().setInt(keys::bigsalerate, static_cast<int>(saleDraw) + shift);
    srand48(1234);
    Lobby1* lobby = enterLobby();
    EXPECT_EQ(lobby->didPrepareMissionAd(), shift == 1);
    EXPECT_EQ(lobby->getPopupPlan()[2], shift == 1);
  }
}

TEST_F(LobbyTest, GoButtonNeedsTenMissions) {
  Lobby1* lobby = enterLobby();
  frame();
  ASSERT_TRUE(tapNode(lobby->getTitle()->getButton("go")));
  EXPECT_EQ(messageTexts(), (std::vector<std::string>{"Complete 10 missions to unlock it"}));
  EXPECT_EQ(countChildren<GoDialog>(lobby), 0);
  // Missions count from 0, so with mission 10 current, 0 to 9 are finished: ten in all.
  setCurrent(10);
  lobby = enterLobby();
  frame();
  ASSERT_TRUE(tapNode(lobby->getTitle()->getButton("go")));
  EXPECT_EQ(countChildren<GoDialog>(lobby), 1);
}

TEST_F(LobbyTest, UnlockingWithTooFewGemsOpensTheGemStoreAndChangesNothing) {
  setCurrent(12);
  // Machine 4 costs 100 gems, so 99 is one too few.
  ledger()->gems = 99;
  Lobby1* lobby = enterLobby();
  lobby->onGoBuy(4);
  EXPECT_EQ(ledger()->gems, 99);
  EXPECT_EQ(line()->getLastTask().key, "t12");
  ASSERT_EQ(countChildren<StoreDialog>(lobby), 1);
  StoreDialog* store = nullptr;
  for (Node* child : lobby->getChildren())
    if (auto* s = dynamic_cast<StoreDialog*>(child)) store = s;
  // Page 2 is the gem page; the title's coin button opens page 1.
  EXPECT_EQ(store->page, 2);
  EXPECT_EQ(store->getLocalZOrder(), 11);
  EXPECT_EQ(director()->getRunningScene()->getName(), "lobby");
  // The amount is changed directly on the ledger, so the bar can learn of it only through the
  // store's closing.
  ledger()->gems = 500;
  store->close();
  EXPECT_EQ(lobby->getTitle()->getGemCounter()->getTargetValue(), 500) << "closing refreshes the bar";
}

TEST_F(LobbyTest, UnlockingMakesTheMachineCurrentAndOpensIt) {
  setCurrent(12);
  ledger()->gems = 150;
  Lobby1* lobby = enterLobby();
  lobby->onGoBuy(4);
  // 150 gems less the price of 100 leaves 50.
  EXPECT_EQ(ledger()->gems, 50);
  EXPECT_EQ(store().getString(keys::gems, ""), "50") << "taken with saving";
  Task last = line()->getLastTask();
  // Machine 4 begins at mission 16, so the line is set to mission 15, already finished, and 16 is
  // stored as the one to play.
  EXPECT_EQ(last.key, "t15");
  EXPECT_TRUE(last.isOver());
  EXPECT_EQ(store().getInt(keys::taskid, -1), 16);
  EXPECT_EQ(store().getInt(keys::gameid, -1), 4);
  // The change of scene takes effect on the next frame, so one is run before the scene is checked.
  frame();
  EXPECT_EQ(director()->getRunningScene()->getName(), "loading-game");
}

// A kill anywhere in the unlock leaves both or neither: the gems are on disk taken exactly
// when the opened mission is.
TEST_F(LobbyTest, UnlockingReachesTheDiskInOneFlush) {
  setCurrent(12);
  ledger()->gems = 150;
  Lobby1* lobby = enterLobby();
  const std::string path = dir_.file("settings.sqlite");
  const std::string before = store().getString(keys::lastTask, "");
  std::vector<std::pair<bool, bool>> disk;  // (gems taken, mission moved) on both sides of each flush
  ledger::setFlushSink([&](const ledger::Flush&) {
    disk.emplace_back(mzo::testing::committedSetting(path, keys::gems) == "50",
                      mzo::testing::committedSetting(path, keys::lastTask) != before);
  });
  lobby->onGoBuy(4);
  ledger::setFlushSink({});
  ASSERT_FALSE(disk.empty());
  for (const auto& [taken, moved] : disk) EXPECT_EQ(taken, moved) << "one without the other survives a kill";
  EXPECT_TRUE(disk.back().first && disk.back().second);
}

TEST_F(LobbyTest, UnlockingAnOpenMachineOnlyOpensIt) {
  // Mission 20 belongs to machine 4, which covers 16 to 22, so the machine is already open and
  // nothing is charged.
  setCurrent(20);
  ledger()->gems = 150;
  Lobby1* lobby = enterLobby();
  lobby->onGoBuy(4);
  EXPECT_EQ(ledger()->gems, 150);
  EXPECT_EQ(line()->getLastTask().key, "t20") << "the player is not moved back";
  // The machine is still opened at its first mission, 16, although the line stays at 20.
  EXPECT_EQ(store().getInt(keys::taskid, -1), 16);
  // Machines run from 1 to 10. Both numbers outside are refused with a log line, including 11, for
  // which game2task() does give a mission.
  lobby->onGoBuy(0);
  lobby->onGoSpin(11);
  EXPECT_TRUE(log_.contains("no machine 0 to unlock"));
  EXPECT_TRUE(log_.contains("no machine 11 to spin"));
}

TEST_F(LobbyTest, BackKeyOpensOneQuitDialogWhoseConfirmSavesAndExits) {
  Lobby1* lobby = enterLobby();
  // The key is sent twice: the second press finds the quit dialog already open and must not add
  // another.
  events()->dispatchKey(6, false);
  events()->dispatchKey(6, false);
  ASSERT_EQ(countChildren<QuitGameDialog>(lobby), 1);
  auto* quit = static_cast<QuitGameDialog*>(lobby->getChildByTag(Lobby::kTagQuit));
  ASSERT_NE(quit, nullptr);
  int before = saves();
  // Confirming sends one save and then reaches the exitGame seam, which records the status 0 and
  // lets the test go on.
  quit->quitCallback();
  EXPECT_EQ(exits_, std::vector<int>{0});
  EXPECT_EQ(saves(), before + 1);
}

TEST_F(LobbyTest, BackKeyOnTheSamsungStoreSavesAndExitsAtOnce) {
  // The store number is a global, so it is kept here and put back right after the key is handled,
  // ahead of the checks.
  int store0 = kAPP_STORE;
  kAPP_STORE = 202;
  store().setInt(keys::samsung, 1);
  Lobby1* lobby = enterLobby();
  events()->dispatchKey(6, false);
  kAPP_STORE = store0;
  EXPECT_EQ(exits_, std::vector<int>{0});
  EXPECT_EQ(countChildren<QuitGameDialog>(lobby), 0);
}

TEST_F(LobbyTest, PanelsOpenOnceAndTheirCloseRefreshesTheBar) {
  std::function<void()> closeSocial;
  lobby::seams().createSocialPanel = [&](std::function<void()> onClose) {
    closeSocial = onClose;
    Node* n = Node::create();
    n->setContentSize({640, 420});
    return n;
  };
  Lobby1* lobby = enterLobby();
  frame();
  Node* social = lobby->getPanel()->getChildByName("btn_facebook");
  Node* more = lobby->getPanel()->getChildByName("btn_morecoins");
  // The second round taps both buttons while their panels are open; there must still be one of
  // each afterwards.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(tapNode(social));
    ASSERT_TRUE(tapNode(more));
    frames(30);
  }
  int socials = 0, mores = 0;
  for (Node* child : lobby->getChildren()) {
    socials += child->getTag() == Lobby::kTagSocial;
    mores += child->getTag() == Lobby::kTagMoreCoins;
  }
  EXPECT_EQ(socials, 1);
  EXPECT_EQ(mores, 1);
  Node* panel = lobby->getChildByTag(Lobby::kTagSocial);
  EXPECT_EQ(panel->getPosition(), Vec2(640, H() - 1056));
  // Anchored at the middle of its bottom edge, so the position above is where the panel stands,
  // not its centre.
  EXPECT_EQ(panel->getAnchorPoint(), Vec2(0.5f, 0));
  EXPECT_EQ(panel->getLocalZOrder(), -1);
  EXPECT_EQ(lobby->getChildByTag(Lobby::kTagMoreCoins)->getPosition(), Vec2(1312, H() - 1056));
  // The ledger changes without telling the bar; the panel's close callback is what brings the
  // counter to 4321.
  ledger()->chips = 4321;
  ASSERT_TRUE(closeSocial);
  closeSocial();
  EXPECT_EQ(lobby->getTitle()->getCoinCounter()->getTargetValue(), 4321);
}

TEST_F(LobbyTest, OpenPanelsAreDrawnOverTheMap) {
  Lobby1* lobby = enterLobby();
  frame();
  ASSERT_TRUE(tapNode(lobby->getPanel()->getChildByName("btn_facebook")));
  ASSERT_TRUE(tapNode(lobby->getPanel()->getChildByName("btn_morecoins")));
  frames(30);
  // Sorting puts the children in drawing order, so a later place in the list means drawn on top.
  // The panels have z-order -1, and the map must still come before them.
  lobby->sortAllChildren();
  const auto& order = lobby->getChildren();
  auto place = [&order](const Node* n) { return std::find(order.begin(), order.end(), n) - order.begin(); };
  ASSERT_NE(lobby->getMap(), nullptr);
  // Both panels are checked for presence first, since a null pointer would not be found and would
  // take the place after the last child.
  for (int tag : {Lobby::kTagSocial, Lobby::kTagMoreCoins}) {
    Node* panel = lobby->getChildByTag(tag);
    ASSERT_NE(panel, nullptr);
    EXPECT_LT(place(lobby->getMap()), place(panel)) << "panel " << tag << " lies under the map";
  }
}

TEST_F(LobbyTest, TitleButtonsOpenTheirDialogsAndTheAvatarChangeIsSent) {
  Lobby1* lobby = enterLobby();
  frame();
  Title* title = lobby->getTitle();
  ASSERT_TRUE(tapNode(title->getButton("setting")));
  EXPECT_EQ(countChildren<OptionDialog>(lobby), 1);
  for (Node* child : lobby->getChildren())
    if (dynamic_cast<OptionDialog*>(child)) child->removeFromParent();
  frames(30);
  // The page number tells the two buttons apart: 1 for coins, 2 for gems.
  for (int page : {1, 2}) {
    ASSERT_TRUE(tapNode(title->getButton(page == 1 ? "buy_coins" : "buy_gems")));
    StoreDialog* store = nullptr;
    for (Node* child : lobby->getChildren())
      if (auto* s = dynamic_cast<StoreDialog*>(child)) store = s;
    ASSERT_NE(store, nullptr) << page;
    EXPECT_EQ(store->page, page);
    EXPECT_EQ(store->getLocalZOrder(), 11);
    store->removeFromParent();
    frames(30);
  }
  ASSERT_TRUE(tapNode(title->getAvatar()));
  AvatarDialog* picker = nullptr;
  for (Node* child : lobby->getChildren())
    if (auto* a = dynamic_cast<AvatarDialog*>(child)) picker = a;
  ASSERT_NE(picker, nullptr);
  ASSERT_NE(picker->avatar(5), nullptr);
  picker->selectionCallback(picker->avatar(5));
  EXPECT_EQ(title->getAvatar()->getPictureName(), picker->avatar(5)->getName());
  // Choosing a picture writes it to the device at once, so it must survive reopening the store
  // before the dialog is closed.
  relaunchStore();
  EXPECT_EQ(store().getString(keys::lcavatar, ""), picker->avatar(5)->getName()) << "flushed";
  // Counted after the choice, so the one extra save belongs to closing the dialog.
  int before = saves();
  picker->closeCallback();
  EXPECT_EQ(saves(), before + 1) << "the changed avatar is sent";
  EXPECT_EQ(store().getString(keys::lcavatarOld, ""), picker->avatar(5)->getName());
}

// The player's own path: the title bar's avatar opens the strip, a press on a picture makes it the
// avatar and leaves the strip open, a drag scrolls the list and leaves it open too, and only a
// tap outside the strip closes it and sends the change.
TEST_F(LobbyTest, AnAvatarIsChosenByATapAndTheStripStaysOpenUntilATapOutside) {
  store().setString(keys::lcavatar, "avatars/avata3.png");
  Lobby1* lobby = enterLobby();
  frame();
  Title* title = lobby->getTitle();
  ASSERT_TRUE(tapNode(title->getAvatar()));
  AvatarDialog* picker = nullptr;
  for (Node* child : lobby->getChildren())
    if (auto* a = dynamic_cast<AvatarDialog*>(child)) picker = a;
  ASSERT_NE(picker, nullptr);
  frames(30);  // open
  const int before = saves();
  for (int i : {5, 1}) {
    ASSERT_TRUE(tapNode(picker->avatar(i))) << i;
    frames(20);
    EXPECT_FALSE(picker->isClosing()) << "a press on avatar " << i << " closed the strip";
    EXPECT_EQ(store().getString(keys::lcavatar, ""), picker->avatar(i)->getName());
    EXPECT_EQ(title->getAvatar()->getPictureName(), picker->avatar(i)->getName());
  }
  // A drag along the list, from avatar 2 leftwards: it scrolls and chooses nothing.
  const Vec2 offset = picker->list()->getContentOffset();
  Vec2 p = picker->avatar(2)->convertToWorldSpace({64, 64});
  touchBegan(p);
  for (int step = 0; step < 10; ++step) {
    p.x -= 30;
    touchMoved(p);
    frame();
  }
  touchEnded(p);
  frames(30);
  EXPECT_FALSE(picker->isClosing()) << "a drag on the list closed the strip";
  EXPECT_LT(picker->list()->getContentOffset().x, offset.x) << "the list scrolled";
  EXPECT_EQ(store().getString(keys::lcavatar, ""), picker->avatar(1)->getName()) << "a drag is no press";
  EXPECT_FLOAT_EQ(picker->avatar(2)->getScale(), 1.0f) << "the press effect was undone";
  EXPECT_EQ(saves(), before) << "nothing is sent while the strip is open";
  // A tap on the dimmed lobby below the strip closes it and sends the one change.
  tap({960, 200});
  EXPECT_TRUE(picker->isClosing());
  EXPECT_EQ(saves(), before + 1);
  EXPECT_EQ(store().getString(keys::lcavatarOld, ""), store().getString(keys::lcavatar, ""));
  EXPECT_EQ(store().getString(keys::lcavatar, ""), picker->avatar(1)->getName());
}

}  // namespace
}  // namespace mzo::testing
