// Progress not yet in the cloud survives: the mark written with every local save, cleared only
// by the success of the latest save, and what the next cloud read does while it stands.
#include "app/app_fixture.h"

#include "data/data_center.h"
#include "missions/task.h"
#include "missions/task_manger.h"

namespace mzo::testing {
namespace {

class Unsynced : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    center_ = DataCenter::sharedCenter();
    store().setString(keys::userid, "u1");
    store().setString(keys::chips, "1000");
    store().setString(keys::gems, "10");
    center_->_read();
  }
  Json::Value cloud(const std::string& chips) {
    Json::Value r(Json::objectValue);
    r["chips"] = chips;
    r["gems"] = "2";
    r["userid"] = "u1";
    return r;
  }
  DataCenter* center_ = nullptr;
};

TEST_F(Unsynced, ALocalCreditIsMarkedInTheSameFlushAndWinsTheNextReadForItsAccount) {
  center_->addChips(500, true);
  ASSERT_EQ(backend_->count("pf_save"), 1u);
  relaunchStore();  // a kill before the save's reply
  EXPECT_EQ(store().getString(keys::chips, ""), "1500");
  EXPECT_EQ(store().getString(keys::unsyncedUserid, ""), "u1");
  center_->readEx(cloud("1000"));
  EXPECT_EQ(center_->chips, 1500);
  center_->pfSaveGameData({});
  EXPECT_EQ(backend_->last("pf_save")->params["chips"].asString(), "1500");  // the cloud catches up
  backend_->reply("pf_save", json(R"({"status":0})"));  // the save sent before the kill
  backend_->reply("pf_save", json(R"({"status":0})"));
  EXPECT_EQ(store().getString(keys::unsyncedUserid, "x"), "");
  center_->readEx(cloud("2000"));
  EXPECT_EQ(center_->chips, 2000);  // synced: the cloud wins again
}

TEST_F(Unsynced, AnOlderReplyNeverClearsANewerMark) {
  center_->addChips(1, true);
  center_->addChips(1, true);
  ASSERT_EQ(backend_->count("pf_save"), 2u);
  backend_->reply("pf_save", json(R"({"status":0})"));  // the first save's success
  EXPECT_EQ(store().getString(keys::unsyncedUserid, ""), "u1");
  backend_->reply("pf_save", json(R"({"status":1})"));  // the latest failed
  EXPECT_EQ(store().getString(keys::unsyncedUserid, ""), "u1");
  center_->readEx(cloud("7"));
  EXPECT_EQ(center_->chips, 1002);
}

TEST_F(Unsynced, TheLocalMissionGoesUpWithTheBalancesWhileTheMarkStands) {
  store().setString(keys::lastTask, R"({"account":3,"extra":"","key":"t5","type":1})");
  center_->addChips(1, true);
  EXPECT_EQ(backend_->last("pf_save")->params["last_task"].asString(), store().getString(keys::lastTask, ""));
  backend_->reply("pf_save", json(R"({"status":0})"));
  center_->pfSaveGameData({});
  EXPECT_FALSE(backend_->last("pf_save")->params.isMember("last_task"));
}

TEST_F(Unsynced, ForAnotherAccountTheCloudWins) {
  center_->addChips(500, true);
  store().setString(keys::userid, "u2");
  center_->readEx(cloud("42"));
  EXPECT_EQ(center_->chips, 42);
  EXPECT_EQ(store().getString(keys::unsyncedUserid, "x"), "");
}

TEST_F(Unsynced, AMissionSaveMarksTheRecordTooAndOnlyItsSuccessClearsIt) {
  Task task;
  task.key = "t3";
  task.type = 1;
  task.account = 5;
  TaskManger::getInstance()->setLastTask(task);
  relaunchStore();
  EXPECT_EQ(store().getString(keys::unsyncedUserid, ""), "u1");
  ASSERT_EQ(backend_->count("pf_save"), 1u);
  EXPECT_EQ(backend_->last("pf_save")->params["last_task"].asString(), Task::serilize(task));
  backend_->reply("pf_save", json(R"({"status":1})"));
  EXPECT_EQ(store().getString(keys::unsyncedUserid, ""), "u1");
  center_->readEx(cloud("3"));
  EXPECT_EQ(center_->chips, 1000);  // the cloud's record is older than this device's mission
  TaskManger::getInstance()->saveLastTask2Cloud(Task::serilize(task));
  backend_->reply("pf_save", json(R"({"status":0})"));
  EXPECT_EQ(store().getString(keys::unsyncedUserid, "x"), "");
}

// A balance save that failed, then a mission save that succeeded: the mission's save carried the
// balances, so clearing the mark leaves the cloud equal to the device.
TEST_F(Unsynced, AMissionSaveAfterAFailedBalanceSaveCarriesTheBalances) {
  center_->addChips(500, true);
  backend_->reply("pf_save", json(R"({"status":1})"));
  Task task;
  task.key = "t3";
  task.type = 1;
  task.account = 5;
  TaskManger::getInstance()->setLastTask(task);
  const Json::Value& sent = backend_->last("pf_save")->params;
  EXPECT_EQ(sent["last_task"].asString(), Task::serilize(task));
  EXPECT_EQ(sent["chips"].asString(), "1500");
  EXPECT_EQ(sent["gems"].asString(), "10");
  backend_->reply("pf_save", json(R"({"status":0})"));
  EXPECT_EQ(store().getString(keys::unsyncedUserid, "x"), "");
}

// Before the balances are read, a mission save never clears the mark they may need.
TEST_F(Unsynced, AMissionSaveBeforeLoadingLeavesTheMark) {
  center_->addChips(500, true);
  backend_->reply("pf_save", json(R"({"status":1})"));
  center_->resetLoaded();
  TaskManger::getInstance()->saveLastTask2Cloud(R"({"account":3,"extra":"","key":"t5","type":1})");
  EXPECT_FALSE(backend_->last("pf_save")->params.isMember("chips"));
  backend_->reply("pf_save", json(R"({"status":0})"));
  EXPECT_EQ(store().getString(keys::unsyncedUserid, ""), "u1");
}

}  // namespace
}  // namespace mzo::testing
