/*
 * Tests that the settings facade and the fixture's store are two routes to one set of keys. A
 * value written through either is visible through the other at once but stays pending until a
 * flush, and relaunch() shows what was kept. The last fixture covers the import of whole files
 * into the same store, with the file name as the key.
 */
#include <climits>

#include <gtest/gtest.h>

#include "config/setting_keys.h"
#include "data/user_default_sql.h"
#include "data/util.h"
#include "support/data_settings_fixture.h"

namespace {

class UserDefaultSQLTest : public mzo::testing::DataSettingsTest {};

TEST_F(UserDefaultSQLTest, BothDoorsReachTheSameStore) {
  auto* facade = UserDefaultSQL::getInstance();
  store().setString(keys::pluginsJson, "{\"issd\":true}");
  EXPECT_EQ(facade->getStringForKey(keys::pluginsJson, ""), "{\"issd\":true}");
  facade->setIntegerForKey(keys::gameid, 7);
  facade->setBoolForKey(keys::musicOn, false);
  EXPECT_EQ(store().getInt(keys::gameid, 0), 7);
  EXPECT_FALSE(store().getBool(keys::musicOn, true));
}

TEST_F(UserDefaultSQLTest, SettersDoNotFlushButReadBackAtOnce) {
  auto* facade = UserDefaultSQL::getInstance();
  facade->setStringForKey(keys::chips, "123");
  EXPECT_EQ(facade->getStringForKey(keys::chips, ""), "123");
  EXPECT_TRUE(store().hasPendingChanges());
  facade->flush();
  EXPECT_FALSE(store().hasPendingChanges());
  // The value is flushed before relaunch(), and the facade is fetched again afterwards instead of
  // using the earlier pointer.
  relaunch();
  EXPECT_EQ(UserDefaultSQL::getInstance()->getStringForKey(keys::chips, ""), "123");
}

TEST_F(UserDefaultSQLTest, DefaultsForAbsentKeys) {
  auto* facade = UserDefaultSQL::getInstance();
  EXPECT_EQ(facade->getStringForKey("never", "dflt"), "dflt");
  EXPECT_EQ(facade->getIntegerForKey("never", -1), -1);
  EXPECT_TRUE(facade->getBoolForKey("never", true));
  facade->close();  // does nothing
  EXPECT_EQ(facade->getStringForKey("never", "dflt"), "dflt");
}

TEST_F(UserDefaultSQLTest, IsTransferredNeedsMoreThanOne) {
  auto* facade = UserDefaultSQL::getInstance();
  EXPECT_FALSE(facade->isTransferred());
  // The stored count is compared with 1, not 0: an absent key and 1 both give false, 2 gives true.
  facade->setIntegerForKey(keys::transfers, 1);
  EXPECT_FALSE(facade->isTransferred());
  facade->setIntegerForKey(keys::transfers, 2);
  EXPECT_TRUE(facade->isTransferred());
}

TEST_F(UserDefaultSQLTest, LargestAmountSurvivesTheStore) {
  auto* facade = UserDefaultSQL::getInstance();
  // Amounts are kept as text, so 9223372036854775807 goes out through int2Str and must come back
  // from atollEx with no digit lost.
  facade->setStringForKey(keys::chips, UtilData::int2Str(INT64_MAX));
  facade->flush();
  relaunch();
  EXPECT_EQ(UtilData::atollEx(UserDefaultSQL::getInstance()->getStringForKey(keys::chips, "")), INT64_MAX);
}

TEST(SettingKeys, FamiliesAreBuiltFromTheirParts) {
  EXPECT_EQ(keys::tasksJson(10), "tasks10.json");
  EXPECT_EQ(keys::taskRecord(3), "t3");
  EXPECT_EQ(keys::specialSaleBought(), std::string(MZO_APP_PACKAGE ".ss001"));
}

class ParserDB2Test : public mzo::testing::DataSettingsTest {};

TEST_F(ParserDB2Test, CopiesEachFileAndStoresEmptyForMissing) {
  ASSERT_TRUE(engine::FileUtils::shared().writeStringToFile("{\"a\":1}", dir_.file("plugins.json")));
  engine::FileUtils::shared().addSearchPath(dir_.str());
  UtilData::parserDB2({"plugins.json", "tasks1.json"});
  EXPECT_EQ(store().getString("plugins.json", "x"), "{\"a\":1}");
  // The fallback "x" tells a stored empty string from an absent key: a missing file leaves ""
  // under its name, and a log line names it.
  EXPECT_EQ(store().getString("tasks1.json", "x"), "");
  EXPECT_FALSE(store().hasPendingChanges());
  EXPECT_TRUE(log_.contains("tasks1.json"));
}

}  // namespace
