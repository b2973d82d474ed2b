// build/bin/mzo killed (SIGKILL) right after a mini-game's credit, and after leaving the chest
// game between the tap and the prize: the next launch holds each credit exactly once.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "minigames/steering.h"
#include "minigames_fixture.h"
#include "services/dispather.h"
#include "support/game_process.h"
#include "support/temp_dir.h"

namespace {

using mzo::testing::Ref48;

// The desktop program started on a mini-game's scene.
struct Program : mzo::testing::GameProcess {
  Program(const std::string& home, const std::string& scene) : GameProcess(home, {"--scene", scene}) {}
};

// A negative chipsDelta is a marker, not an amount: the row then only asks that the chips rise,
// and gemsDelta is not read. A nullptr starCounter skips the counter check.
struct KillCase {
  const char* what;
  const char* scene;
  std::vector<std::string> before;  // set-up, ending with the credit
  int64_t chipsDelta;               // expected against the balance at the start of the scene
  int64_t gemsDelta;
  const char* starCounter;  // expected "STAR_COUNTER" after the relaunch, or nullptr
};

// Replays the chest's draws for a seed when cgame_trys is above 4: the first picks the type, with
// coins below 80 of 100, the second the amount, 2000 to 4999. Seed 2 draws 1959434203 and
// 341627945, so 3 means coins and 2000 + 2945 gives 4945.
int64_t chestCoins(long seed) {
  Ref48 r(seed);
  EXPECT_LT(r() % 100, 80) << "seed " << seed << " opens a coin chest";
  return 2000 + r() % 3000;
}

// Three launches share one home for each row: the first stores the settings, the second plays up
// to the credit and is killed, the third is asked what was kept.
TEST(KillDuringMiniGames, TheNextLaunchHoldsEachCreditOnce) {
  // Five is above the limit of 4, so the chest draws coins, star and gems at 80, 5 and 15 per
  // cent, the odds chestCoins assumes.
  const std::string trys = R"({"cmd":"set","key":"cgame_trys","type":"int","value":5})";
  const std::string stars = R"({"cmd":"set","key":"STAR_COUNTER","type":"int","value":3})";
  const std::string tapChest = R"({"cmd":"tap","x":960,"y":330})";
  const std::string left = R"({"cmd":"tap","x":870.5,"y":786.5})";
  // Where a row sends the seed matters. The chest is seeded just before the tap, so the tap gets
  // the first draw; the wheel is seeded before its scene is made, since creation already draws the
  // starting rotation. The wheel row's last advance, 5.15 s, passes the 5.1 s settle and the
  // credit but ends before the game leaves 6 s later.
  const KillCase cases[] = {
      {"chest prize",
       "chest_game",
       {R"({"cmd":"advance","seconds":1.6})", R"({"cmd":"seed","value":2})", tapChest,
        R"({"cmd":"advance","seconds":0.2})"},
       chestCoins(2),
       -2,
       "3"},
      {"chest game left between the tap and the star",
       "chest_game",
       {R"({"cmd":"advance","seconds":1.6})", R"({"cmd":"seed","value":9})", tapChest,
        R"({"cmd":"key","code":6})", R"({"cmd":"advance","seconds":0.05})"},
       50000,
       -2,
       "4"},
      {"reward wheel credit",
       "slot_bonus",
       {R"({"cmd":"seed","value":2})", R"({"cmd":"scene","name":"reward_game"})", left, R"({"cmd":"advance","seconds":5.3})", left, R"({"cmd":"advance","seconds":5.3})", left,
        R"({"cmd":"advance","seconds":5.15})"},
       32 * 4000,
       0,
       nullptr},
      {"slot bonus prize", "slot_bonus", {R"({"cmd":"seed","value":1})", R"({"cmd":"tap","x":960,"y":540})",
        R"({"cmd":"advance","seconds":5.05})"}, -1, -1, nullptr},
  };
  for (const auto& c : cases) {
    mzo::testing::TempDir home;
    // Kept outside the blocks because the figures must outlive the process they were read from.
    int64_t chips0 = 0, gems0 = 0, chips1 = 0, gems1 = 0;
    {
      // The games read their settings at creation: they are written by an earlier launch.
      Program setup(home.str() + "/", "slot_bonus");
      ASSERT_TRUE(setup.send(trys)["ok"].asBool());
      ASSERT_TRUE(setup.send(stars)["ok"].asBool());
      // Points the reward wheel at mission t3, whose record is checked after the relaunch.
      ASSERT_TRUE(setup.send(R"({"cmd":"set","key":"taskid","type":"int","value":3})")["ok"].asBool());
      ASSERT_TRUE(setup.send(R"({"cmd":"credit","gems":10})")["ok"].asBool());
      ASSERT_TRUE(setup.send(R"({"cmd":"flush"})")["ok"].asBool());
      setup.send(R"({"cmd":"quit"})");
    }
    {
      Program first(home.str() + "/", c.scene);
      // The baseline is taken before the row's commands, so the 2 gems a chest game costs fall
      // inside the delta.
      Json::Value start = first.send(R"({"cmd":"ledger"})");
      chips0 = start["chips"].asInt64();
      gems0 = start["gems"].asInt64();
      // A refused command ends the whole test, since the later steps would measure a different
      // game.
      for (const auto& line : c.before) ASSERT_TRUE(first.send(line)["ok"].asBool()) << c.what << ": " << line;
      Json::Value after = first.send(R"({"cmd":"ledger"})");
      chips1 = after["chips"].asInt64();
      gems1 = after["gems"].asInt64();
      first.kill();  // right after the credit
    }
    if (c.chipsDelta >= 0) {
      EXPECT_EQ(chips1 - chips0, c.chipsDelta) << c.what;
      EXPECT_EQ(gems1 - gems0, c.gemsDelta) << c.what;
    } else {
      // Every slot result pays something: the lowest is 0 1 1 with 110 coins.
      EXPECT_TRUE(chips1 > chips0) << c.what << ": the slot bonus paid";
    }
    Program second(home.str() + "/", "slot_bonus");
    Json::Value loaded = second.send(R"({"cmd":"ledger"})");
    // Equality works in both directions: a lost credit would load less than chips1, a credit
    // applied again at start would load more.
    EXPECT_EQ(loaded["chips"].asInt64(), chips1) << c.what << ": the credit survived the kill, once";
    EXPECT_EQ(loaded["gems"].asInt64(), gems1) << c.what;
    std::map<std::string, std::string> stored = second.settings();
    if (stored.empty()) ADD_FAILURE() << "no settings listed";
    if (c.starCounter) {
      EXPECT_EQ(stored["STAR_COUNTER"], c.starCounter) << c.what;
    }
    // The row is found by its text, so this literal and the table must change together.
    if (std::string(c.what) == "reward wheel credit") {
      Json::Value record = Dispather::parse(stored["t3"]);
      ASSERT_TRUE(record.isObject()) << "the mission record is stored";
      EXPECT_EQ(record["account"].asInt64(), 0) << c.what << ": the mission was counted with the credit";
    }
  }
}

TEST(MiniGameShell, SeedSceneAndStateCommands) {
  mzo::testing::TempDir home;
  Program shell(home.str() + "/", "slot_bonus");
  EXPECT_FALSE(shell.send(R"({"cmd":"seed"})")["ok"].asBool()) << "a seed needs a value";
  Json::Value idle = shell.send(R"({"cmd":"minigame"})");
  EXPECT_EQ(idle["game"].asString(), "slot_bonus");
  EXPECT_FALSE(idle["spinning"].asBool());
  ASSERT_TRUE(shell.send(R"({"cmd":"seed","value":1})")["ok"].asBool());
  shell.send(R"({"cmd":"tap","x":960,"y":540})");
  EXPECT_TRUE(shell.send(R"({"cmd":"minigame"})")["spinning"].asBool());
  // Covers the 3 s whirl and the 2 s wait for the prize.
  shell.send(R"({"cmd":"advance","seconds":5.1})");
  Json::Value done = shell.send(R"({"cmd":"minigame"})");
  EXPECT_EQ(done["prizes"].asInt(), 1);
  EXPECT_FALSE(done["spinning"].asBool());
  ASSERT_EQ(done["digits"].size(), 3u);
  EXPECT_EQ(done["digits"][1].asInt(), done["digits"][2].asInt());

  // Seeded before the scene is made, because its first draw sets the wheel's starting rotation, 25
  // to 384.
  ASSERT_TRUE(shell.send(R"({"cmd":"seed","value":44})")["ok"].asBool());
  ASSERT_TRUE(shell.send(R"({"cmd":"scene","name":"bonus_game"})")["ok"].asBool());
  shell.send(R"({"cmd":"advance","seconds":0.1})");
  Json::Value wheel = shell.send(R"({"cmd":"minigame"})");
  Ref48 ref(44);
  EXPECT_EQ(wheel["game"].asString(), "bonus");
  EXPECT_EQ(wheel["multiplier"].asInt64(), 1000) << "\"totalbet\" never written";
  EXPECT_DOUBLE_EQ(wheel["rotation"].asDouble(), static_cast<double>(ref() % 360 + 25));
  EXPECT_EQ(wheel["spinCount"].asInt(), 0);
  shell.send(R"({"cmd":"tap","x":1156.5,"y":786.5})");
  Json::Value spinning = shell.send(R"({"cmd":"minigame"})");
  EXPECT_TRUE(spinning["spinning"].asBool());
  EXPECT_EQ(spinning["spinCount"].asInt(), 1);
}

}  // namespace

namespace {

// The bonus game's win is decided by its last turn, 5.1 s before the credit: a kill in between
// leaves it to the next launch, paid once.
TEST(KillDuringMiniGames, TheBonusGamesDecidedWinSurvivesAKillBeforeItsCredit) {
  const std::string turn = R"({"cmd":"tap","x":870.5,"y":786.5})";
  const std::vector<std::string> open = {R"({"cmd":"seed","value":5})", R"({"cmd":"scene","name":"bonus_game"})",
                                         R"({"cmd":"advance","seconds":0.1})"};
  // The whole game: how many turns until its credit, and the balance it leaves.
  int turns = 0;
  int64_t credited = 0;
  {
    mzo::testing::TempDir home;
    Program whole(home.str() + "/", "slot_bonus");
    const int64_t start = whole.send(R"({"cmd":"ledger"})")["chips"].asInt64();
    for (const auto& line : open) ASSERT_TRUE(whole.send(line)["ok"].asBool()) << line;
    while (turns < 12 && credited <= start) {
      whole.send(turn);
      whole.send(R"({"cmd":"advance","seconds":5.3})");
      ++turns;
      credited = whole.send(R"({"cmd":"ledger"})")["chips"].asInt64();
    }
    ASSERT_GT(credited, start) << "the bonus game paid within 12 turns";
  }
  mzo::testing::TempDir home;
  {
    Program killed(home.str() + "/", "slot_bonus");
    for (const auto& line : open) ASSERT_TRUE(killed.send(line)["ok"].asBool()) << line;
    for (int i = 1; i < turns; ++i) {
      killed.send(turn);
      killed.send(R"({"cmd":"advance","seconds":5.3})");
    }
    killed.send(turn);
    killed.send(R"({"cmd":"advance","seconds":2})");
    ASSERT_LT(killed.send(R"({"cmd":"ledger"})")["chips"].asInt64(), credited) << "not credited yet";
    killed.kill();
  }
  Program relaunched(home.str() + "/", "slot_bonus");
  EXPECT_EQ(relaunched.send(R"({"cmd":"ledger"})")["chips"].asInt64(), credited) << "paid at the next load";
  relaunched.kill();
  Program again(home.str() + "/", "slot_bonus");
  EXPECT_EQ(again.send(R"({"cmd":"ledger"})")["chips"].asInt64(), credited) << "and only once";
}

// The chest's 2 gems and its prize are saved together at the tap: a kill before the prize is
// shown (0.1 s later, or 2.6 s for a star's milestone) neither takes the gems for nothing nor
// pays the prize twice.
TEST(KillDuringMiniGames, AKillBetweenTheChestsTapAndItsPrizeKeepsBoth) {
  struct Case {
    const char* what;
    long seed;
    double after;  // seconds between the tap and the kill
    int64_t chips;
    const char* stars;
  };
  const Case cases[] = {{"coins, killed at the tap", 2, 0, chestCoins(2), "3"},
                        {"star with a milestone, killed while it flies", 9, 1.0, 50000, "4"}};
  for (const auto& c : cases) {
    mzo::testing::TempDir home;
    {
      Program setup(home.str() + "/", "slot_bonus");
      ASSERT_TRUE(setup.send(R"({"cmd":"set","key":"cgame_trys","type":"int","value":5})")["ok"].asBool());
      ASSERT_TRUE(setup.send(R"({"cmd":"set","key":"STAR_COUNTER","type":"int","value":3})")["ok"].asBool());
      ASSERT_TRUE(setup.send(R"({"cmd":"flush"})")["ok"].asBool());
      setup.send(R"({"cmd":"quit"})");
    }
    int64_t chips0 = 0, gems0 = 0;
    {
      Program first(home.str() + "/", "chest_game");
      Json::Value start = first.send(R"({"cmd":"ledger"})");
      chips0 = start["chips"].asInt64();
      gems0 = start["gems"].asInt64();
      first.send(R"({"cmd":"advance","seconds":1.6})");
      first.send(R"({"cmd":"seed","value":)" + std::to_string(c.seed) + "}");
      ASSERT_TRUE(first.send(R"({"cmd":"tap","x":960,"y":330})")["ok"].asBool());
      if (c.after > 0) first.send(R"({"cmd":"advance","seconds":)" + std::to_string(c.after) + "}");
      EXPECT_EQ(first.send(R"({"cmd":"ledger"})")["chips"].asInt64(), chips0) << c.what << ": not shown yet";
      first.kill();
    }
    Program second(home.str() + "/", "slot_bonus");
    Json::Value loaded = second.send(R"({"cmd":"ledger"})");
    EXPECT_EQ(loaded["chips"].asInt64(), chips0 + c.chips) << c.what;
    EXPECT_EQ(loaded["gems"].asInt64(), gems0 - 2) << c.what;
    EXPECT_EQ(second.settings()["STAR_COUNTER"], c.stars) << c.what;
    second.kill();
    Program third(home.str() + "/", "slot_bonus");
    EXPECT_EQ(third.send(R"({"cmd":"ledger"})")["chips"].asInt64(), chips0 + c.chips) << c.what << ": once";
  }
}

}  // namespace
