// The reward and bonus wheels: seeded games against a reference built from the rules, the
// bonus game against the slot-math wheel, the timeline, presses during a spin, the mission
// counted with the credit, and the edge cases as one table.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "ads/ad_players.h"
#include "minigames/wheel_game.h"
#include "platform/sprite.h"
#include "minigames_fixture.h"
#include "missions/task_manger.h"
#include "wheel.h"

namespace mzo::testing {
namespace {

constexpr int kValues[8] = {20, 5, 2, 10, 5, 20, 10, 2};

// The reward wheel's choice, from the rules.
int referenceReward(Ref48& r, int64_t sum, int i) {
  long first = r();
  int b = static_cast<int>(first % 8);
  if (sum >= 20) {
    const int ends[2][2] = {{1, 7}, {2, 4}};
    b = ends[i][r() % 2];
  }
  if (sum <= 9) {
    const int goOn[2][4] = {{0, 2, 4, 6}, {1, 3, 5, 7}};
    b = goOn[i][r() % 4];
  }
  return b;
}

template <class T>
T* findNode(engine::Node* node) {
  if (!node) return nullptr;
  if (auto* hit = dynamic_cast<T*>(node)) return hit;
  for (engine::Node* child : node->getChildren())
    if (T* hit = findNode<T>(child)) return hit;
  return nullptr;
}

class WheelTest : public MiniGamesTest {
 protected:
  void SetUp() override {
    MiniGamesTest::SetUp();
    // t2 … t5 are reward missions: open, open with a huge multiplier, finished, negative.
    store().setString(keys::tasksJson(1), R"([
      {"key":"t0","type":1,"account":10,"extra":"mitypes/mitype_2.png"},
      {"key":"t1","type":4,"account":10,"extra":"3"},
      {"key":"t2","type":5,"account":1,"extra":"1000"},
      {"key":"t3","type":5,"account":1,"extra":"1000000"},
      {"key":"t4","type":5,"account":1,"extra":"500"},
      {"key":"t5","type":5,"account":1,"extra":"-5"}])");
    TaskManger::getInstance()->reload();
    Task done = TaskManger::getInstance()->getTask(4);
    done.account = 0;
    done._save();
    settings()->setIntegerForKey(keys::bgamead, 0);
  }
  void TearDown() override {
    held_ = nullptr;
    FullAdPlayerBase::releaseChain();
    TaskManger::getInstance()->reload();
    MiniGamesTest::TearDown();
  }

  RGame* startReward(int taskid, long seed) {
    settings()->setIntegerForKey(keys::taskid, taskid);
    srand48(seed);
    runScene(RGame::scene());
    RGame* game = findNode<RGame>(director()->getRunningScene());
    held_ = game;  // kept for the assertions after its scene has gone
    return game;
  }
  // A base scene with the bonus game pushed over it, as a machine does.
  BonusGame* startBonus(long seed) {
    engine::Scene* base = engine::Scene::create();
    base->setName("machine");
    runScene(base);
    srand48(seed);
    director()->pushScene(BonusGame::scene());
    frame();
    BonusGame* game = findNode<BonusGame>(director()->getRunningScene());
    held_ = game;
    return game;
  }
  // One press and the spin's 5.1 s plus the buttons' 0.1 s.
  static void press(WheelGame* game, int button) {
    game->rotate(button == 0 ? game->leftButton : game->rightButton);
    advance(5.25);
  }
  engine::RefPtr<WheelGame> held_;
  static double normalised(float rotation) {
    double r = std::fmod(static_cast<double>(rotation), 360.0);
    return r < 0 ? r + 360.0 : r;
  }
};

TEST_F(WheelTest, RewardGamesFollowTheSeededReference) {
  const std::vector<std::function<int(int)>> policies = {
      [](int) { return 0; }, [](int) { return 1; }, [](int press) { return press % 2; }};
  for (long seed : {1L, 2L, 3L, 77L, 4242L}) {
    for (size_t p = 0; p < policies.size(); ++p) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << ", policy " << p);
      int64_t chips = ledger()->chips;
      RGame* game = startReward(2, seed);
      ASSERT_NE(game, nullptr);
      Ref48 ref(seed);
      EXPECT_FLOAT_EQ(game->wheelRotation(), static_cast<float>(ref() % 360 + 25));
      int64_t sum = 0;
      for (int pressNo = 0;; ++pressNo) {
        ASSERT_LT(pressNo, 20);
        int i = policies[p](pressNo);
        int b = referenceReward(ref, sum, i);
        sum += kValues[b];
        press(game, i);
        EXPECT_EQ(game->lastSegment(), b);
        EXPECT_EQ(game->sum, sum);
        EXPECT_NEAR(normalised(game->wheelRotation()), 45.0 * b, 1e-3);
        if (b % 2 != i) break;
        EXPECT_FALSE(game->isOver());
      }
      EXPECT_TRUE(game->isOver());
      EXPECT_GE(sum, 12);
      EXPECT_LE(sum, 44);
      EXPECT_EQ(game->win, sum * 1000);
      EXPECT_EQ(ledger()->chips, chips + sum * 1000);
      advance(6.1);
      EXPECT_EQ(runningName(), "loading-lobby");
      // The mission counted once; reset it for the next game.
      EXPECT_TRUE(TaskManger::getInstance()->getTask(2).isOver());
      Task again = TaskManger::getInstance()->getTask(2);
      again.account = 1;
      again._save();
    }
  }
}

TEST_F(WheelTest, BonusGameAgreesWithTheSlotMathWheel) {
  for (long seed : {5L, 6L, 19L, 303L, 8080L}) {
    for (int button : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << ", button " << button);
      settings()->setBoolForKey(keys::backFromBonus, false);
      BonusGame* game = startBonus(seed);
      ASSERT_NE(game, nullptr);
      slotmath::Rand48 rng(seed);
      rng.next();  // the wheel's starting rotation
      slotmath::WheelGame want = slotmath::play_wheel(rng, static_cast<slotmath::WheelPolicy>(button));
      int64_t chips = ledger()->chips;
      while (!game->isOver() && game->spinCount < 50) press(game, button);
      EXPECT_EQ(game->sum, want.sum);
      EXPECT_EQ(game->spinCount, want.presses);
      EXPECT_LE(game->spinCount, 5) << "from the fifth press every match is turned";
      EXPECT_EQ(ledger()->chips, chips + want.sum * 1000);
      advance(6.1);
      EXPECT_EQ(runningName(), "machine") << "the bonus game pops back to the machine";
      EXPECT_TRUE(settings()->getBoolForKey(keys::backFromBonus, false));
    }
  }
}

TEST_F(WheelTest, SpinSettlesAtFivePointOneSecondsAndTheButtonsComeBackLater) {
  RGame* game = startReward(2, 9);
  game->rotate(game->leftButton);
  EXPECT_TRUE(game->isSpinning());
  double settle = until([&] { return !game->isSpinning(); });
  EXPECT_NEAR(settle, 5.1, 1.5 / 60);
  // The buttons answer again 0.1 s after the settle step: a tap at once does nothing.
  const engine::Vec2 left = game->leftButton->getPosition();
  tap(left);
  frame();
  EXPECT_EQ(game->spinCount, 1);
  advance(0.15);
  tap(left);
  frame();
  EXPECT_EQ(game->spinCount, 2);
}

TEST_F(WheelTest, APressDuringASpinIsIgnoredAtOnce) {
  RGame* game = startReward(2, 9);
  const engine::Vec2 right = game->rightButton->getPosition();
  tap(right);
  tap(right);  // the same frame: the buttons' own pause has not begun yet
  frame();
  tap(right);
  EXPECT_EQ(game->spinCount, 1);
  advance(2.0);
  game->rotate(game->leftButton);
  EXPECT_EQ(game->spinCount, 1);
}

TEST_F(WheelTest, TheGameLeavesSixSecondsAfterTheCredit) {
  RGame* game = startReward(2, 31);
  int presses = 0;
  while (!game->isOver() && presses++ < 20) {
    game->rotate(game->leftButton);
    until([&] { return !game->isSpinning(); });
    if (!game->isOver()) advance(0.15);
  }
  ASSERT_TRUE(game->isOver());
  int64_t chips = ledger()->chips;
  frame();  // the credit runs at the next action step
  EXPECT_EQ(ledger()->chips, chips + game->win);
  double left = until([&] { return runningName() == "loading-lobby"; });
  EXPECT_NEAR(left, 6.0, 2.5 / 60);
}

TEST_F(WheelTest, TheMissionIsCountedWithTheCreditNotAtTheStart) {
  RGame* game = startReward(2, 12);
  EXPECT_TRUE(game->hasMission());
  EXPECT_FALSE(TaskManger::getInstance()->getTask(2).isOver()) << "nothing is counted at creation";
  while (!game->isOver()) press(game, 1);
  EXPECT_TRUE(TaskManger::getInstance()->getTask(2).isOver());
  // Both the balance and the mission are on disk.
  EXPECT_EQ(store().getString(keys::chips, ""), Util::int2Str(ledger()->chips));
  EXPECT_EQ(store().getString(keys::winCoins, ""), Util::int2Str(game->win));
}

struct RewardMissionCase {
  const char* name;
  int taskid;
  int64_t multiplier;
  bool counted;
};

TEST_F(WheelTest, TaskIdMustNameAnOpenRewardMission) {
  const RewardMissionCase cases[] = {
      {"open", 2, 1000, true},     {"type 4", 1, 0, false},  {"finished", 4, 0, false},
      {"no mission", 99, 0, false}, {"negative extra", 5, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int64_t chips = ledger()->chips;
    Task before = TaskManger::getInstance()->getTask(c.taskid);
    RGame* game = startReward(c.taskid, 3);
    EXPECT_EQ(game->multiplier, c.multiplier);
    while (!game->isOver()) press(game, 0);
    const int64_t sum = game->sum;  // the game goes with its scene
    advance(6.5);
    EXPECT_EQ(runningName(), "loading-lobby");
    EXPECT_EQ(ledger()->chips, chips + sum * c.multiplier);
    Task after = TaskManger::getInstance()->getTask(c.taskid);
    EXPECT_EQ(after.account, before.account - (c.counted ? 1 : 0));
    if (c.counted) {
      after.account = 1;
      after._save();
    }
  }
}

TEST_F(WheelTest, EdgeCases) {
  // The first press always matches; with sum ≥ 20 each button lands on its ending pair.
  for (long seed = 1; seed <= 40; ++seed) {
    srand48(seed);
    for (int i : {0, 1}) {
      EXPECT_EQ(minigames::rewardSegment([] { return lrand48(); }, 0, i) % 2, i);
      int b = minigames::rewardSegment([] { return lrand48(); }, 20 + seed % 10, i);
      EXPECT_TRUE(i == 0 ? (b == 1 || b == 7) : (b == 2 || b == 4)) << b;
    }
  }
  EXPECT_EQ(minigames::wheelWin(44, 1000000), 44000000);
  EXPECT_EQ(minigames::wheelWin(25, 1000), 25000);
  EXPECT_EQ(minigames::wheelWin(44, std::numeric_limits<int64_t>::max() / 10), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(minigames::wheelWin(44, -5), 0);
  // The turn always ends on 45 × b, at least four full turns forward.
  for (double start : {25.0, 384.0, 2115.0, 10000.5})
    for (int b = 0; b < 8; ++b) {
      double g = minigames::wheelTurn(start, b);
      EXPECT_GE(g, 1440.0);
      EXPECT_NEAR(std::fmod(start + g, 360.0), 45.0 * b, 1e-9);
    }
  // A multiplier of 1,000,000 and a sum of 44 pay 44,000,000 in the game too.
  RGame* game = startReward(3, 1);
  EXPECT_EQ(game->multiplier, 1000000);
}

struct TotalBetCase {
  const char* name;
  const char* stored;  // nullptr: never written
  int64_t multiplier;
};

TEST_F(WheelTest, TotalBetIsReadAsTheMachineLeftIt) {
  const TotalBetCase cases[] = {
      {"unset", nullptr, 1000}, {"25", "25", 25}, {"empty", "", 0}, {"text", "abc", 0}, {"negative", "-40", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.stored) settings()->setStringForKey(keys::totalbet, c.stored);  // "unset" comes first
    int64_t chips = ledger()->chips;
    BonusGame* game = startBonus(17);
    EXPECT_EQ(game->multiplier, c.multiplier);
    while (!game->isOver()) press(game, 1);
    const int64_t sum = game->sum;  // the game goes with its scene
    if (c.multiplier == 0) {
      frame();
      EXPECT_EQ(runningName(), "machine") << "nothing won: the game pops at once";
    }
    advance(6.5);
    EXPECT_EQ(ledger()->chips, chips + sum * c.multiplier);
    EXPECT_EQ(runningName(), "machine");
  }
}

TEST_F(WheelTest, TheAdvertisementChanceFollowsBgamead) {
  for (int chance : {0, 100}) {
    SCOPED_TRACE(chance);
    FullAdPlayerBase::releaseChain();
    settings()->setIntegerForKey(keys::bgamead, chance);
    BonusGame* game = startBonus(23);
    while (!game->isOver()) press(game, 0);
    advance(6.5);
    ASSERT_EQ(runningName(), "machine");
    EXPECT_EQ(FullAdPlayerBase::currentChain().empty(), chance == 0);
  }
}

}  // namespace
}  // namespace mzo::testing
