// The audit's flush markers: the balances a relaunch after a kill will find, marked before the
// settings store writes them and again once it has, and only when they change.
#include <vector>

#include <gtest/gtest.h>

#include "config/setting_keys.h"
#include "data/data_center.h"
#include "data/ledger_audit.h"
#include "support/data_settings_fixture.h"

namespace {

class FlushMarker : public mzo::testing::DataSettingsTest {
 protected:
  void SetUp() override {
    DataSettingsTest::SetUp();
    ledger::setFlushSink([this](const ledger::Flush& f) { seen.push_back(f); });
    dc = DataCenter::sharedCenter();
    dc->chips = 500;
    dc->gems = 7;
    dc->xp = 40;
  }
  void TearDown() override {
    ledger::setFlushSink({});
    pump();
    DataSettingsTest::TearDown();
  }
  std::vector<ledger::Flush> seen;
  DataCenter* dc = nullptr;
};

TEST_F(FlushMarker, ASaveIsMarkedBeforeAndAfterItsWriteWithTheStoredBalances) {
  dc->addChips(25, true, "video");
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].done);
  EXPECT_TRUE(seen[1].done);
  for (const auto& f : seen) {
    EXPECT_EQ(f.chips, 525);
    EXPECT_EQ(f.gems, 7);
    EXPECT_EQ(f.xp, 40);
  }
  relaunch();
  EXPECT_EQ(store().getString(keys::chips, ""), "525") << "the marked balances are the ones on disk";
}

TEST_F(FlushMarker, FlushesThatLeaveTheBalancesAsWrittenAddNoMarker) {
  dc->_save();
  seen.clear();
  UserDefaultSQL::getInstance()->setIntegerForKey(keys::cgameTrys, 3);
  UserDefaultSQL::getInstance()->flush();
  dc->_save();
  EXPECT_TRUE(seen.empty());
  dc->addGems(1, false, "chest");  // in memory only: not on disk, not marked
  UserDefaultSQL::getInstance()->flush();
  EXPECT_TRUE(seen.empty());
  dc->_save();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].gems, 8);
}

TEST_F(FlushMarker, NothingIsMarkedBeforeTheFirstSave) {
  UserDefaultSQL::getInstance()->setIntegerForKey(keys::cgameTrys, 1);
  UserDefaultSQL::getInstance()->flush();
  EXPECT_TRUE(seen.empty()) << "a relaunch then starts a new player";
}

}  // namespace
