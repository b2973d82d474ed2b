#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "ads/ad_players.h"
#include "config/globals.h"
#include "config/setting_keys.h"
#include "config/social.h"
#include "dialogs/avatar_dialog.h"
#include "dialogs/offer_dialogs.h"
#include "dialogs/store_dialog.h"
#include "dialogs/system_dialogs.h"
#include "platform/label.h"
#include "platform/menu.h"
#include "platform/scroll_view.h"
#include "platform/sprite.h"
#include "ui/finite_timer.h"
#include "data/ledger_audit.h"
#include "dialog_fixture.h"
#include "support/committed_settings.h"
#include "support/http_test_server.h"
#include "support/requires.h"
#include "ui/sprite_x.h"

using namespace engine;

namespace mzo::testing {
namespace {

// Positions are written from the top edge although y grows upwards: H() - 788 is 788 below the
// top.
float H() { return kFIXED_HEIGHT; }

// Each case opens a page, optionally taps a row, taps buy and compares the sku sent to the host.
// Without a tap the expected pack is the preselected one, .cp006 for coins and .bt006 for gems.
TEST_F(DialogsTest, StoreRowsSelectAndBuyTheSelectedPack) {
  store().setInt(keys::storevideo, 0);
  struct Case {
    int page;
    int tapRow;  // -1: no tap
    const char* sku;
  };
  // The chest game opens the gem page: ".bt006" preselected; row 0 of the coins is ".cp001".
  for (Case c : {Case{2, -1, ".bt006"}, Case{1, 0, ".cp001"}, Case{1, -1, ".cp006"}, Case{2, 2, ".bt003"}}) {
    // Drops the messages of the previous case, so the count of one below belongs to this purchase.
    host_->clear();
    StoreDialog* store = open(StoreDialog::create(c.page));
    EXPECT_EQ(store->coinsPage->isVisible(), c.page == 1);
    EXPECT_EQ(store->gemsPage->isVisible(), c.page != 1);
    if (c.tapRow >= 0) {
      // Row 0 is the lowest and rows are 78 apart, so row 2 is tapped at H() - 632. The highlight
      // has to move to the same height.
      ASSERT_TRUE(tap({967, H() - 788 + 78.0f * c.tapRow}));
      Sprite* mark = c.page == 1 ? store->coinsHighlight : store->gemsHighlight;
      EXPECT_EQ(mark->getPosition(), Vec2(451.5f, H() - 788 + 78.0f * c.tapRow));
    }
    // The same point buys on both pages, so the sku also shows that the visible page took the tap.
    ASSERT_TRUE(tap({960, H() - 875 - 40}));
    auto buys = sent("buy");
    ASSERT_EQ(buys.size(), 1u) << c.sku;
    EXPECT_EQ(buys[0].params["sku"].asString(), kAPP_PACKAGE + c.sku);
    EXPECT_EQ(store->getParent(), scene_) << "the store stays open after buying";
    store->removeFromParent();
  }
}

TEST_F(DialogsTest, VideoOfferFollowsTheSettingAndTheBubbleShowsOnce) {
  store().setInt(keys::storevideo, 0);
  // Several openings, so that an offer which turns up now and then at 0 would be noticed.
  for (int i = 0; i < 5; ++i) {
    StoreDialog* s = open(StoreDialog::create(1));
    EXPECT_EQ(s->videoButton(), nullptr);
    s->removeFromParent();
  }
  store().setInt(keys::storevideo, 100);
  StoreDialog* first = open(StoreDialog::create(2));
  ASSERT_NE(first->videoButton(), nullptr);
  ASSERT_NE(first->bubble(), nullptr);
  EXPECT_LT(first->bubble()->getScaleX(), 1.0f) << "still growing after 40 frames";
  frames(20);
  EXPECT_FLOAT_EQ(first->bubble()->getScaleX(), 1.0f) << "full size 0.9 s after opening";
  first->removeFromParent();
  // The store is opened again before the read, and the default is true, so false can only come
  // from a value that was written out.
  relaunchStore();
  EXPECT_FALSE(store().getBool(keys::bubleTips, true)) << "cleared and flushed";
  StoreDialog* second = open(StoreDialog::create(2));
  EXPECT_NE(second->videoButton(), nullptr);
  EXPECT_EQ(second->bubble(), nullptr);
}

// The reply arrives twice for one video, and in one case after the dialog has closed. Credit and
// save must not depend on the dialog being open, while its change callback must not run once it is
// gone.
TEST_F(DialogsTest, VideoRewardPaysOnceWithASaveEvenAfterTheStoreClosed) {
  store().setInt(keys::storevideo, 100);
  host_->respondWith([](const RecordingHost::Message& m) {
    if (m.name != "showUnityRVAD") return;
    Json::Value r(Json::objectValue);
    r["status"] = 200;
    Dispather::receive(m.name, r);
    Dispather::receive(m.name, r);  // delivered twice
  });
  // `paid` is what the ledger gains, `callbacks` how often the open dialog reports a change. A
  // reward of -50 pays 0, yet the callback still runs once.
  struct Case {
    int reward;
    bool closeFirst;
    int64_t paid;
    int callbacks;
  };
  for (Case c : {Case{1000, false, 1000, 1}, Case{2500, true, 2500, 0}, Case{-50, false, 0, 1}}) {
    store().setInt(keys::videoRewards, c.reward);
    ledger()->chips = 100;
    int callbacks = 0;
    // Keeps the dialog alive after close(), so that getParent() can still be asked.
    RefPtr<StoreDialog> s(open(StoreDialog::create(1)));
    s->setUserDataChangeCallback([&] { ++callbacks; });
    int savesBefore = saves();
    // The host answers from within the request; the frames that follow let the replies be handled.
    s->playVideo();
    if (c.closeFirst) {
      s->close();
      frames(10);
      ASSERT_EQ(s->getParent(), nullptr);
    }
    frames(2);
    EXPECT_EQ(ledger()->chips, 100 + c.paid) << c.reward;
    EXPECT_EQ(callbacks, c.callbacks) << c.reward;
    if (c.paid > 0) {
      // For a reward of 2500 the ledger goes from 100 to 2600, and the store must hold "2600"
      // after a single pf_save, although two replies came.
      EXPECT_EQ(store().getString(keys::chips, ""), std::to_string(100 + c.paid)) << "saved with the credit";
      EXPECT_EQ(saves() - savesBefore, 1);
    }
    if (!c.closeFirst) s->removeFromParent();
  }
  EXPECT_TRUE(log_.contains("pays nothing"));
}

TEST_F(DialogsTest, VideoFailureSaysSoInAMessageBox) {
  store().setInt(keys::storevideo, 100);
  StoreDialog* s = open(StoreDialog::create(1));
  // The recording host never answers: fail each network by hand.
  s->playVideo();
  for (const char* n : {"showUnityRVAD", "showCBVideo", "showVGVideo", "showAdMobRewardVideo"}) {
    Json::Value r(Json::objectValue);
    // The failure codes differ by message: -1 for showUnityRVAD and showVGVideo, 1 for showCBVideo
    // and showAdMobRewardVideo. The frame after each reply lets the next network be asked before
    // its own failure is delivered.
    r["status"] = std::string(n) == "showUnityRVAD" || std::string(n) == "showVGVideo" ? -1 : 1;
    Dispather::receive(n, r);
    frame();
  }
  const auto& boxes = Device::recordedMessageBoxes();
  // One box for the whole chain: the player hears of the failure after the last network, not four
  // times.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].message, "Video is not ready, Just wait for a while");
  EXPECT_EQ(boxes[0].title, kAPP_NAME);
}

// Day 3 is the fourth tile, since days count from 0. Collecting pays 20000 and moves the stored
// day to 4.
TEST_F(DialogsTest, DailyBonusDayThreePaysTwentyThousandOnce) {
  UserDefaultSQL::getInstance()->setIntegerForKey(keys::dailyBonusDay, 3);
  RefPtr<DailyBonusDialog> d(DailyBonusDialog::create());
  int refreshes = 0;
  // The callback is given a plain pointer to the dialog, so `d` has to keep it alive until the
  // collection is over.
  d->setCollectCallBack(DailyBonusDialog::lobbyCollect(d.get(), [&] { ++refreshes; }));
  open(d.get());
  std::vector<std::string> tiles;
  for (Node* n : d->getContent()->getChildren())
    if (n->getName().rfind("img_db", 0) == 0) tiles.push_back(n->getName());
  // The suffix tells the state of a tile: _2 for the three days before, _1 for today, _0 for the
  // days to come.
  EXPECT_EQ(tiles, (std::vector<std::string>{"img_db1_2.png", "img_db2_2.png", "img_db3_2.png", "img_db4_1.png",
                                              "img_db5_0.png", "img_db6_0.png", "img_db7_0.png"}));
  ASSERT_EQ(d->todayTile()->getPosition(), Vec2(1398.5f, H() - 424));
  ledger()->chips = 0;
  ASSERT_TRUE(tap(d->todayTile()->getPosition()));
  EXPECT_EQ(ledger()->chips, 20000);
  EXPECT_EQ(store().getString(keys::chips, ""), "20000");
  EXPECT_EQ(UserDefaultSQL::getInstance()->getIntegerForKey(keys::dailyBonusDay, 0), 4);
  // The dialog is still in the scene here. Neither the balance nor the refresh count may change on
  // this tap.
  tap(d->todayTile()->getPosition());  // during the slide-out
  EXPECT_EQ(ledger()->chips, 20000) << "a second tap does not pay again";
  EXPECT_EQ(refreshes, 1);
  frames(10);
  EXPECT_EQ(d->getParent(), nullptr);
}

// A kill anywhere in the collection leaves all of it or none: the stamp that ends today's offer
// is on disk exactly when the coins are.
TEST_F(DialogsTest, DailyBonusStampAndCoinsReachTheDiskInOneFlush) {
  UserDefaultSQL::getInstance()->setIntegerForKey(keys::dailyBonusDay, 0);
  const std::string path = dir_.file("settings.sqlite");
  std::vector<std::pair<bool, bool>> disk;  // (stamped, credited) on both sides of each flush
  // The sink reads the committed settings from the file, not the values in memory, so it sees what
  // a kill at that moment would leave. 6000 is the fixture's 1000 plus 5000 for day 0.
  ledger::setFlushSink([&](const ledger::Flush&) {
    disk.emplace_back(!mzo::testing::committedSetting(path, keys::dailyBonusTime1).empty(),
                      mzo::testing::committedSetting(path, keys::chips) == "6000");
  });
  RefPtr<DailyBonusDialog> d(DailyBonusDialog::create());
  d->setCollectCallBack(DailyBonusDialog::lobbyCollect(d.get(), {}));
  open(d.get());
  ASSERT_TRUE(tap(d->todayTile()->getPosition()));
  frames(10);
  // The sink refers to local variables of this test, so it is taken out before they go.
  ledger::setFlushSink({});
  ASSERT_FALSE(disk.empty());
  // (false, false) before the flush and (true, true) after it are fine. (true, false) would lose
  // the coins and (false, true) would let them be collected again.
  for (const auto& [stamped, credited] : disk) EXPECT_EQ(stamped, credited) << "one without the other survives a kill";
  EXPECT_TRUE(disk.back().first && disk.back().second);
  EXPECT_EQ(store().getInt(keys::dailyBonusDay, 0), 1);
}

// The cycle has seven days, 0 to 6. A stored 9 is logged and shown as day 0, and asking for the
// coins of day 7 gives 0 rather than reading past the end.
TEST_F(DialogsTest, DailyBonusDayOutsideTheCycleReadsAsZero) {
  UserDefaultSQL::getInstance()->setIntegerForKey(keys::dailyBonusDay, 9);
  DailyBonusDialog* d = open(DailyBonusDialog::create());
  EXPECT_EQ(d->day(), 0);
  EXPECT_EQ(d->todayTile()->getName(), "img_db1_1.png");
  EXPECT_TRUE(log_.contains("\"dailyBonusDay\" 9"));
  EXPECT_EQ(DailyBonusDialog::coinsForDay(7), 0);
}

TEST_F(DialogsTest, BigSaleCountdownRestartsAtSixHoursWithinASecond) {
  // Seven hours ago is past the six-hour run, so a new countdown has to start: the label shows the
  // full 06:00:00 and "bst" takes the current time. The clock moves only by hand, which is why the
  // stamp can be compared exactly.
  store().setString("bst", std::to_string(now() - 7 * 3600));
  BigSaleDialog* d = open(BigSaleDialog::create());
  advance(1.0);
  EXPECT_EQ(d->countdown()->getTimerLabel()->getString(), "06:00:00");
  EXPECT_EQ(store().getString("bst", ""), std::to_string(now()));
  EXPECT_EQ(d->countdown()->getPosition(), Vec2(995, H() - 760));
}

TEST_F(DialogsTest, BigSaleClosesOnlyOnItsOwnPurchaseAndNeverReachesAClosedDialog) {
  RefPtr<BigSaleDialog> d(open(BigSaleDialog::create()));
  d->buy();
  ASSERT_EQ(sent("buy").at(0).params["sku"].asString(), kAPP_PACKAGE + ".ss001");
  Json::Value other(Json::objectValue);
  // The reply has the same name as the sale's own, so the sku alone tells them apart.
  other["sku"] = kAPP_PACKAGE + ".cp001";
  Dispather::receive("buy", other);
  frames(3);
  EXPECT_FALSE(d->isDismissing()) << "another pack's reply leaves the sale open";
  d->_dimiss();
  frames(10);
  ASSERT_EQ(d->getParent(), nullptr);
  frames(2);  // the dialog is gone now
  Json::Value sale(Json::objectValue);
  sale["sku"] = kAPP_PACKAGE + ".ss001";
  Dispather::receive("buy", sale);
  frames(2);
  // The dialog closed before this reply, so the flag cannot have come from it.
  EXPECT_TRUE(store().getBool(kAPP_PACKAGE + ".ss001", false)) << "the ledger marks the sale bought";
}

TEST_F(DialogsTest, BoostCancelItemSwapsAndTooFewGemsBuys) {
  std::vector<std::string> calls;
  // Makes a callback that notes its word and the tag of the button, so choosing 3 adds "select3".
  // `what` is copied because the callback outlives this call; `calls` is shared by all of them.
  auto rec = [&](const char* what) { return [&calls, what](Node* b) { calls.push_back(what + std::to_string(b->getUserTag())); }; };
  RefPtr<BoostDialog> b(BoostDialog::create(5, rec("buy"), rec("select"), rec("cancel")));
  b->setPosition(1438, H() - 70);
  // Added by hand instead of through open(), because the scale of 0 must be seen before a frame
  // has run.
  scene_->addChild(b.get(), 11);
  EXPECT_FLOAT_EQ(b->getScaleY(), 0.0f);
  frames(20);
  EXPECT_FLOAT_EQ(b->getScaleY(), 1.0f);
  EXPECT_FALSE(b->multiplierButton(5)->isVisible());
  EXPECT_TRUE(b->cancelItem()->isVisible());
  // The multiplier in use has its button hidden and the cancel item in its place. Choosing 3 has
  // to show button 5 again and move the cancel item to 3.
  EXPECT_EQ(b->cancelItem()->getPosition(), b->multiplierButton(5)->getPosition());
  ledger()->gems = 50;
  b->menuMultiplier(b->multiplierButton(3));
  EXPECT_TRUE(b->multiplierButton(5)->isVisible());
  EXPECT_FALSE(b->multiplierButton(3)->isVisible());
  EXPECT_EQ(b->cancelItem()->getPosition(), b->multiplierButton(3)->getPosition());
  b->menuMultiplier(b->multiplierButton(2));  // folding: a second choice does nothing
  EXPECT_EQ(calls, std::vector<std::string>{"select3"});
  frames(20);
  EXPECT_EQ(b->getParent(), nullptr);

  calls.clear();
  // Too few for the multiplier of 10 chosen below, so the buy callback runs instead of select and
  // the buttons do not swap. The dialog folds all the same.
  ledger()->gems = 9;
  BoostDialog* b2 = BoostDialog::create(0, rec("buy"), rec("select"), rec("cancel"));
  scene_->addChild(b2, 11);
  frames(20);
  b2->menuMultiplier(b2->multiplierButton(10));
  EXPECT_EQ(calls, std::vector<std::string>{"buy10"});
  EXPECT_TRUE(b2->multiplierButton(10)->isVisible()) << "nothing selected";
  EXPECT_TRUE(b2->isDismissing());
}

// Three pages have the indexes 0 to 2. Going back from 0 and forward from 2 both stay where they
// are.
TEST_F(DialogsTest, PaytableOfMachineSevenHasThreePagesAndDoesNotWrap) {
  PaytableDialog* p = open(PaytableDialog::create(7));
  EXPECT_EQ(p->pageNames, (std::vector<std::string>{"img_pt1_7.jpg", "img_pt2_7.jpg", "img_pt3_3.jpg"}));
  p->menuPrev();
  EXPECT_EQ(p->currentIndex, 0);
  p->menuNext();
  p->menuNext();
  EXPECT_EQ(p->currentPage->getName(), "img_pt3_3.jpg");
  p->menuNext();
  EXPECT_EQ(p->currentIndex, 2);
  int pages = 0;
  // Counts the page nodes by their name prefix: turning a page must take the old one out, not
  // stack the new one on top.
  for (Node* n : p->getContent()->getChildren()) pages += n->getName().rfind("img_pt", 0) == 0;
  EXPECT_EQ(pages, 1);
  // Machine 12 has no paytable and falls back to machine 1.
  PaytableDialog* bad = open(PaytableDialog::create(12));
  EXPECT_EQ(bad->machine, 1);
}

TEST_F(DialogsTest, OptionsShowStoredSwitchesAndStoreTheirChanges) {
  Util::setOpt(keys::notifyOn, false);
  OptionDialog* o = open(OptionDialog::create());
  // Index 0 of a toggle is on and 1 is off. The switch was turned off before the dialog was
  // created, so it has to open on 1.
  EXPECT_EQ(o->toggle(keys::notifyOn)->getSelectedIndex(), 1u) << "off at opening";
  EXPECT_EQ(o->toggle(keys::musicOn)->getSelectedIndex(), 0u);
  ASSERT_TRUE(tap(o->toggle(keys::musicOn)->getPosition()));
  EXPECT_FLOAT_EQ(Util::backMusicVolume(), 0.0f);
  // Reading after a relaunch shows that the tap was stored, not just applied to the running music.
  relaunchStore();
  EXPECT_FALSE(store().getBool(keys::musicOn, true));
}

TEST_F(DialogsTest, TestBuildsShowTheSortedDeveloperMenu) {
  Util::setTestOverride(1);
  OptionDialog* o = open(OptionDialog::create());
  // The override is needed just while the dialog builds its list. Resetting it before the first
  // assertion keeps a failed ASSERT from leaving later tests in a test build.
  Util::setTestOverride(-1);
  auto* list = dynamic_cast<ListView*>(o->getContent()->getChildByName("test_menu"));
  ASSERT_NE(list, nullptr);
  std::vector<std::string> labels;
  // The list items carry their text as the name of their first child.
  for (Node* item : list->getItems()) labels.push_back(item->getChildren().at(0)->getName());
  EXPECT_TRUE(std::is_sorted(labels.begin(), labels.end()));
  EXPECT_NE(std::find(labels.begin(), labels.end(), "test google purchase"), labels.end());
  EXPECT_NE(o->getContent()->getChildByName("btn_close_big.png"), nullptr);
  EXPECT_FALSE(Util::isTest()) << "off by default";
}

// The developer menu's remote-picture check asks the profile-picture service the title bar and
// the map use (here the local static host) for the first other player's picture.
TEST_F(DialogsTest, SpriteNetworkVersionFetchesFromTheProfilePictureBase) {
  Util::prepareDownloader();
  const std::string reference = dir_.file("reference.png");
  bool fetched = false, served = false;
  Util::setDownFileCallback("reference.png", [&](bool ok, const std::string&) {
    fetched = true;
    served = ok;
  });
  Util::downFile(social::profilePictureUrl("100000"), "reference.png", reference);
  pumpUntil([&] {
    frame();
    return fetched;
  });
  MZO_REQUIRE(served, "needs the local static host and its social pictures (scripts/backend start)");
  store().setString(keys::fbRoaders, R"([{"userid":"u1","fbid":"100000"}])");
  Util::setTestOverride(1);
  OptionDialog* o = open(OptionDialog::create());
  Util::setTestOverride(-1);
  auto* list = dynamic_cast<ListView*>(o->getContent()->getChildByName("test_menu"));
  ASSERT_NE(list, nullptr);
  Node* entry = nullptr;
  for (Node* item : list->getItems())
    if (item->getChildren().at(0)->getName() == "sprite network version") entry = item->getChildren().at(0);
  ASSERT_NE(entry, nullptr);
  // The finger drags the list up by its left edge, where no entry's label lies, until the entry shows.
  auto shown = [&] {
    float y = entry->convertToWorldSpaceAR({}).y;
    return y > 200 && y < H() - 200;
  };
  for (int drag = 0; drag < 12 && !shown(); ++drag) {
    touchBegan({60, 300});
    for (int step = 1; step <= 10; ++step) {
      touchMoved({60, 300.0f + 40.0f * step});
      frame();
    }
    touchEnded({60, 700});
    frames(90);
  }
  ASSERT_TRUE(shown());
  ASSERT_TRUE(tap(entry->convertToWorldSpaceAR({})));
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string wanted = bytes(reference), file = CCSpriteX::downloadFolder() + "100000.jpg";
  ASSERT_FALSE(wanted.empty());
  EXPECT_TRUE(pumpUntil([&] {
    frame();
    return bytes(file) == wanted;
  })) << "the picture did not come from " << social::profilePictureUrl("100000");
}

// Close and "no thanks" reset the counter to 0 and leave asking enabled. "Rate" keeps the counter
// at 6, sets the disabling flag, sends one "review" and stays open. After each of them the dialog
// may not be offered again at once.
TEST_F(DialogsTest, RatingFlows) {
  struct Case {
    const char* button;
    Vec2 at;
    int counter;
    bool disabled;
    bool closes;
  };
  for (Case c : {Case{"close", {1448, H() - 241.5f}, 0, false, true}, Case{"no thanks", {762, H() - 788}, 0, false, true},
                 Case{"rate", {1159, H() - 788}, 6, true, false}}) {
    // Written again for each case, since the previous button changed the counter or the flag.
    store().setInt(keys::rateCounter, 6);
    store().setBool(keys::rateBool, false);
    host_->clear();
    RefPtr<RatingDialog> r(open(RatingDialog::create()));
    ASSERT_TRUE(tap(c.at)) << c.button;
    frames(10);
    EXPECT_EQ(store().getInt(keys::rateCounter, -1), c.counter) << c.button;
    EXPECT_EQ(store().getBool(keys::rateBool, false), c.disabled) << c.button;
    EXPECT_EQ(r->getParent() == nullptr, c.closes) << c.button;
    EXPECT_EQ(sent("review").size(), c.disabled ? 1u : 0u) << c.button;
    EXPECT_EQ(Util::canShowRateDialog(), false) << c.button;
    if (r->getParent()) r->removeFromParent();
  }
}

TEST_F(DialogsTest, QuitAsksForTheQuitAdvertisementAndQuitsOnce) {
  QuitGameDialog* q = QuitGameDialog::create();
  int quits = 0;
  // Set before open(), so the first tap already finds it.
  q->quitCallback = [&] { ++quits; };
  open(q);
  EXPECT_EQ(sent("showUnityFSAD").size(), 1u) << "the full-screen chain started";
  ASSERT_TRUE(tap({1159, H() - 788 + 100}));
  tap({1159, H() - 788 + 100});
  EXPECT_EQ(quits, 1);
  // The recording host gave no answer, so the chain started above is still waiting. It is shared
  // state and is released here instead of running on into the next test.
  FullAdPlayerBase::releaseChain();
}

// Machine 3 is open and offers a spin; machine 4 is locked and shows its price of 100 on the buy
// button. Number 11 has no button, and asking for it gives null.
TEST_F(DialogsTest, GoDialogOffersBuyForLockedMachinesAndSpinForOpenOnes) {
  dialogs::setMachineLine({{}, {}, [] { return 12; }});
  GoDialog* g = GoDialog::create();
  std::vector<std::string> calls;
  g->goAndSpinCallback = [&](int n) { calls.push_back("go" + std::to_string(n)); };
  g->buyCallback = [&](int n) { calls.push_back("buy" + std::to_string(n)); };
  open(g);
  EXPECT_EQ(g->machineButton(3)->getName(), "btn_gospin.png");
  EXPECT_EQ(g->machineButton(4)->getName(), "btn_gobuy.png");
  auto* price = dynamic_cast<Label*>(g->machineButton(4)->getChildByName("price"));
  ASSERT_NE(price, nullptr);
  EXPECT_EQ(price->getString(), "100");
  EXPECT_EQ(g->machineButton(11), nullptr);
  // The machine line is global, so it is emptied again for the tests that follow.
  dialogs::setMachineLine({});
}

// Choosing an avatar shows it; closing saves it, and only if it differs from the stored one. From
// avatar 3, pressing 3 and then 7 saves once; closing without a press, or after pressing 7 again,
// saves nothing.
TEST_F(DialogsTest, AvatarStripSavesOnceWhenTheChoiceChanged) {
  struct Case {
    std::vector<int> presses;
    int saves;
    const char* stored;
  };
  store().setString(keys::lcavatarOld, "avatars/avata3.png");
  store().setString(keys::lcavatar, "avatars/avata3.png");
  for (Case c : {Case{{3, 7}, 1, "avatars/avata7.png"}, Case{{}, 0, "avatars/avata7.png"},
                 Case{{7}, 0, "avatars/avata7.png"}}) {
    RefPtr<AvatarDialog> a(AvatarDialog::create());
    std::vector<std::string> shown;
    a->selectionCallback = AvatarDialog::lobbySelect([&](const std::string& f) { shown.push_back(f); });
    a->closeCallback = AvatarDialog::lobbyClose();
    scene_->addChild(a.get(), 11);
    // The panel leaves the dialog when it closes, so it is held here to be asked for its parent
    // afterwards.
    RefPtr<Node> panel(a->panel());
    frames(20);
    EXPECT_FLOAT_EQ(a->panel()->getScaleX(), 1.0f);
    EXPECT_EQ(a->dimmer()->getOpacity(), 120);
    for (int i : c.presses) a->selectionCallback(a->avatar(i));
    // Taken after the presses, so the difference counts the saves made by closing.
    int before = saves();
    // A tap on the strip's background above the list reaches the modal and closes.
    Vec2 top = a->panel()->convertToWorldSpace({478, 180});
    // 478 is half the width of the 956-wide strip and 180 is just under its top at 188. The second
    // tap falls into the closing and must not save again.
    ASSERT_TRUE(tap(top));
    tap(top);
    EXPECT_EQ(saves() - before, c.saves);
    EXPECT_EQ(store().getString(keys::lcavatar, ""), c.stored);
    frames(20);
    EXPECT_EQ(panel->getParent(), nullptr);
    // Closing takes out the panel; the dialog node itself is removed here so that the next case
    // starts on a clear scene.
    a->removeFromParent();
  }
}

TEST_F(DialogsTest, PromotionOpensItsLinkOnceAndATapOutsideOnlyCloses) {
  // Registered before the dialog is created, as the promotion is built around this picture.
  picture("prom_img.jpg", 800, 400);
  struct Case {
    const char* url;
    bool onPicture;
    size_t opened;
  };
  // Two taps on the picture open the link once. A tap outside, or an empty link, opens nothing,
  // yet the dialog closes in all three cases.
  for (Case c : {Case{"https://example.org/p", true, 1}, Case{"https://example.org/p", false, 0}, Case{"", true, 0}}) {
    store().setString(keys::promDsturl, c.url);
    host_->clear();
    RefPtr<PromotionDialog> p(PromotionDialog::create());
    ASSERT_NE(p.get(), nullptr);
    open(p.get());
    Vec2 at = c.onPicture ? Vec2(kFIXED_WIDTH / 2, H() / 2) : Vec2(50, 50);
    tap(at);
    tap(at);
    EXPECT_EQ(sent("openURL").size(), c.opened) << c.url;
    frames(10);
    EXPECT_EQ(p->getParent(), nullptr);
  }
  EXPECT_TRUE(log_.contains("\"prom_dsturl\" is empty"));
  // The texture cache is shared, so the picture would otherwise still be there for later tests.
  TextureCache::shared().removeTextureForKey("prom_img.jpg");
}

TEST_F(DialogsTest, NetworkDialogCallsEachCallback) {
  // The callbacks append to one string, so a button that fired twice or fired the other callback
  // as well would show in the comparison.
  for (auto [at, expect] : {std::pair{Vec2(1448, H() - 241.5f + 100), "close"}, std::pair{Vec2(960, H() - 788 + 100), "ok"}}) {
    NetworkDialog* n = NetworkDialog::create();
    std::string called;
    n->closeCallback = [&] { called += "close"; };
    n->okCallback = [&] { called += "ok"; };
    open(n);
    ASSERT_TRUE(tap(at));
    EXPECT_EQ(called, expect);
    // Lets the dialog leave while `called`, which its callbacks refer to, still exists.
    frames(10);
  }
}

}  // namespace
}  // namespace mzo::testing
