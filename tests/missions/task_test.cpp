// The mission engine: records, progress storage, the current mission and the cloud hand-over.
#include <gtest/gtest.h>

#include "data/data_center.h"
#include "data/ledger_audit.h"
#include "missions/machine_table.h"
#include "missions_fixture.h"
#include "slot/evaluation.h"
#include "support/committed_settings.h"

namespace mzo::testing {
namespace {

using MissionEngineTest = MissionsTest;

TEST_F(MissionEngineTest, TheShippedLineHasSeventyOneMissionsAndTenRewards) {
  // The keys run from t0 to t70, so the first index past the end is 71, a boundary used by several
  // tests below.
  EXPECT_EQ(manager()->getTotalTaskCount(), 71);
  Task first = manager()->getTask(0);
  EXPECT_EQ(first.type, 1);
  EXPECT_EQ(first.desc(), "Spin 10 times");
  EXPECT_EQ(manager()->getReward(1).desc(), "r1:reward fs for 10 times");
}

// dec() lowers the remaining count, saves the record, and at zero runs onOver. The callback is
// cleared as well, so later calls cannot pay a reward twice.
TEST_F(MissionEngineTest, DecFromOneSavesCallsOnOverOnceThenStaysAtZero) {
  Task t = manager()->getTask(0);
  t.account = 1;
  int calls = 0;
  t.onOver = [&] { ++calls; };
  t.dec();
  EXPECT_EQ(t.account, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(t.onOver);
  // Mission 0 is the current one by default, so the save writes both its own record and the copy
  // kept as the last task.
  EXPECT_EQ(stored("t0"), Task::serilize(t));
  EXPECT_EQ(stored(keys::lastTask), Task::serilize(t));
  t.dec();
  EXPECT_EQ(t.account, 0);
  EXPECT_EQ(calls, 1);
  // Reopening the settings drops whatever existed just in memory, so the count read afterwards
  // must come from the disk.
  relaunchStore();
  EXPECT_EQ(storedTask(0).account, 0) << "the record is flushed";
}

// A kill anywhere in finishing a mission leaves all of it or none: the finished record (and the
// current mission) are on disk exactly when the reward its callback pays is.
TEST_F(MissionEngineTest, AFinishedRecordAndItsRewardReachTheDiskInOneFlush) {
  DataCenter* ledger = DataCenter::sharedCenter();
  // Saved before the sink is installed, so that this save does not appear among the recorded
  // flushes.
  ledger->_save();
  const std::string path = dir_.file("settings.sqlite");
  // The expected text is computed before the reward is paid. Read afterwards, ledger->xp would
  // already contain the 600.
  const std::string reward = std::to_string(ledger->xp + 600);
  std::vector<std::pair<bool, bool>> disk;  // (finished, rewarded) on both sides of each flush
  // The sink reads the committed values from the database file and not from the live store, which
  // would show writes that a kill could still lose.
  ledger::setFlushSink([&](const ledger::Flush&) {
    Task onDisk = Task::unserilize(committedSetting(path, "t0"));
    Task current = Task::unserilize(committedSetting(path, keys::lastTask));
    // An absent or unreadable record parses to an empty key and account 0, which looks finished.
    // Checking the key keeps such a record from counting as one.
    disk.emplace_back(!onDisk.key.empty() && onDisk.account == 0 && current.key == "t0" && current.account == 0,
                      committedSetting(path, keys::exp) == reward);
  });
  Task t = manager()->getTask(0);
  t.account = 1;
  t.onOver = [ledger] { ledger->addXp(600, true, "mission reward"); };
  t.dec();
  // The sink refers to local variables of this test, so it must be removed before they go out of
  // scope and before another flush calls it.
  ledger::setFlushSink({});
  ASSERT_FALSE(disk.empty());
  // Each snapshot may show neither the finished record nor the reward, or both. A single one of
  // them on disk would mean a lost or repeated reward after a restart.
  for (const auto& [finished, rewarded] : disk) EXPECT_EQ(finished, rewarded) << "one without the other survives a kill";
  EXPECT_TRUE(disk.back().first && disk.back().second);
  relaunchStore();
  EXPECT_EQ(storedTask(0).account, 0);
}

TEST_F(MissionEngineTest, SaveMovesLastTaskOnlyWhenItIsNotAhead) {
  manager()->setLastTask(record(5, 1, 12));
  // setLastTask() can cause a cloud save of its own, so later numbers are compared with this
  // starting point.
  size_t before = cloudSaves().size();

  Task five = record(5, 1, 11);
  five._save();
  EXPECT_EQ(lastTask().account, 11);
  EXPECT_EQ(cloudSaves().size(), before + 1);
  EXPECT_EQ(cloudSaves().back(), Task::serilize(five));

  // Mission 3 lies before the current mission 5. Its own record is stored, but the current mission
  // must not move back.
  Task three = record(3, 2, 4);
  three._save();
  EXPECT_EQ(lastTask().key, "t5");
  EXPECT_EQ(lastTask().account, 11);
  EXPECT_EQ(cloudSaves().size(), before + 1) << "no cloud save when the current mission did not change";
  relaunchStore();
  EXPECT_EQ(storedTask(3).account, 4) << "progress on an earlier mission is flushed too";
}

TEST_F(MissionEngineTest, SerialisedRecordsAreCompactAndAbsentMembersReadAsZero) {
  // Members come out in alphabetical order and without spaces, so equal records give equal text.
  // Other tests rely on this when they compare stored strings.
  EXPECT_EQ(Task::serilize(record(12, 4, 30, "7")), R"({"account":30,"extra":"7","key":"t12","type":4})");
  Task partial = Task::unserilize(R"({"key":"t3"})");
  EXPECT_EQ(partial.key, "t3");
  EXPECT_EQ(partial.type, 0);
  EXPECT_EQ(partial.account, 0);
  EXPECT_EQ(partial.extra, "");
  // The largest 64-bit count has more digits than a double can hold, so reading it through a
  // floating-point value would change it.
  Task big = Task::unserilize(R"({"account":9223372036854775807,"key":"t1","type":1})");
  EXPECT_EQ(big.account, INT64_MAX);
  // A member of the wrong type spoils the whole record, not just that member. A half-read record
  // with account 0 could otherwise pass for a finished mission, whereas the empty key gives
  // taskId() -1.
  for (const char* bad : {"", "not json", "[1,2]", R"({"account":"5","key":"t1"})", R"({"type":1.5})"}) {
    Task t = Task::unserilize(bad);
    EXPECT_EQ(t.key, "") << bad;
    EXPECT_EQ(t.taskId(), -1) << bad;
  }
}

TEST_F(MissionEngineTest, TaskIdAndDescriptions) {
  EXPECT_EQ(record(10, 1, 1).taskId(), 10);
  EXPECT_EQ(Task{}.taskId(), -1);
  struct Case {
    int type;
    int64_t account;
    const char* extra;
    const char* line;
  };
  // Types outside 1…5 have an empty description. The type-4 row also shows that the count is
  // printed as a full 64-bit number.
  for (const Case& c : {Case{1, 40, "", "Spin 40 times"}, Case{2, 15, "", "Max Spin 15 times"},
                        Case{3, 6, "mitypes/mitype_0.png", "Attack monster 6 times"},
                        Case{4, 9223372036854775807, "7", "Collect 9223372036854775807 symbols"},
                        Case{5, 1, "4000", "Reward,accout:1 extra:4000 by bet"}, Case{0, 3, "", ""},
                        Case{6, 3, "", ""}}) {
    EXPECT_EQ(record(1, c.type, c.account, c.extra).desc(), c.line) << c.type;
  }
  struct RewardCase {
    int type;
    const char* line;
  };
  for (const RewardCase& c : {RewardCase{1, "r4:reward fs in duration 30 s"}, RewardCase{2, "r4:reward fs for 30 times"},
                              RewardCase{3, "r4:reward bonus game"}, RewardCase{0, "r4:"}}) {
    Reward r;
    r.key = "r4";
    r.type = c.type;
    r.account = 30;
    EXPECT_EQ(r.desc(), c.line) << c.type;
  }
}

TEST_F(MissionEngineTest, GetTaskOutsideTheLineIsEmptyAndAddsNothing) {
  // 71 is the first index past the line, 1000 is far beyond it and -1 is what taskId() gives for
  // an empty key. Each counts as over and yields an empty task.
  for (int n : {71, 1000, -1}) {
    Task t;
    EXPECT_TRUE(manager()->isTasksOver(n, t)) << n;
    EXPECT_EQ(t.type, 0) << n;
    EXPECT_EQ(t.account, 0) << n;
    EXPECT_EQ(manager()->getTask(n).type, 0) << n;
  }
  // A lookup with a map's operator[] would insert an empty entry for a missing key. The unchanged
  // count and the absent "t-1" show that reading leaves the definitions alone.
  EXPECT_EQ(manager()->getTotalTaskCount(), 71);
  EXPECT_EQ(manager()->definitions().count("t-1"), 0u);
}

TEST_F(MissionEngineTest, StoredProgressWinsUnlessDamaged) {
  store().setString("t4", Task::serilize(record(4, 3, 2, "mitypes/mitype_0.png")));
  EXPECT_EQ(manager()->getTask(4).account, 2);
  int64_t definition = manager()->definitionCount("t4");
  // Four kinds of damage: broken JSON, a count stored as text, the key of another mission and no
  // key at all. The last two parse well and hold account 0, so the key must be compared before the
  // count is believed. Each falls back to the definition.
  for (const char* damaged : {"{oops", R"({"account":"x","key":"t4"})", R"({"account":0,"key":"t9","type":1})",
                              R"({"account":0,"type":1})"}) {
    store().setString("t4", damaged);
    Task t;
    EXPECT_FALSE(manager()->isTasksOver(4, t)) << damaged << ": read as finished it would skip the mission";
    EXPECT_EQ(t.account, definition) << damaged;
  }
  EXPECT_TRUE(log_.contains("stored progress of t4 is damaged"));
}

TEST_F(MissionEngineTest, LastTaskDefaultsToTheFirstDefinitionAndAdvances) {
  // With nothing stored, the first definition is the answer, and the empty setting two lines below
  // shows that merely reading it stores nothing.
  EXPECT_EQ(manager()->getLastTask().key, "t0");
  manager()->checkAndMove2Last();
  EXPECT_EQ(stored(keys::lastTask), "") << "an unfinished mission stays current";
  // A remaining count of 0 is what lets checkAndMove2Last() advance. It takes the next definition
  // with its full count, stores it and sends the same text to the cloud.
  manager()->setLastTask(record(0, 1, 0));
  manager()->checkAndMove2Last();
  EXPECT_EQ(lastTask().key, "t1");
  EXPECT_EQ(lastTask().account, manager()->definitionCount("t1"));
  EXPECT_EQ(cloudSaves().back(), stored(keys::lastTask));
}

TEST_F(MissionEngineTest, TheLastMissionStaysCurrentOnceFinished) {
  // Mission 70 has no successor. Advancing from it must change neither the setting nor the cloud,
  // or the player would be left on a mission that does not exist.
  manager()->setLastTask(record(70, 5, 0, "50000"));
  std::string before = stored(keys::lastTask);
  size_t saves = cloudSaves().size();
  manager()->checkAndMove2Last();
  EXPECT_EQ(stored(keys::lastTask), before);
  EXPECT_EQ(cloudSaves().size(), saves);
}

TEST_F(MissionEngineTest, DamagedLastTaskIsRebuiltFromTheHighestStoredProgress) {
  // Stored progress to rebuild from: mission 2 is finished, 5 is under way and 6 is unreadable.
  // Mission 6 is skipped although its number is higher, so the answer is 5 with its 7 remaining.
  store().setString("t2", Task::serilize(record(2, 3, 0)));
  store().setString("t5", Task::serilize(record(5, 2, 7)));
  store().setString("t6", "{broken");
  // The damage is broken JSON, a well-formed record of a mission outside the line, and a key that
  // is no mission key.
  for (const char* damaged : {"{broken", R"({"account":3,"key":"t99","type":1})", R"({"key":"x"})"}) {
    store().setString(keys::lastTask, damaged);
    Task last = manager()->getLastTask();
    EXPECT_EQ(last.key, "t5") << damaged << ": not mission -1, which would send the player back to mission 0";
    EXPECT_EQ(last.account, 7) << damaged;
    EXPECT_EQ(lastTask().key, "t5") << damaged << ": written back";
  }
  // With the readable records gone and just the broken t6 left, there is nothing to rebuild from,
  // so the line starts again at its first mission.
  store().setString("t2", "");
  store().setString("t5", "");
  store().setString(keys::lastTask, "{broken");
  EXPECT_EQ(manager()->getLastTask().key, "t0");
}

TEST_F(MissionEngineTest, CloudHandOverFinishesEarlierAndEmptiesLaterMissions) {
  // Old progress on both sides of mission 7: 3 must become finished, while 8, 40 and 70 must be
  // emptied so that they start from their definitions again.
  for (int n : {3, 8, 40, 70}) {
    Task played = manager()->getTask(n);
    played.account = 1;
    store().setString(keys::taskRecord(n), Task::serilize(played));
  }
  Task seven = record(7, 3, 5, "mitypes/mitype_1.png");
  // Adopting the cloud's mission rewrites the whole local line: earlier missions get a finished
  // record with their own type, mission 7 keeps the cloud's count of 5, and later ones lose their
  // record.
  manager()->readLastTask2Local(Task::serilize(seven));
  for (int n = 0; n < 7; ++n) {
    Task t = storedTask(n);
    EXPECT_EQ(t.key, keys::taskRecord(n));
    EXPECT_EQ(t.account, 0) << n;
    EXPECT_EQ(t.type, manager()->definitions().at(keys::taskRecord(n)).type) << n;
  }
  EXPECT_EQ(storedTask(7).account, 5);
  EXPECT_EQ(lastTask().key, "t7");
  for (int n = 8; n <= 70; ++n) EXPECT_EQ(stored(keys::taskRecord(n)), "") << n;
  relaunchStore();
  EXPECT_EQ(storedTask(6).account, 0) << "flushed";
}

TEST_F(MissionEngineTest, CloudHandOverIgnoresTextThatNamesNoMission) {
  store().setString("t3", Task::serilize(record(3, 1, 2)));
  manager()->setLastTask(record(3, 1, 2));
  std::string before = stored(keys::lastTask);
  // Beyond empty and broken text, these name a mission one past the end, none, a negative one, and
  // "t3x", which would pass as mission 3 if the digits were read and the rest ignored.
  for (const char* bad : {"", "{oops", R"({"account":1,"key":"t71","type":1})", R"({"account":1,"type":1})",
                          R"({"account":1,"key":"t-1","type":1})", R"({"account":1,"key":"t3x","type":1})"}) {
    manager()->readLastTask2Local(bad);
    EXPECT_EQ(stored(keys::lastTask), before) << bad;
    EXPECT_EQ(storedTask(3).account, 2) << bad << ": adopting it would empty every mission's progress";
  }
  EXPECT_TRUE(log_.contains("the cloud's current mission is not a mission of this line"));
}

TEST_F(MissionEngineTest, TheLedgerReachesTheManagerThroughItsMissionLink) {
  // Balances and the current mission arrive in one cloud record. Reading it through the ledger
  // must have the same effect as a direct hand-over: mission 12 is current and 11 is finished.
  Json::Value cloud(Json::objectValue);
  cloud["chips"] = "500";
  cloud["gems"] = "3";
  cloud["last_task"] = Task::serilize(record(12, 3, 4, "mitypes/mitype_4.png"));
  DataCenter::sharedCenter()->readEx(cloud);
  EXPECT_EQ(manager()->getLastTask().key, "t12");
  EXPECT_EQ(storedTask(11).account, 0);
}

TEST_F(MissionEngineTest, FilesSkipBadElementsAndKeepTheLaterOfARepeatedKey) {
  // All ten files are emptied first, or the shipped missions would fill the gap and raise the
  // count.
  for (int f = 1; f <= 10; ++f) store().setString(keys::tasksJson(f), "");
  // Elements 1 to 6 each have one fault and are skipped one by one, so element 7 still defines t1
  // with a count of 8. The log messages below name the elements by these positions.
  store().setString(keys::tasksJson(1), R"([
    {"key":"t0","type":1,"account":10,"extra":"a.png"},
    {"key":"t1","type":"2","account":5},
    {"key":"t1","type":2,"account":5.5},
    {"key":"t1","type":2,"account":"7"},
    {"key":7,"type":2,"account":7},
    {"key":"t1","type":2,"account":20,"extra":3},
    "t1",
    {"key":"t1","type":2,"account":8}
  ])");
  // t0 appears again with 12 and replaces the 10 from the first file. With t1 and t3 that makes
  // three missions, and t2 is missing.
  store().setString(keys::tasksJson(2), R"([{"key":"t0","type":1,"account":12},{"key":"t3","type":1,"account":3}])");
  store().setString(keys::tasksJson(3), "not json");
  manager()->reload();
  EXPECT_EQ(manager()->getTotalTaskCount(), 3);
  EXPECT_EQ(manager()->getTask(0).account, 12) << "the later definition wins";
  EXPECT_EQ(manager()->getTask(1).account, 8);
  EXPECT_TRUE(log_.contains("tasks1.json: element 1: \"type\" is not an integer"));
  EXPECT_TRUE(log_.contains("tasks1.json: element 2: \"account\" is not a 64-bit integer"));
  EXPECT_TRUE(log_.contains("tasks1.json: element 3: \"account\" is not a 64-bit integer"));
  EXPECT_TRUE(log_.contains("tasks1.json: element 4: \"key\" is not a string"));
  EXPECT_TRUE(log_.contains("tasks1.json: element 5: \"extra\" is not a string"));
  EXPECT_TRUE(log_.contains("tasks1.json: element 6 is not an object"));
  EXPECT_TRUE(log_.contains("tasks3.json is not a JSON array"));
  // One gap must give one log line, not one for each mission after it.
  int gaps = 0;
  for (const auto& line : log_.lines()) gaps += line.find("not contiguous") != std::string::npos;
  EXPECT_EQ(gaps, 1);
  EXPECT_TRUE(log_.contains("t2 is missing"));
}

TEST_F(MissionEngineTest, RewardsComeFromTheirSettingAndAbsentOnesAreEmpty) {
  // r2 has text as its type and is dropped as a whole, so asking for it gives the same empty
  // reward as asking for one that was not listed.
  store().setString(keys::rewardsJson, R"([{"key":"r1","type":1,"account":30},{"key":"r2","type":"x","account":1}])");
  manager()->reload();
  EXPECT_EQ(manager()->getReward(1).desc(), "r1:reward fs in duration 30 s");
  Reward absent = manager()->getReward(2);
  EXPECT_EQ(absent.type, 0);
  EXPECT_EQ(absent.key, "");
  store().setString(keys::rewardsJson, "");
  manager()->reload();
  EXPECT_EQ(manager()->getReward(1).type, 0) << "start-up copies no rewards file";
}

TEST(MachineTable, FirstMissionsMachinesAndGemPrices) {
  // The eleventh entry is the end of the line: game2task(11) gives 71, so the missions of a
  // machine run from its own entry up to the next one. Machine 10 therefore holds 61 to 70.
  const int first[] = {0, 4, 10, 16, 23, 30, 37, 45, 53, 61, 71};
  for (int machine = 1; machine <= 11; ++machine) EXPECT_EQ(missions::game2task(machine), first[machine - 1]);
  // Machine numbers outside 1…11 fall back to mission 0.
  EXPECT_EQ(missions::game2task(0), 0);
  EXPECT_EQ(missions::game2task(12), 0);
  struct Case {
    int mission, machine;
  };
  // Mostly the first and last missions of machines, where an error of one would show. 71 and -1
  // belong to no machine and give 0.
  for (Case c : {Case{0, 1}, Case{3, 1}, Case{4, 2}, Case{9, 2}, Case{10, 3}, Case{60, 9}, Case{61, 10}, Case{70, 10},
                 Case{71, 0}, Case{-1, 0}})
    EXPECT_EQ(missions::task2game(c.mission), c.machine) << c.mission;
  // Machines 1 to 3 cost nothing, machine 4 costs 100, and the price doubles with each machine up
  // to 6400 for machine 10. Unlike the missions, the prices have no entry for 11.
  const int64_t gems[] = {0, 0, 0, 100, 200, 400, 800, 1600, 3200, 6400};
  for (int machine = 1; machine <= 10; ++machine) EXPECT_EQ(missions::game2gems(machine), gems[machine - 1]);
  EXPECT_EQ(missions::game2gems(11), 0);
}

// ---- the counting contract ------------------------------------------------------------

zanvik::reel reelOf(std::vector<int> codes) {
  // Builds one reel from symbol codes. Code 10 becomes a wild and all others ordinary symbols,
  // including 11 and 12.
  zanvik::reel r(0, static_cast<int>(codes.size()));
  for (int c : codes) r.add(zanvik::symbol(c, c == 10 ? zanvik::kTypeWild : zanvik::kTypeOrdinary, 1), true);
  return r;
}

// A result whose final window holds the codes given per reel.
zanvik::wwResultConf resultOf(int family, std::vector<std::vector<int>> window, int64_t payout, size_t steps,
                              int64_t betPerLine, int spinType = 1) {
  // Family 1 delivers its outcome as a single spin_result. Other families deliver a list of
  // cascade steps, here identical copies of one result, and ignore nothing but spin_result, which
  // stays empty.
  zanvik::wwResultConf r;
  r.request.bet = betPerLine;
  r.request.spin_type = spinType;
  r.engine_conf = r.request;
  r.engine_conf.family = family;
  zanvik::result res;
  res.payout = payout;
  for (auto& codes : window) res.window.reels.push_back(reelOf(codes));
  if (family == 1) r.spin_result = res;
  else r.steps.assign(steps, res);
  return r;
}

TEST_F(MissionEngineTest, CountingContractByMissionType) {
  DataCenter* ledger = DataCenter::sharedCenter();
  // The current mission decides the highest bet, which "max spin" is measured against. At mission
  // 20 that is bet index 6, so index 5 serves as the bet that is too low.
  manager()->setLastTask(record(20, 1, 5));  // highest bet index 6
  int64_t maxRoll = ledger->getBet(6, 1), maxDrop = ledger->getBet(6, 2), lowRoll = ledger->getBet(5, 1);
  // The codes are chosen for the collect cases: 10 appears four times (two on the first reel, one
  // each on the second and fifth), and 7 appears once.
  std::vector<std::vector<int>> window = {{10, 3, 10}, {1, 10, 2}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
  struct Case {
    const char* name;
    int type;
    std::string extra;
    zanvik::wwResultConf result;
    int64_t steps;
    bool kill;
  };
  // Monster missions count a win differently by family: a roll-down machine needs a payout, while
  // a drop-down machine needs more than one step, so a payout of 40 in a single step counts
  // nothing. Collecting looks at the last step alone: three steps with one 7 each give 1, not 3.
  std::vector<Case> cases = {
      {"spin", 1, "", resultOf(1, window, 0, 0, lowRoll), 1, false},
      {"free spin counts nothing", 1, "", resultOf(1, window, 0, 0, lowRoll, 3), 0, false},
      {"max spin at the highest bet", 2, "", resultOf(1, window, 0, 0, maxRoll), 1, false},
      {"max spin below it", 2, "", resultOf(1, window, 0, 0, lowRoll), 0, false},
      {"max spin on a drop-down machine", 2, "", resultOf(2, window, 0, 1, maxDrop), 1, false},
      {"roll-down win", 3, "mitypes/mitype_0.png", resultOf(1, window, 5, 0, lowRoll), 1, true},
      {"roll-down loss", 3, "mitypes/mitype_0.png", resultOf(1, window, 0, 0, lowRoll), 0, false},
      {"drop-down cascade", 3, "mitypes/mitype_0.png", resultOf(2, window, 0, 2, maxDrop), 1, true},
      {"drop-down single step", 3, "mitypes/mitype_0.png", resultOf(2, window, 40, 1, maxDrop), 0, false},
      {"collect wilds", 4, "10", resultOf(1, window, 0, 0, lowRoll), 4, false},
      {"collect on the last cascade step", 4, "7", resultOf(2, window, 0, 3, maxDrop), 1, false},
      {"collect without a code", 4, "", resultOf(1, window, 0, 0, lowRoll), 0, false},
      {"reward missions count in the reward game", 5, "4000", resultOf(1, window, 9, 0, maxRoll), 0, false},
  };
  for (auto& c : cases) {
    // A fresh record with 50 remaining for each case, so earlier cases have no influence and no
    // case comes near zero.
    Task t = record(20, c.type, 50, c.extra);
    auto counted = TaskManger::countSpin(t, c.result);
    EXPECT_EQ(counted.steps, c.steps) << c.name;
    EXPECT_EQ(t.account, 50 - c.steps) << c.name;
    // "won" may also be true for other mission types, so it is combined with type 3 before it is
    // compared with the expected kill.
    EXPECT_EQ(counted.won && c.type == 3, c.kill) << c.name;
    EXPECT_FALSE(counted.finished) << c.name;
  }
  EXPECT_FALSE(store().getBool(keys::showTaskOver, false));
}

TEST_F(MissionEngineTest, CountingStopsAtZeroAndRaisesTheMissionCompleteFlag) {
  manager()->setLastTask(record(20, 4, 2, "10"));
  Task t = record(20, 4, 2, "10");
  int over = 0;
  t.onOver = [&] { ++over; };
  size_t saves = cloudSaves().size();
  // The window holds six wilds but just 2 are still needed, so counting stops after two steps.
  // Each step is saved, which explains the two additional cloud saves below.
  auto counted = TaskManger::countSpin(t, resultOf(1, {{10, 10, 10}, {10, 10, 10}}, 0, 0, 25));
  EXPECT_EQ(counted.steps, 2) << "a finished mission counts nothing more";
  EXPECT_TRUE(counted.finished);
  EXPECT_EQ(over, 1);
  EXPECT_TRUE(store().getBool(keys::showTaskOver, false));
  EXPECT_EQ(cloudSaves().size(), saves + 2);
  // The same task is now at zero. The spin is not even considered, so there is no further save and
  // onOver cannot run again.
  auto again = TaskManger::countSpin(t, resultOf(1, {{10}}, 0, 0, 25));
  EXPECT_FALSE(again.considered);
  EXPECT_EQ(cloudSaves().size(), saves + 2);
}

}  // namespace
}  // namespace mzo::testing
