#include <climits>
#include <thread>

#include <gtest/gtest.h>

#include "data/data_center.h"
#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/util.h"
#include "support/data_settings_fixture.h"
#include "support/host_recording.h"

namespace {

using mzo::testing::RecordingHost;
using mzo::testing::ScopedRecordingBackend;
using mzo::testing::ScopedRecordingHost;

class DataCenterTest : public mzo::testing::DataSettingsTest {
 protected:
  void SetUp() override {
    DataSettingsTest::SetUp();
    dc = DataCenter::sharedCenter();
    dc->_read();  // purchases are credited only once the balances are loaded
    dc->chips = dc->gems = dc->xp = dc->dailyBonusTime = 0;
    dc->newPlayer = false;
    // Callbacks of a test capture its local variables, so they must not stay on the shared object;
    // TearDown clears them for the same reason.
    dc->setPurchaseCallback({});
    dc->setMissionLink({}, {});
  }
  void TearDown() override {
    // Runs what the test left queued while its callbacks, settings and recorders are still in
    // place, so it cannot surface in the next test.
    pump();
    dc->setPurchaseCallback({});
    dc->setMissionLink({}, {});
    DataSettingsTest::TearDown();
  }
  std::vector<mzo::testing::RecordingBackend::Call> saves() {
    // Collects the pf_save calls in the order they were sent and leaves out other requests such as
    // pf_log.
    std::vector<mzo::testing::RecordingBackend::Call> out;
    for (auto& c : backend->calls())
      if (c.name == "pf_save") out.push_back(c);
    return out;
  }

  DataCenter* dc = nullptr;
  // As members these live until after TearDown, so calls made by its last pump() still go to the
  // recorders.
  ScopedRecordingHost host;
  ScopedRecordingBackend backend;
};

// getXp(level) is the experience at which that level ends: level 1 ends at 150 and level 2 at 550.
// There are 45 levels, and a level outside 1 to 45 gives 0 instead of reading past the table.
TEST_F(DataCenterTest, LevelCheckValues) {
  const std::pair<int, int64_t> checks[] = {{1, 150},     {2, 550},      {5, 3150},     {10, 10750},
                                            {20, 50250},  {30, 116250},  {44, 284250},  {45, 296250}};
  for (const auto& [level, end] : checks) EXPECT_EQ(dc->getXp(level), end) << level;
  EXPECT_EQ(dc->levels.size(), 45u);
  EXPECT_EQ(dc->getXp(0), 0);
  EXPECT_EQ(dc->getXp(46), 0);
}

// Both sides of each step are checked. Levels below 1 count as level 1, the values for 6 and 19
// fit 20 + 2 * level (32 and 58), and from 20 on the count stays flat up to the next step at 50
// and at 100.
TEST_F(DataCenterTest, SpinsTable) {
  const std::pair<int, int> cases[] = {{-3, 5}, {0, 5},   {1, 5},   {2, 10},  {3, 15},  {4, 20},   {5, 30},  {6, 32},
                                       {19, 58}, {20, 60}, {49, 60}, {50, 80}, {99, 80}, {100, 100}, {500, 100}};
  for (const auto& [level, n] : cases) EXPECT_EQ(dc->spins(level), n) << level;
}

// The pairs sit on either side of each threshold, for example 9 gives 4 and 10 gives 5, so a
// comparison that is off by one fails here.
TEST_F(DataCenterTest, MaxBetIndexTable) {
  const std::pair<int, int> cases[] = {{-1, 1}, {0, 1},  {1, 3},  {2, 4},  {9, 4},  {10, 5},  {15, 5}, {16, 6},
                                       {29, 6}, {30, 7}, {49, 7}, {50, 8}, {59, 8}, {60, 9}, {69, 9}, {70, 10}, {1000, 10}};
  for (const auto& [n, index] : cases) EXPECT_EQ(dc->getMaxBetIndex(n), index) << n;
}

// Style 2 bets are two fifths of style 1 at the same index: 150 becomes 60 and 50000 becomes
// 20000. An index outside the 17 entries gives 0.
TEST_F(DataCenterTest, BetsAndBetIndices) {
  EXPECT_EQ(dc->bets.size(), 17u);
  struct Case { int index, style; int64_t bet; };
  const Case cases[] = {{3, 1, 150}, {3, 2, 60}, {0, 1, 25}, {16, 1, 50000}, {16, 2, 20000}, {17, 1, 0}, {-1, 2, 0}};
  for (const auto& c : cases) EXPECT_EQ(dc->getBet(c.index, c.style), c.bet);
  EXPECT_EQ(dc->getBetIndex(150, 1), 3);
  EXPECT_EQ(dc->getBetIndex(60, 2), 3);
  // An amount that is not in the table gives index 0, which is also the index of the lowest bet,
  // so a caller cannot tell the two apart.
  EXPECT_EQ(dc->getBetIndex(7, 1), 0);
  EXPECT_EQ(dc->getExpBonus(10000), 50000);
  EXPECT_EQ(dc->getExpBonus(5), 0);
  dc->setExpBonus(40);
  // The field holds the bonus that belongs to the bet, 120 for a bet of 40, and not the bet
  // itself.
  EXPECT_EQ(dc->currentExpBonus, 120);
  EXPECT_EQ(dc->expBonus.size(), 16u);
}

// Experience equal to the end of a level already belongs to the next one: 149 is level 1 and 150
// is level 2. Level 45 is the last and starts at 284250, where level 44 ends.
TEST_F(DataCenterTest, LevelsOfExperience) {
  const std::pair<int64_t, int> cases[] = {{0, 1}, {149, 1}, {150, 2}, {549, 2}, {550, 3}, {284249, 44}, {284250, 45}};
  for (const auto& [xp, level] : cases) {
    dc->xp = xp;
    EXPECT_EQ(dc->getLevel(), level) << xp;
    EXPECT_EQ(dc->isMaxLevel(), level == 45);
  }
}

// The cap is the start of level 45, not its end at 296250. Once it is reached, addXp returns
// without saving even when asked to save; below it, 100 + 50 gives 150, which is level 2 and is
// written to the settings as text.
TEST_F(DataCenterTest, AddXpCapsAtTheStartOfLevel45AndThenStops) {
  dc->xp = dc->getXp(43) + 10;
  dc->addXp(1'000'000, false);
  EXPECT_EQ(dc->xp, 284250);
  EXPECT_TRUE(dc->isMaxLevel());
  size_t before = saves().size();
  dc->addXp(5, true);
  EXPECT_EQ(dc->xp, 284250);
  EXPECT_EQ(saves().size(), before);  // nothing saved
  dc->xp = 100;
  dc->addXp(50, true);
  EXPECT_EQ(dc->getLevel(), 2);
  EXPECT_EQ(store().getString(keys::exp, ""), "150");
}

// Spending the whole balance is allowed, and one more than the balance is not. A refusal leaves
// the balance alone and sends no save, even with the save flag set.
TEST_F(DataCenterTest, SubChipsRefusesOverdraft) {
  dc->chips = 500;
  EXPECT_TRUE(dc->subChips(500, false));
  EXPECT_EQ(dc->chips, 0);
  EXPECT_FALSE(dc->subChips(1, true));
  EXPECT_EQ(dc->chips, 0);
  EXPECT_TRUE(saves().empty());
  dc->gems = 3;
  EXPECT_FALSE(dc->subGems(4, false));
  EXPECT_TRUE(dc->subGems(3, false));
  EXPECT_EQ(dc->gems, 0);
  dc->chips = 10;
  // 10 minus INT64_MIN is larger than int64 can hold, so the amount has to be refused before the
  // subtraction.
  EXPECT_FALSE(dc->subChips(INT64_MIN, false));  // would overflow, not a credit
  EXPECT_EQ(dc->chips, 10);
}

// Only 5 fits above the starting balance, so adding 100 stops at INT64_MAX and leaves a log line;
// a wrapped sum would be a negative balance.
TEST_F(DataCenterTest, AddChipsSaturatesInsteadOfWrapping) {
  dc->chips = INT64_MAX - 5;
  dc->addChips(100, false);
  EXPECT_EQ(dc->chips, INT64_MAX);
  EXPECT_TRUE(log_.contains("overflows"));
}

TEST_F(DataCenterTest, SaveWritesFourSettingsFlushesOnceAndSendsGameData) {
  dc->chips = 1234;
  dc->gems = 56;
  dc->xp = 789;
  dc->dailyBonusTime = 42;
  dc->_save();
  EXPECT_FALSE(store().hasPendingChanges());
  EXPECT_EQ(store().getString(keys::chips, ""), "1234");
  EXPECT_EQ(store().getString(keys::exp, ""), "789");
  EXPECT_EQ(store().getString(keys::time, ""), "42");
  EXPECT_EQ(store().getString(keys::gems, ""), "56");
  auto s = saves();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].params["chips"].asString(), "1234");
  EXPECT_EQ(s[0].params["gems"].asString(), "56");
  EXPECT_EQ(s[0].params["tablename"].asString(), "GameData");
  // The whole copy: experience, the revision, this device, and the stamps of its credits.
  EXPECT_EQ(s[0].params["exp"].asString(), "789");
  EXPECT_EQ(s[0].params["rev"].asString(), store().getString(keys::unsyncedRevision, ""));
  EXPECT_EQ(s[0].params.getMemberNames(),
            (std::vector<std::string>{"chips", "dailyBonusDay", "dailyBonusTime1", "dailyBonusTime2", "device", "exp",
                                      "gems", "rev", "sbt", "tablename"}));
  EXPECT_EQ(host->count(), 0u);  // the backend family never reaches the host
}

// A relaunch takes one copy whole. While this device's unsynced mark stands its own copy wins,
// unless the cloud's comes from this device with a higher revision (saves that reached the cloud
// when the disk could not take them); otherwise the cloud's, experience and stamps included. A
// record without those members (from before they travelled) is read as before.
TEST_F(DataCenterTest, ARelaunchTakesOneCopyWhole) {
  struct Case {
    const char* what;
    bool marked;
    const char* device;
    int64_t rev;
    bool wholeRecord;
    bool cloudWins;
  };
  const Case cases[] = {{"marked, the cloud is this device's newer save", true, "dev-1", 9, true, true},
                        {"marked, the cloud is this device's older save", true, "dev-1", 5, true, false},
                        {"marked, the cloud is another device's", true, "dev-2", 9, true, false},
                        {"synced, a whole record", false, "dev-2", 1, true, true},
                        {"synced, a record of balances only", false, "", 0, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    store().setString(keys::uuid, "dev-1");
    store().setString(keys::userid, "u1");
    store().setString(keys::chips, "1000");
    store().setString(keys::gems, "10");
    store().setString(keys::exp, "300");
    store().setString("dailyBonusTime1", "111");
    store().setString("sbt", "222");
    store().setString(keys::unsyncedUserid, c.marked ? "u1" : "");
    store().setString(keys::unsyncedRevision, "7");
    Json::Value record(Json::objectValue);
    record["chips"] = "5000";
    record["gems"] = "50";
    if (c.wholeRecord) {
      record["exp"] = "900";
      record["rev"] = std::to_string(c.rev);
      record["device"] = c.device;
      record["dailyBonusTime1"] = "333";
      record["dailyBonusTime2"] = "44@boot-x";
      record["dailyBonusDay"] = "3";
      record["sbt"] = "444";
    }
    dc->resetLoaded();
    dc->readEx(record);
    if (c.cloudWins) {
      EXPECT_EQ(dc->chips, 5000);
      EXPECT_EQ(dc->gems, 50);
      EXPECT_EQ(dc->xp, c.wholeRecord ? 900 : 300);
      EXPECT_EQ(store().getString("dailyBonusTime1", ""), c.wholeRecord ? "333" : "111");
      EXPECT_EQ(store().getString("sbt", ""), c.wholeRecord ? "444" : "222");
      if (c.wholeRecord) {
        EXPECT_EQ(store().getString("dailyBonusTime2", ""), "44");
        EXPECT_EQ(store().getString("dailyBonusBoot", ""), "boot-x");
        EXPECT_EQ(store().getInt("dailyBonusDay", -1), 3);
      }
    } else {
      EXPECT_EQ(dc->chips, 1000);
      EXPECT_EQ(dc->gems, 10);
      EXPECT_EQ(dc->xp, 300);
      EXPECT_EQ(store().getString("dailyBonusTime1", ""), "111");
      EXPECT_EQ(store().getString("sbt", ""), "222");
    }
  }
}

TEST_F(DataCenterTest, FirstRunStartsWith20000CoinsAndLevel1) {
  // A null record means the cloud had nothing, and the settings are empty as well; only then are
  // the starting amounts given out and the player marked as new.
  dc->readEx(Json::Value());
  EXPECT_EQ(dc->chips, 20000);
  EXPECT_EQ(dc->gems, 10);
  EXPECT_EQ(dc->getLevel(), 1);
  EXPECT_TRUE(dc->newPlayer);
}

// Stored balances make this a returning player, so no starting amounts are added. Experience 600
// is past 550, the end of level 2, hence level 3.
TEST_F(DataCenterTest, ReadRestoresBalancesAndExperience) {
  store().setString(keys::chips, "5000");
  store().setString(keys::gems, "7");
  store().setString(keys::exp, "600");
  dc->readEx(Json::Value(Json::objectValue));  // no "chips": settings-based load
  EXPECT_EQ(dc->chips, 5000);
  EXPECT_EQ(dc->gems, 7);
  EXPECT_EQ(dc->xp, 600);
  EXPECT_EQ(dc->getLevel(), 3);
  EXPECT_FALSE(dc->newPlayer);
}

// Each amount is bad in its own way: text without digits gives 0, too many digits stop at
// INT64_MAX, and negative experience becomes 0. Experience beyond the last level is cut to 284250,
// so the level stays in range.
TEST_F(DataCenterTest, StoredAmountsThatHoldNoNumberOrOverflow) {
  store().setString(keys::chips, "lots");
  store().setString(keys::gems, "99999999999999999999999");
  store().setString(keys::exp, "-40");
  dc->_read();
  EXPECT_EQ(dc->chips, 0);
  EXPECT_EQ(dc->gems, INT64_MAX);
  EXPECT_EQ(dc->xp, 0);
  EXPECT_TRUE(log_.contains("holds no number"));
  EXPECT_TRUE(log_.contains("overflows"));
  store().setString(keys::exp, "99999999999");
  dc->_read();
  EXPECT_EQ(dc->xp, 284250);
}

// The record replaces chips and gems but carries no experience, so 600 still comes from the
// settings. Its "last_task" goes to the mission link as the unparsed text.
TEST_F(DataCenterTest, CloudRecordWinsOverTheSettings) {
  store().setString(keys::chips, "1");
  store().setString(keys::gems, "2");
  store().setString(keys::exp, "600");
  std::string handedOver = "none";
  dc->setMissionLink([] { return 4; }, [&](const std::string& t) { handedOver = t; });
  Json::Value record;
  record["chips"] = "777777";
  record["gems"] = "33";
  record["last_task"] = "{\"id\":4}";
  dc->readEx(record);
  EXPECT_EQ(dc->chips, 777777);
  EXPECT_EQ(dc->gems, 33);
  EXPECT_EQ(dc->xp, 600);
  EXPECT_EQ(handedOver, "{\"id\":4}");
  EXPECT_FALSE(dc->newPlayer);
}

// With no local chips stored, a bad "chips" member leaves 0. Whole numbers are accepted as well as
// text, including one held as a double: 3.0 becomes 3.
TEST_F(DataCenterTest, CloudRecordWithBadMembersKeepsWhatItCan) {
  store().setString(keys::gems, "12");
  Json::Value record;
  record["chips"] = Json::Value(Json::arrayValue);
  dc->readEx(record);
  EXPECT_EQ(dc->chips, 0);
  EXPECT_EQ(dc->gems, 12);  // a record without gems keeps the local balance
  EXPECT_TRUE(log_.contains("not an amount"));
  record["chips"] = 4500;
  record["gems"] = 3.0;
  dc->readEx(record);
  EXPECT_EQ(dc->chips, 4500);
  EXPECT_EQ(dc->gems, 3);
}

// A cloud member that holds no amount would zero the balance at the next save; the balance
// this device saved last stands in for it instead.
TEST_F(DataCenterTest, CloudMembersThatHoldNoAmountKeepTheLocalBalance) {
  struct Case {
    const char* what;
    Json::Value chips, gems;  // null: member absent
    int64_t wantChips, wantGems;
    const char* line;  // the one line expected, or nullptr for none
  };
  const Json::Value absent;
  // Text that starts with digits counts as an amount, so "123abc" gives 123 without a log line.
  // Text without leading digits, empty text, arrays and objects fall back to the stored 900 or 4.
  // Too many digits still count as an amount and stop at INT64_MAX.
  const Case cases[] = {
      {"text", "777", "33", 777, 33, nullptr},
      {"numbers", 4500, 3.0, 4500, 3, nullptr},
      {"leading number", "123abc", "9 gems", 123, 9, nullptr},
      {"no number", "lots", "33", 900, 33, "\"chips\" is not an amount"},
      {"empty text", "", "33", 900, 33, "\"chips\" is not an amount"},
      {"array", Json::Value(Json::arrayValue), "33", 900, 33, "\"chips\" is not an amount"},
      {"object gems", "777", Json::Value(Json::objectValue), 777, 4, "\"gems\" is not an amount"},
      {"gems absent", "777", absent, 777, 4, "has no \"gems\""},
      {"overflow", "99999999999999999999999", "33", INT64_MAX, 33, "overflows"},
  };
  for (const auto& c : cases) {
    // Written again for each case, so the fallback amounts do not depend on what an earlier case
    // left behind.
    store().setString(keys::chips, "900");
    store().setString(keys::gems, "4");
    Json::Value record(Json::objectValue);
    record["chips"] = c.chips;
    // A null assigned to the record would still be a member, so the absent case must not assign at
    // all.
    if (!c.gems.isNull()) record["gems"] = c.gems;
    size_t before = log_.lines().size();
    dc->readEx(record);
    EXPECT_EQ(dc->chips, c.wantChips) << c.what;
    EXPECT_EQ(dc->gems, c.wantGems) << c.what;
    EXPECT_FALSE(dc->newPlayer) << c.what;
    auto lines = log_.lines();
    // The mission engine is not linked in this test: that hand-over has its own line.
    size_t extra = 0;
    for (size_t i = before; i < lines.size(); ++i)
      if (lines[i].find("no mission engine") == std::string::npos) ++extra;
    EXPECT_EQ(extra, c.line ? 1u : 0u) << c.what;
    if (c.line) {
      // The line about the amount must be the first one logged for this record, ahead of the
      // mission engine's.
      EXPECT_NE(lines[before].find(c.line), std::string::npos) << c.what << ": " << lines[before];
    }
  }
}

// Host replies to "buy" that name no product we sell: nothing crashes, no coin or gem is lost,
// and each leaves a line saying why.
TEST_F(DataCenterTest, BadBuyRepliesLoseNothingAndSayWhy) {
  struct Case {
    std::string envelope;
    size_t lines;  // lines logged for this reply
    const char* line;
    bool logged;   // still logged to the backend and saved
  };
  // One unknown identifier contains "cp" like the coin packs and the other does not; both must be
  // treated as unknown.
  const std::string unknown = kAPP_PACKAGE + ".zz999";
  const std::string unknownCp = kAPP_PACKAGE + ".cp999";
  const Case cases[] = {
      {"{\"calling_method_name\":\"buy\"}", 1, "without a product identifier", false},
      {"{\"calling_method_name\":\"buy\",\"calling_method_params\":null}", 1, "without a product identifier", false},
      {"{\"calling_method_name\":\"buy\",\"calling_method_params\":{}}", 1, "without a product identifier", false},
      {"{\"calling_method_name\":\"buy\",\"calling_method_params\":{\"sku\":\"\"}}", 1, "without a product identifier", false},
      {"{\"calling_method_name\":\"buy\",\"calling_method_params\":{\"sku\":[1]}}", 1, "without a product identifier", false},
      // The bridge reports the parameters and hands the ledger null, which it reports too.
      {"{\"calling_method_name\":\"buy\",\"calling_method_params\":[\"sku\"]}", 2, "not an object", false},
      {"{\"calling_method_name\":\"buy\",\"calling_method_params\":{\"sku\":\"" + unknown + "\"}}", 1, "unknown product", true},
      {"{\"calling_method_name\":\"buy\",\"calling_method_params\":{\"sku\":\"" + unknownCp + "\"}}", 1, "unknown product", true},
      // A number is read as its digits: a product we do not sell, still logged.
      {"{\"calling_method_name\":\"buy\",\"calling_method_params\":{\"sku\":17}}", 1, "unknown product \"17\"", true},
  };
  for (const auto& c : cases) {
    dc->chips = 1234;
    dc->gems = 56;
    // The log and the recorded calls pile up over the loop, so each case looks only at what was
    // added after these counts.
    size_t before = log_.lines().size(), calls = backend->calls().size();
    // Delivered from another thread, as host replies may be. Joining it before pump() makes sure
    // the reply is queued by the time the queue runs.
    std::thread hostThread([&] { Dispather::receiveEnvelope(c.envelope); });
    hostThread.join();
    pump();
    EXPECT_EQ(dc->chips, 1234) << c.envelope;
    EXPECT_EQ(dc->gems, 56) << c.envelope;
    auto lines = log_.lines();
    ASSERT_EQ(lines.size(), before + c.lines) << c.envelope;
    EXPECT_NE(lines[before].find(c.line), std::string::npos) << lines[before];
    // An identifier that names no known product is still reported to the backend, and the
    // unchanged balance is saved. A reply without a usable identifier must send nothing at all.
    if (c.logged) {
      bool sentLog = false, savedBalance = false;
      auto all = backend->calls();
      for (size_t i = calls; i < all.size(); ++i) {
        const auto& call = all[i];
        sentLog |= call.name == "pf_log";
        savedBalance |= call.name == "pf_save" && call.params["chips"].asString() == "1234";
      }
      EXPECT_TRUE(sentLog) << c.envelope;
      EXPECT_TRUE(savedBalance) << c.envelope;
    } else {
      EXPECT_EQ(backend->calls().size(), calls) << c.envelope;
    }
  }
}

// The suffix is appended to the package name; chips and gems are what the product adds, not the
// resulting balance.
struct PurchaseCase {
  const char* suffix;
  int64_t chips, gems;
};

class DataCenterPurchase : public DataCenterTest, public ::testing::WithParamInterface<PurchaseCase> {};

TEST_P(DataCenterPurchase, CreditsThePack) {
  const auto& c = GetParam();
  // Balances that are not zero show that the pack is added and does not replace them: .cp001 must
  // leave 33100 chips and still 1 gem.
  dc->chips = 100;
  dc->gems = 1;
  dc->purchaseSuccess(kAPP_PACKAGE + c.suffix);
  EXPECT_EQ(dc->chips, 100 + c.chips);
  EXPECT_EQ(dc->gems, 1 + c.gems);
  EXPECT_EQ(store().getString(keys::chips, ""), std::to_string(100 + c.chips));
}

// The last entry is an unknown product and must add nothing. The name generator skips the leading
// dot, since test names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Products, DataCenterPurchase,
                         ::testing::Values(PurchaseCase{".cp001", 33000, 0}, PurchaseCase{".cp002", 60000, 0},
                                           PurchaseCase{".cp003", 140000, 0}, PurchaseCase{".cp004", 450000, 0},
                                           PurchaseCase{".cp005", 1250000, 0}, PurchaseCase{".cp006", 4000000, 0},
                                           PurchaseCase{".bt001", 0, 20}, PurchaseCase{".bt002", 0, 55},
                                           PurchaseCase{".bt003", 0, 110}, PurchaseCase{".bt004", 0, 325},
                                           PurchaseCase{".bt005", 0, 700}, PurchaseCase{".bt006", 0, 1500},
                                           PurchaseCase{".ss001", 100000, 0}, PurchaseCase{".cp999", 0, 0}),
                         [](const ::testing::TestParamInfo<PurchaseCase>& p) { return std::string(p.param.suffix + 1); });

TEST_F(DataCenterTest, PurchaseLogsSavesTwiceAndQueuesTheTitleBar) {
  std::vector<std::string> bought;
  dc->setPurchaseCallback([&](const std::string& id) { bought.push_back(id); });
  std::string sku = kAPP_PACKAGE + ".cp999";  // unknown, but contains "cp"
  dc->purchaseSuccess(sku);
  EXPECT_EQ(dc->chips, 0);
  EXPECT_TRUE(log_.contains("unknown product"));
  // Indexing a map with operator[] would insert an empty entry for the unknown product; the lookup
  // must not do that.
  EXPECT_EQ(dc->products.count(sku), 0u);  // looking up does not add it
  auto calls = backend->calls();
  ASSERT_EQ(calls.size(), 3u);
  // The order is part of the contract checked here: the balance is saved first, then the purchase
  // is logged without waiting for an answer, then the balance is saved again.
  EXPECT_EQ(calls[0].name, "pf_save");
  EXPECT_EQ(calls[1].name, "pf_log");
  EXPECT_EQ(calls[1].params["sku"].asString(), sku);
  EXPECT_EQ(calls[1].params["platform"].asInt(), kAPP_STORE);
  EXPECT_EQ(calls[1].params["tablename"].asString(), "purchase");
  EXPECT_FALSE(calls[1].hasCallback);
  EXPECT_EQ(calls[2].name, "pf_save");
  EXPECT_TRUE(bought.empty());  // queued, not called inline
  pump();
  EXPECT_EQ(bought, std::vector<std::string>{sku});
}

// The callback writes down the balance it sees. "reply 60000" shows that the pack was credited
// before the caller heard of the purchase, so a screen can show the new balance straight from its
// callback.
TEST_F(DataCenterTest, BuyReplyFromTheHostThreadCreditsBeforeTheReplyCallback) {
  std::vector<std::string> order;
  dc->chips = 0;
  Dispather::buy(kAPP_PACKAGE + ".cp002", [&](const Json::Value& reply) {
    order.push_back("reply " + std::to_string(DataCenter::sharedCenter()->chips) + " " + reply["sku"].asString());
  });
  ASSERT_EQ(host->last().name, "buy");
  Json::Value reply;
  reply["sku"] = kAPP_PACKAGE + ".cp002";
  std::thread hostThread([&] { Dispather::receiveEnvelope(RecordingHost::replyEnvelope("buy", reply)); });
  hostThread.join();
  EXPECT_EQ(dc->chips, 0);  // nothing credited on the host thread
  pump();
  ASSERT_EQ(order.size(), 1u);
  EXPECT_EQ(order[0], "reply 60000 " + kAPP_PACKAGE + ".cp002");
}

TEST_F(DataCenterTest, BuyReplyAfterClearStillCredits) {
  Dispather::buy(kAPP_PACKAGE + ".bt003", [](const Json::Value&) { FAIL() << "cleared callback ran"; });
  // clear() drops the waiting callback, but a paid purchase must not be lost with it: the gems are
  // credited even though no screen is listening any more.
  Dispather::clear();
  Json::Value reply;
  reply["sku"] = kAPP_PACKAGE + ".bt003";
  Dispather::receive("buy", reply);
  pump();
  EXPECT_EQ(dc->gems, 110);
}

// The host's "buy" envelope carries the order id as raw bytes, which need not be UTF-8: every
// order credits once however often it is delivered (before and after a relaunch), and ids that
// differ only in such bytes are different orders.
TEST_F(DataCenterTest, AnOrderIdThatIsNotUtf8CreditsOnceOverRepeatedDeliveries) {
  const std::string sku = kAPP_PACKAGE + ".cp002";  // 60,000 coins
  const std::vector<std::string> ids = {"GPA.3301-0001", "G-\xff\xfe-1", "G-\xfe\xff-1", "G-\x80-2", "G-\xc3\x28-3"};
  auto deliver = [&](const std::string& id) {
    const std::string envelope =
        R"({"calling_method_name":"buy","calling_method_params":{"sku":")" + sku + R"(","orderId":")" + id + "\"}}";
    std::thread hostThread([&] { Dispather::receiveEnvelope(envelope); });
    hostThread.join();
    pump();
  };
  for (const auto& id : ids) {
    deliver(id);
    deliver(id);
  }
  EXPECT_EQ(dc->chips, 60000 * static_cast<int64_t>(ids.size()));
  relaunch();
  for (const auto& id : ids) deliver(id);
  EXPECT_EQ(dc->chips, 60000 * static_cast<int64_t>(ids.size())) << "the credited ids survive a relaunch as they came";
}

// A missing parameter object, a sku of the wrong type and an empty object are queued together and
// handled in one pump; none may touch the balance or reach the backend.
TEST_F(DataCenterTest, BuyRepliesWithoutAUsableSkuCreditNothing) {
  dc->chips = 10;
  Dispather::receiveEnvelope("{\"calling_method_name\":\"buy\"}");
  Dispather::receiveEnvelope("{\"calling_method_name\":\"buy\",\"calling_method_params\":{\"sku\":[17]}}");
  Dispather::receiveEnvelope("{\"calling_method_name\":\"buy\",\"calling_method_params\":{}}");
  pump();
  EXPECT_EQ(dc->chips, 10);
  EXPECT_TRUE(backend->calls().empty());
  EXPECT_TRUE(log_.contains("without a product identifier"));
}

// Reads a user record into the settings and builds the outgoing record from them. Members absent
// from the record, such as fbname, do not create a setting. On the way out, gaps are filled: the
// default avatar, 0 for the skipped "blocked", and 9 from the mission link as "ltid".
TEST_F(DataCenterTest, UserRecordRoundTrip) {
  Json::Value record;
  record["username"] = "u1";
  record["lcname"] = "Lucky";
  record["fbid"] = "fb42";
  record["fblinked"] = 1;
  record["blocked"] = "yes";  // not an integer: skipped with a line
  dc->readUserData(record);
  EXPECT_FALSE(store().hasPendingChanges());
  EXPECT_EQ(store().getString(keys::lcname, ""), "Lucky");
  EXPECT_EQ(store().getInt(keys::fblinked, 0), 1);
  EXPECT_FALSE(store().has(keys::blocked));
  EXPECT_FALSE(store().has(keys::fbname));
  dc->setMissionLink([] { return 9; }, {});
  dc->pfSaveUserData({});
  auto s = saves();
  ASSERT_EQ(s.size(), 1u);
  const Json::Value& p = s[0].params;
  EXPECT_EQ(p["lcname"].asString(), "Lucky");
  EXPECT_EQ(p["lcavatar"].asString(), kPARSE_DEFAULT_LCAVATAR);
  EXPECT_EQ(p["fbid"].asString(), "fb42");
  EXPECT_EQ(p["fblinked"].asInt(), 1);
  EXPECT_EQ(p["blocked"].asInt(), 0);
  EXPECT_EQ(p["tablename"].asString(), "user");
  EXPECT_EQ(p["ltid"].asInt(), 9);
}

TEST_F(DataCenterTest, AlsoOfferedOperations) {
  EXPECT_EQ(dc->getDailyBonus(0), 1000);
  EXPECT_EQ(dc->getDailyBonus(7), 2000);
  EXPECT_EQ(dc->getDailyBonus(24), 6000);
  EXPECT_EQ(dc->getDailyBonus(25), 7000);
  EXPECT_EQ(dc->getLevelupFreeBonus(3), 1000);
  EXPECT_EQ(dc->getLevelupFreeBonus(4), 0);
  EXPECT_EQ(dc->getLevelupMaxbet(9), 0);
  const std::pair<int, int> types[] = {{2, 0}, {27, 0}, {3, 1}, {25, 1}, {10, 3}, {300, 3}, {4, 2}, {301, 2}};
  for (const auto& [level, type] : types) EXPECT_EQ(dc->getLevelupType(level), type) << level;
  // A fixed seed for the C library's drand48 family; the bounds are half open, so for a bet of 100
  // the bonus may be 50 but not 450.
  srand48(3);
  for (int i = 0; i < 200; ++i) {
    int64_t rain = dc->getLevelupMoneyRain(15);
    EXPECT_GE(rain, 300);
    EXPECT_LT(rain, 500);
    int64_t bonus = dc->getBonusByBet(100);
    EXPECT_GE(bonus, 50);
    EXPECT_LT(bonus, 450);
  }
  // Level 2 runs from 150 to 550, so 350 is (350 - 150) / 400 = 0.5 of the way.
  dc->xp = 350;
  EXPECT_NEAR(dc->getLevelProgress(), 0.5f, 1e-6);
  dc->setDaliyBonusTime(99);
  EXPECT_EQ(dc->getDaliyBonusTime(), 99);
  EXPECT_EQ(store().getString(keys::time, ""), "99");
}

// The first read with nothing stored both returns 10000 and writes it to the settings. Adding 500
// gives 10500; adding a million more stops at the cap of 100000.
TEST_F(DataCenterTest, JackpotStartsAt10000AndIsCapped) {
  EXPECT_EQ(dc->getJackpot(), 10000);
  EXPECT_EQ(store().getString(keys::jackpot, ""), "10000");
  dc->addJackpot(500);
  EXPECT_EQ(dc->getJackpot(), 10500);
  dc->addJackpot(1'000'000);
  EXPECT_EQ(dc->getJackpot(), 100000);
  dc->resetJackpot();
  EXPECT_EQ(dc->getJackpot(), 10000);
}

TEST_F(DataCenterTest, FlagsAndHostMessages) {
  EXPECT_FALSE(dc->hasFBConnected());
  dc->setFBConnect(true);
  dc->setFBInvite(true);
  dc->setTwitted(true);
  dc->setEmailShare(true);
  // Each flag setter writes its setting through by itself, with no separate save by the caller.
  EXPECT_FALSE(store().hasPendingChanges());
  EXPECT_TRUE(dc->hasFBConnected() && dc->hasFBInvited() && dc->hasTwitte() && dc->hasEmailShare());
  EXPECT_FALSE(dc->hasPurchased());
  dc->chips = 5;
  dc->xp = 6;
  dc->gems = 7;
  store().setInt(keys::nbss, 3);
  dc->awsSaveUserdata();
  auto m = host->last();
  EXPECT_EQ(m.name, "saveGameData");
  EXPECT_EQ(m.params["chips"].asString(), "5");
  EXPECT_EQ(m.params["exp"].asString(), "6");
  EXPECT_EQ(m.params["gems"].asString(), "7");
  // Stored as an integer but sent as text, like the amounts in this message.
  EXPECT_EQ(m.params["nbss"].asString(), "3");
  EXPECT_EQ(m.params["ots"].asString(), "6");
  EXPECT_EQ(store().getString(keys::ots, ""), "6");
  // Board 1 takes the chips and board 2 the experience. For 3 the message still goes out, but
  // without a leaderboard or a score.
  dc->submitScore(1);
  EXPECT_EQ(host->last().params["leaderboard"].asString(), "lb001");
  EXPECT_EQ(host->last().params["score"].asString(), "5");
  dc->submitScore(2);
  EXPECT_EQ(host->last().params["score"].asString(), "6");
  dc->submitScore(3);
  EXPECT_EQ(host->last().name, "submitScore");
  EXPECT_EQ(host->last().params.size(), 0u);
}

}  // namespace
