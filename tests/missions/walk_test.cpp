// The whole line played in order with seeded spins: every mission finishes within 400 spins on
// its machine at the scene's opening bet, and the cloud hears of every change of the current
// mission exactly once.
#include <gtest/gtest.h>

#include "data/data_center.h"
#include "missions/check.h"
#include "missions/machine_table.h"
#include "missions/walk.h"
#include "missions_fixture.h"

namespace mzo::testing {
namespace {

class MissionWalk : public MissionsTest, public ::testing::WithParamInterface<long> {};

TEST_P(MissionWalk, EveryMissionFinishesWithinFourHundredSpins) {
  auto walk = missions_walk::walkLine(GetParam(), 400);
  EXPECT_EQ(walk.failure, "");
  ASSERT_EQ(walk.plays.size(), 71u);
  int64_t steps = 0;
  for (size_t i = 0; i < walk.plays.size(); ++i) {
    const auto& play = walk.plays[i];
    EXPECT_EQ(play.mission, static_cast<int>(i));
    EXPECT_EQ(play.machine, missions::task2game(play.mission));
    EXPECT_TRUE(play.finished) << "mission " << play.mission;
    EXPECT_LE(play.spins, 400) << "mission " << play.mission;
    steps += manager()->definitionCount(keys::taskRecord(play.mission));
    EXPECT_EQ(storedTask(play.mission).account, 0) << "mission " << play.mission;
  }
  EXPECT_EQ(lastTask().key, "t70");
  EXPECT_EQ(lastTask().account, 0);
  // One save per counted step of the current mission and one per advance (70), each a change.
  auto saves = cloudSaves();
  EXPECT_EQ(static_cast<int64_t>(saves.size()), steps + 70);
  for (size_t i = 1; i < saves.size(); ++i) ASSERT_NE(saves[i], saves[i - 1]) << "save " << i << " changed nothing";
  ASSERT_FALSE(saves.empty());
  EXPECT_EQ(saves.back(), stored(keys::lastTask));
  manager()->checkAndMove2Last();
  EXPECT_EQ(cloudSaves().size(), saves.size()) << "the last mission stays current";
}

INSTANTIATE_TEST_SUITE_P(Seeds, MissionWalk, ::testing::Values(1L, 7L, 2026L),
                         [](const ::testing::TestParamInfo<long>& seed) { return "seed" + std::to_string(seed.param); });

TEST_F(MissionsTest, RewardMissionsCarryTheirHighestTotalBet) {
  DataCenter* ledger = DataCenter::sharedCenter();
  for (int machine = 1; machine <= missions::kMachineCount; ++machine) {
    int last = missions::game2task(machine + 1) - 1;
    Task reward = manager()->getTask(last);
    ASSERT_EQ(reward.type, 5) << last;
    int64_t totalBet = 100 * ledger->bets[static_cast<size_t>(ledger->getMaxBetIndex(last))];
    EXPECT_EQ(reward.extra, std::to_string(totalBet)) << last;
    EXPECT_EQ(missions_check::rewardMultiplier(last), totalBet) << last;
  }
  EXPECT_EQ(manager()->getTask(3).extra, "4000");
  EXPECT_EQ(manager()->getTask(70).extra, "50000");
}

}  // namespace
}  // namespace mzo::testing
