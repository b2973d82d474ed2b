// The play scene on the manual clock: money, the ladder, spins, free spins, auto spin,
// missions, the drop-down opening, the booster and the mended faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "missions/missiong_status.h"
#include "platform/director.h"
#include "platform/label.h"
#include "play/celebrations/celebrations.h"
#include "reels/drop_down.h"
#include "reels/roll_down.h"
#include "ui/bmfont_ex.h"
#include "ui/menu_item_ex.h"

namespace {

using mzo::testing::GameTest;

// n missions of one type and count, t0 … t(n-1).
std::string line(int n, int type, int count, const std::string& extra = "") {
  // line(2, 1, 50) yields an array of two objects with the keys t0 and t1, both of type 1 with
  // account 50. The extra text is pasted in unescaped, so it must not contain quotes or
  // backslashes.
  std::ostringstream out;
  out << "[";
  for (int i = 0; i < n; ++i) {
    out << (i ? "," : "") << "{\"key\":\"t" << i << "\",\"type\":" << type << ",\"account\":" << count
        << ",\"extra\":\"" << extra << "\"}";
  }
  out << "]";
  return out.str();
}
std::string record(int n, int type, int count, const std::string& extra = "") {
  // A single mission in the form the "last_task" setting takes. Here n is the mission's number,
  // not a count as in line(): record(70, 1, 50) has the key t70.
  std::ostringstream out;
  out << "{\"account\":" << count << ",\"extra\":\"" << extra << "\",\"key\":\"t" << n << "\",\"type\":" << type << "}";
  return out.str();
}
// Three scatters on the first three reels of a roll-down window.
const std::vector<std::string> kScatters{"11,1,2", "11,3,4", "11,5,6"};
// Bonus symbols likewise.
const std::vector<std::string> kBonus{"12,1,2", "12,3,4", "12,5,6"};
// A full window of one code: every line pays.
std::vector<std::string> allOf(int code, int rows = 3) {
  // One string per reel, five reels: allOf(9) gives "9,9,9" five times.
  std::ostringstream reel;
  for (int r = 0; r < rows; ++r) reel << (r ? "," : "") << code;
  return std::vector<std::string>(5, reel.str());
}

// The bet ladder for one point in the line of missions. lastTask is the current mission's number,
// with 0 meaning that none is recorded; start is the bet index on opening, and lowest is where
// stepping down must stop.
struct LadderCase {
  std::string label;
  int lastTask;
  int start;
  int lowest;
};

class Ladder : public GameTest, public ::testing::WithParamInterface<LadderCase> {};

TEST_P(Ladder, ReachesTheFourHighestUnlockedBets) {
  const LadderCase& c = GetParam();
  // Eighty missions, so that the recorded t70 really exists in the line. For 0 the setting stays
  // empty, which the fixture treats as t0.
  missions(line(80, 1, 50), c.lastTask ? record(c.lastTask, 1, 50) : "");
  Game* g = open(2);
  EXPECT_EQ(g->betIndex, c.start);
  // Twelve presses are more than the ladder has steps, so the surplus ones test the stops. M10
  // opens at 10, halts at 7 and climbs back to 10, four bets in all; M1 has just the indices 0 and
  // 1.
  for (int i = 0; i < 12; ++i) g->menuDecBet(nullptr);
  EXPECT_EQ(g->betIndex, c.lowest);
  for (int i = 0; i < 12; ++i) g->menuIncBet(nullptr);
  EXPECT_EQ(g->betIndex, c.start);
}

INSTANTIATE_TEST_SUITE_P(Game, Ladder,
                         ::testing::Values(LadderCase{"M10", 70, 10, 7}, LadderCase{"M1", 0, 1, 0},
                                           LadderCase{"M5", 10, 5, 2}),
                         [](const auto& i) { return i.param.label; });

TEST_F(GameTest, SameBetIndexSameTotalBetOnFiftyAndTwentyLines) {
  Game* roll = open(2);
  // Copied out now, because opening the next machine replaces the running scene.
  const int64_t rollTotal = roll->totalBet();
  EXPECT_EQ(roll->lineCount(), 20);
  Game* drop = open(1);
  EXPECT_EQ(drop->lineCount(), 50);
  // Equal totals on different line counts mean different bets per line: 100 times the ladder value
  // is 5 times it on each of 20 lines and 2 times it on each of 50.
  EXPECT_EQ(drop->totalBet(), rollTotal);
  EXPECT_EQ(rollTotal, 100 * ledger()->bets[1]);
}

TEST_F(GameTest, ARefusedSpinDebitsNothing) {
  Game* g = open(2);
  // One chip short of the price, the nearest case that must still be refused.
  ledger()->chips = g->totalBet() - 1;
  const int64_t xp = ledger()->xp;
  g->getSpinButton()->menuNor(nullptr);
  frame();
  frame();
  EXPECT_FALSE(g->machine->spinning);
  EXPECT_EQ(ledger()->chips, g->totalBet() - 1);
  EXPECT_EQ(ledger()->xp, xp);
  EXPECT_EQ(g->getSpinButton()->getAppliedStatus(), 1);
}

TEST_F(GameTest, APaidSpinCostsLinesTimesBetAndBoosterGemsAndEarnsTheBetPerLine) {
  Game* g = open(2);
  g->setBooster(3);
  const int64_t chips = ledger()->chips;
  // Price, gems and experience are settled at the press, so they are checked here while the reels
  // still turn; the win arrives after waitIdle().
  g->getSpinButton()->menuNor(nullptr);
  ASSERT_TRUE(g->machine->spinning);
  EXPECT_EQ(ledger()->chips, chips - 20 * g->betPerLine());
  // The fixture starts with 100 gems, and a booster of 3 costs 3 of them.
  EXPECT_EQ(ledger()->gems, 97);
  EXPECT_EQ(ledger()->xp, g->betPerLine());
  waitIdle();
  // The stored payout is the plain one; the booster multiplies it when it is credited.
  EXPECT_EQ(ledger()->chips, chips - g->totalBet() + 3 * g->getLastResult().spin_result.payout);
  EXPECT_EQ(g->spinWin, 3 * g->getLastResult().spin_result.payout);
}

TEST_F(GameTest, AFreeSpinSeriesCountsDownPaysNothingAndShowsItsTotalOnce) {
  UserDefaultSQL::getInstance()->setIntegerForKey("freespinad", 100);
  int ads = 0;
  play::seams().showFullAd = [&ads](const std::string& where) { ads += where == "Achievements"; };
  Game* g = open(2);
  g->setBooster(2);
  g->setForcedOnce(kScatters);
  g->getSpinButton()->menuNor(nullptr);
  std::vector<int64_t> counter;
  int64_t chipsAfterTrigger = -1;
  int64_t xpAfterTrigger = -1;
  bool sawWinDialog = false;
  // Runs until the WinDialog has been seen and has gone again, with 200 s as the limit. Without
  // the flag the loop would end on the first frame, when no dialog is up yet.
  for (int f = 0; f < 200 * 60 && !(sawWinDialog && !hasOverlay("WinDialog")); ++f) {
    frame();
    // Taken once, when the triggering spin has stopped and all ten free spins are still to come.
    // Its own price and experience thus stay out of the differences checked below; -1 means not
    // taken yet.
    if (chipsAfterTrigger < 0 && g->freeSpinsLeft == 10 && !g->machine->spinning) {
      chipsAfterTrigger = ledger()->chips;
      xpAfterTrigger = ledger()->xp;
    }
    const int64_t c = g->getSpinButton()->getCounter()->getCurrentValue();
    // A value is stored when it differs from the last one, so the many frames that show 10 give
    // one entry, and a skipped or repeated step would show in the list.
    if (g->getSpinButton()->getAppliedStatus() == 3 && (counter.empty() || counter.back() != c)) counter.push_back(c);
    sawWinDialog = sawWinDialog || hasOverlay("WinDialog");
  }
  EXPECT_EQ(counter, (std::vector<int64_t>{10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(g->booster, 0);  // free spins drop the booster
  const auto events = eventsSince(0);
  EXPECT_EQ(std::count(events.begin(), events.end(), SOHEvent::SPIN_FS), 10);
  EXPECT_EQ(std::count(events.begin(), events.end(), SOHEvent::STOP_FREESPIN), 1);
  const int64_t total = Util::atollEx(UserDefaultSQL::getInstance()->getStringForKey("win_coins", ""));
  // The balance grows by exactly the announced total: no free spin was charged, and no win was
  // credited twice.
  EXPECT_EQ(ledger()->chips - chipsAfterTrigger, total);
  EXPECT_EQ(ledger()->xp, xpAfterTrigger);
  EXPECT_EQ(ads, 1);
  EXPECT_EQ(g->getChildByTag(Game::kFreeSpinBlockerTag), nullptr);
  EXPECT_EQ(g->getSpinButton()->getAppliedStatus(), 1);
}

// Records the frame of every spin over.
class TimedGame2 : public Game2 {
 public:
  void onSpinOver(const zanvik::wwResultConf& r) override {
    // The frame is noted before the base class reacts to the result, as the delay to the next spin
    // is measured from here.
    overs.push_back({engine::Director::getInstance()->getTotalFrames(), r.spin_result.payout > 0});
    Game2::onSpinOver(r);
  }
  std::vector<std::pair<uint64_t, bool>> overs;
};

TEST_F(GameTest, AutoSpinWaitsHalfASecondAfterALossAndThreeAfterAWinUntilStopped) {
  auto* g = openAs<TimedGame2>();
  // A long press on the spin button starts auto spin.
  g->getSpinButton()->menuNorLong(nullptr);
  while (g->overs.size() < 6) frame();
  int checked = 0;
  for (const auto& e : g->getFiredEvents()) {
    if (e.code != SOHEvent::SPIN_AUTO) continue;
    // Searched from the back, which gives the latest spin over that is not after this event; its
    // win or loss decides the delay.
    auto over = std::find_if(g->overs.rbegin(), g->overs.rend(), [&](const auto& o) { return o.first <= e.frame; });
    ASSERT_NE(over, g->overs.rend());
    // At 60 frames a second, 3 s are 180 frames and half a second is 30.
    EXPECT_EQ(e.frame - over->first, over->second ? 180u : 30u);
    ++checked;
  }
  // Guards against a loop that passes because it found nothing to measure.
  EXPECT_GE(checked, 4);
  advance(2.1);
  g->getSpinButton()->menuAuto(nullptr);
  // Stopping is a request: a spin under way is played out first, and STOP_AUTOSPIN follows as the
  // last event.
  EXPECT_TRUE(g->stopAutoRequested);
  waitIdle();
  EXPECT_EQ(eventsSince(g->getFiredEvents().size() - 1), (std::vector<int>{SOHEvent::STOP_AUTOSPIN}));
}

TEST_F(GameTest, ASpinMissionCompletesWithItsOverlayAndGoesHomeOnATap) {
  missions(line(5, 1, 2));
  Game* g = open(2, 0);
  // task.account holds what is still to be done, so it counts down to 0.
  ASSERT_EQ(g->task.account, 2);
  advance(6);  // the mission dialog flies in
  const int64_t xp0 = ledger()->xp;
  for (int i = 0; i < 2; ++i) {
    g->getSpinButton()->menuNor(nullptr);
    waitIdle();
  }
  EXPECT_EQ(g->task.account, 0);
  advance(1);
  EXPECT_TRUE(hasOverlay("LevelupDialog"));
  // The setting holds the number of the finished mission, 0 for t0; the default of -1 would show
  // that nothing was written.
  EXPECT_EQ(UserDefaultSQL::getInstance()->getIntegerForKey("mission_complete", -1), 0);
  // Completing grants one whole level of experience.
  EXPECT_EQ(ledger()->getLevel(), 2);
  EXPECT_GT(ledger()->xp, xp0);
  tap({960, 540});
  advance(0.1);
  // Falls into the closing animation that the first tap began; the lobby must still be opened just
  // once.
  tap({960, 540});
  advance(1);
  EXPECT_EQ(lobbyOpened_, 1);
}

// One mission type and one spin. extra is the symbol code for type 4 and empty otherwise; an empty
// forced list leaves the window to the generator.
struct MissionCase {
  std::string label;
  int type;
  std::string extra;
  std::vector<std::string> forced;
  int expectedCount;  // steps counted by one spin (-1: the number of `extra` cells in the window)
};

class MissionTypes : public GameTest, public ::testing::WithParamInterface<MissionCase> {};

TEST_P(MissionTypes, CountOnTheFinalWindow) {
  const MissionCase& c = GetParam();
  // Thirty is more than one spin can count, as five reels of three rows have 15 cells, so the
  // mission cannot complete and the remainder stays readable.
  missions(line(5, c.type, 30, c.extra));
  Game* g = open(2, 0);
  advance(6);
  g->setForcedOnce(c.forced);
  g->getSpinButton()->menuNor(nullptr);
  waitIdle();
  int expected = c.expectedCount;
  if (expected < 0) {
    expected = 0;
    // Counted on the window the spin ended with, not on the forced text. The forced reels carry
    // six 5s, one on each of the first four and two on the last, hence the lower bound below.
    for (const auto& reel : g->getLastResult().spin_result.window.reels) {
      for (const auto& s : reel.symbols) expected += s.code == std::stoi(c.extra);
    }
    EXPECT_GE(expected, 5);
  }
  EXPECT_EQ(g->task.account, 30 - expected);
}

INSTANTIATE_TEST_SUITE_P(
    Game, MissionTypes,
    ::testing::Values(MissionCase{"SpinCounts", 1, "", {}, 1}, MissionCase{"MaxBetCounts", 2, "", {}, 1},
                      MissionCase{"WinCounts", 3, "", allOf(3), 1}, MissionCase{"LossDoesNot", 3, "", {"1,2,3", "4,5,6", "7,8,9", "1,2,3", "4,5,6"}, 0},
                      MissionCase{"CollectsItsSymbol", 4, "5", {"5,1,2", "5,3,4", "5,6,7", "5,8,9", "5,5,1"}, -1}),
    [](const auto& i) { return i.param.label; });

TEST_F(GameTest, BelowTheHighestBetAMaxBetMissionDoesNotCount) {
  missions(line(5, 2, 30));
  Game* g = open(2, 0);
  advance(6);
  // One step below the highest bet is enough for a spin not to count.
  g->menuDecBet(nullptr);
  g->getSpinButton()->menuNor(nullptr);
  waitIdle();
  EXPECT_EQ(g->task.account, 30);
}

TEST_F(GameTest, ACollectionCodeOutsideTheSymbolsIsRefusedWithOneLine) {
  // The code 12 is the bonus symbol, so it cannot be collected like an ordinary one.
  missions(line(5, 4, 30, "12"));
  Game* g = open(2, 0);
  // Scatters and bonuses only: three counts each.
  EXPECT_EQ(g->engine.parser.wicombs.size(), 6u);
  EXPECT_EQ(g->machine->conf.wicomb_callbacks.size(), 2u);
  EXPECT_TRUE(log_.contains("names the symbol \"12\""));
  // Twenty digits exceed a 64-bit integer (at most about 9.2 times 10 to the 18th). The code must
  // be refused like 12, not wrap round to some valid symbol.
  missions(line(5, 4, 30, "99999999999999999999"));
  g = open(2, 0);
  EXPECT_EQ(g->engine.parser.wicombs.size(), 6u);
  missions(line(5, 4, 30, "7"));
  g = open(2, 0);
  // An accepted code adds ten combinations to the six, appended at the end, and gets a callback
  // under its own number.
  ASSERT_EQ(g->engine.parser.wicombs.size(), 16u);
  EXPECT_EQ(g->engine.parser.wicombs.back().code, 7);
  EXPECT_EQ(g->machine->conf.wicomb_callbacks.count(7), 1u);
}

// blockedFor is the time in seconds from opening until touches are accepted; a mission makes it
// four seconds longer.
struct OpeningCase {
  std::string label;
  bool mission;
  double blockedFor;
};

class DropDownOpening : public GameTest, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(DropDownOpening, RefusesTouchesUntilTheRevealSpinIsOver) {
  if (GetParam().mission) missions(line(5, 1, 30));
  Game* g = open(1, 0);
  for (zanvik::CCReel* reel : g->machine->reelViews()) {
    // The symbols start hidden, so the reels look empty until the reveal spin brings them in.
    for (auto* v : reel->views) EXPECT_FALSE(v->isVisible());
  }
  const int64_t chips = ledger()->chips;
  // The middle of the 300 by 190 picture that the fixture makes for the button.
  const engine::Vec2 button = g->getSpinButton()->convertToWorldSpace({150, 95});
  // Stops 0.1 s before the end of the block; the later step of 0.2 s goes 0.1 s past it, so the
  // end is pinned from both sides.
  advance(GetParam().blockedFor - 0.1);
  tap(button);
  EXPECT_EQ(ledger()->chips, chips);  // the opening blocker took the tap
  EXPECT_NE(g->getChildByName("opening"), nullptr);
  advance(0.2);
  EXPECT_EQ(g->getChildByName("opening"), nullptr);
  EXPECT_FALSE(g->machine->spinning);
  EXPECT_EQ(ledger()->chips, chips);  // the reveal spin credits nothing
  if (!GetParam().mission) {
    tap(button);
    // The same tap now costs a bet, which shows that the point was on the button and that the
    // blocker stopped it before.
    EXPECT_EQ(ledger()->chips, chips - g->totalBet());
  }
}

INSTANTIATE_TEST_SUITE_P(Game, DropDownOpening,
                         ::testing::Values(OpeningCase{"NoMission", false, 5.0}, OpeningCase{"WithMission", true, 9.0}),
                         [](const auto& i) { return i.param.label; });

TEST_F(GameTest, RevealSpinBonusOpensNoBonusGame) {
  Game* g = open(1);
  g->machine->request.engine_conf.bet = 0;  // as during the reveal spin
  // The handlers are called directly, so the guard on a bet of 0 is tested without needing a
  // reveal window that holds these symbols.
  g->onMatchBonus({});
  g->onMatchScatters({});
  EXPECT_FALSE(g->bonusPending);
  EXPECT_EQ(g->freeSpinsLeft, 0);
}

TEST_F(GameTest, BonusGameOpensAtTheSpinsOwnTotalBet) {
  Game* g = open(2);
  const int64_t spinTotal = g->totalBet();
  g->setForcedOnce(kBonus);
  g->getSpinButton()->menuNor(nullptr);
  advance(0.05);
  g->menuDecBet(nullptr);  // the bet buttons are still live in the spin's first 0.1 s
  // If the press had not changed the bet, the comparison of totals below would prove nothing.
  ASSERT_NE(g->totalBet(), spinTotal);
  for (int f = 0; f < 60 * 60 && bonusOpened_ == 0; ++f) frame();
  EXPECT_EQ(bonusOpened_, 1);
  // The bonus game gets its stake through this setting as text; it must be the bet of the spin
  // that won it, not the one now on the panel.
  EXPECT_EQ(UserDefaultSQL::getInstance()->getStringForKey("totalbet", ""), std::to_string(spinTotal));
  EXPECT_FALSE(g->bonusPending);
}

TEST_F(GameTest, MegaWinCountsAgainstTheSpinsOwnBet) {
  Game* g = open(2);
  g->menuDecBet(nullptr);
  g->setForcedOnce(allOf(9));
  g->getSpinButton()->menuNor(nullptr);
  // Raised while the reels turn. The win has to be measured against getSpinTotalBet(), fixed at
  // the press; the last expectation confirms that the two bets really differ.
  g->menuIncBet(nullptr);
  waitIdle();
  const auto events = eventsSince(0);
  EXPECT_NE(std::find(events.begin(), events.end(), SOHEvent::SHOW_MEAGAWIN), events.end());
  // A mega win starts at three times the spin's total bet.
  EXPECT_GE(g->spinWin, 3 * g->getSpinTotalBet());
  EXPECT_LT(g->getSpinTotalBet(), g->totalBet());
}

TEST_F(GameTest, LeavingMidSpinCreditsItsWinOnceAndNothingElsePlaysOut) {
  Game* g = open(2);
  g->setForcedOnce(allOf(9));
  const int64_t chips = ledger()->chips;
  g->getSpinButton()->menuNor(nullptr);
  advance(1.0);
  ASSERT_TRUE(g->machine->spinning);
  auto* roll = dynamic_cast<zanvik::CCSlotMachineRollDown*>(g->machine);
  // The result is known while the reels still turn, which is what allows the win to be credited on
  // leaving.
  const int64_t payout = roll->current.payout;
  ASSERT_GT(payout, 0);
  // Keeps the machine alive after its scene has been replaced, because its bet is read at the end.
  engine::RefPtr<Game> keep(g);
  g->menuHome(nullptr);
  // A second way out right after the first: it must neither open another lobby nor credit the win
  // again.
  engine::Director::getInstance()->getEventDispatcher()->dispatchKey(engine::kKeyBack, false);
  advance(10);
  EXPECT_EQ(lobbyOpened_, 1);
  EXPECT_EQ(ledger()->chips, chips - g->totalBet() + payout);
  // The balance is checked in the settings as well as in the ledger, so the credit outlives the
  // scene.
  EXPECT_EQ(UserDefaultSQL::getInstance()->getStringForKey("chips", ""), std::to_string(ledger()->chips));
}

TEST_F(GameTest, LeavingADropDownMidCascadeCreditsEveryStep) {
  Game* g = open(1);
  // Past the 5 s in which the opening refuses touches.
  advance(5.5);
  const int64_t chips = ledger()->chips;
  g->setBooster(2);
  g->getSpinButton()->menuNor(nullptr);
  advance(0.5);
  auto* drop = dynamic_cast<zanvik::CCSlotMachineDropDown*>(g->machine);
  ASSERT_NE(drop, nullptr);
  int64_t payout = 0;
  // A cascade pays step by step. Leaving has to credit the sum of the steps, including those not
  // yet shown, times the booster of 2.
  for (const auto& s : drop->steps) payout += s.payout;
  engine::RefPtr<Game> keep(g);
  g->onKeyReleased(engine::kKeyBack, nullptr);
  advance(10);
  EXPECT_EQ(ledger()->chips, chips - g->totalBet() + 2 * payout);
}

TEST_F(GameTest, FewerGemsThanTheBoosterDropItBeforeThePrice) {
  Game* g = open(2);
  ledger()->gems = 4;
  g->setBooster(5);
  advance(0.4);
  EXPECT_EQ(g->getBoosterLabel()->getString(), "X5");
  // Four gems cannot pay for a booster of 5, so the press drops the booster and leaves the gems as
  // they were.
  g->getSpinButton()->menuNor(nullptr);
  EXPECT_EQ(g->booster, 0);
  EXPECT_EQ(ledger()->gems, 4);
  EXPECT_FALSE(g->getBoosterLabel()->isVisible());
}

TEST_F(GameTest, AMultiplierOfTenPaysTenfoldAndCountsTowardsTheMegaWin) {
  Game* g = open(2);
  g->setBooster(10);
  g->setForcedOnce({"1,2,3", "1,4,5", "1,6,7", "4,5,6", "7,8,9"});  // three 1s on the middle... any line
  g->getSpinButton()->menuNor(nullptr);
  waitIdle();
  const int64_t payout = g->getLastResult().spin_result.payout;
  ASSERT_GT(payout, 0);
  EXPECT_EQ(g->spinWin, 10 * payout);
  // The test does not presume a mega win: it works out whether ten times the payout reaches three
  // bets and expects the event in exactly that case.
  const bool mega = g->spinWin >= 3 * g->getSpinTotalBet();
  const auto events = eventsSince(0);
  EXPECT_EQ(std::find(events.begin(), events.end(), SOHEvent::SHOW_MEAGAWIN) != events.end(), mega);
}

TEST_F(GameTest, TheTitleBarsBoostButtonOpensTheBoosterDialogWhichChoosesAndCancels) {
  play::TitleCallbacks title;
  // Set before open(), since the machine builds its title bar while opening. The callbacks are
  // kept so that the test can press the buttons without a real bar.
  play::seams().createTitle = [&title](int style, const play::TitleCallbacks& c) {
    EXPECT_EQ(style, 1);
    title = c;
    return engine::Node::create();
  };
  play::BoostCallbacks boost;
  int current = -1;
  play::seams().createBoostDialog = [&](int now, const play::BoostCallbacks& c) {
    current = now;
    boost = c;
    return engine::Node::create();
  };
  Game* g = open(2);
  ASSERT_TRUE(title.boost);
  title.boost();
  // The dialog is told the booster in force, which is none yet.
  EXPECT_EQ(current, 0);
  ASSERT_TRUE(boost.choose);
  boost.choose(5);
  EXPECT_EQ(g->booster, 5);
  advance(0.4);
  EXPECT_EQ(g->getBoosterLabel()->getString(), "X5");
  boost.cancel();
  EXPECT_EQ(g->booster, 0);
  EXPECT_FALSE(g->getBoosterLabel()->isVisible());
}

// A tap through the dispatcher at a point, at the centre of a node, on the spin button.
bool tapAt(engine::Vec2 p) {
  auto* events = engine::Director::getInstance()->getEventDispatcher();
  bool claimed = events->dispatchTouch(engine::EventTouch::Phase::Began, 0, p);
  events->dispatchTouch(engine::EventTouch::Phase::Ended, 0, p);
  return claimed;
}
bool tapCentre(engine::Node* node) {
  engine::Size s = node->getContentSize();
  return tapAt(node->convertToWorldSpace({s.width / 2, s.height / 2}));
}
bool tapSpin(Game* g) { return tapAt(g->getSpinButton()->convertToWorldSpace({150, 95})); }

// Records the bet per line and the type of every spin over.
class BetsOfGame2 : public Game2 {
 public:
  void onSpinOver(const zanvik::wwResultConf& r) override {
    spins.push_back({r.request.bet, r.request.spin_type});
    Game2::onSpinOver(r);
  }
  std::vector<std::pair<int64_t, int>> spins;
};

// The bet buttons come back 0.1 s after the spin that wins free spins and the series' blocker
// only at 0.5 s; taps of "bet up" then (and in the winning spin's first 0.1 s) change nothing
// the series pays.
TEST_F(GameTest, AFreeSpinSeriesPlaysAtTheBetOfTheSpinThatWonIt) {
  missions(line(80, 1, 50), record(70, 1, 50));
  auto* g = openAs<BetsOfGame2>(70);
  advance(6);  // the mission dialog flies in
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(tapCentre(g->getBetDownButton()));
  frames(30);
  ASSERT_EQ(g->betIndex, 7);  // the lowest bet reachable at this mission
  const int64_t bet = g->betPerLine();
  g->setForcedOnce(kScatters);
  ASSERT_TRUE(tapSpin(g));
  ASSERT_TRUE(g->machine->spinning);
  advance(0.05);
  tapCentre(g->getBetUpButton());
  while (g->spins.empty()) frame();
  advance(0.2);
  ASSERT_EQ(g->getChildByTag(Game::kFreeSpinBlockerTag), nullptr) << "the blocker came at once";
  for (int i = 0; i < 3; ++i) {
    tapCentre(g->getBetUpButton());
    frame();
  }
  bool sawWinDialog = false;
  for (int f = 0; f < 200 * 60 && !(sawWinDialog && !hasOverlay("WinDialog")); ++f) {
    frame();
    sawWinDialog = sawWinDialog || hasOverlay("WinDialog");
  }
  ASSERT_TRUE(sawWinDialog);
  ASSERT_EQ(g->spins.size(), 11u);
  for (size_t i = 0; i < g->spins.size(); ++i) {
    EXPECT_EQ(g->spins[i].first, bet) << "spin " << i;
    EXPECT_EQ(g->spins[i].second, i == 0 ? 1 : 3) << "spin " << i;
  }
  // The buttons work again once the series is over.
  const int index = g->betIndex;
  ASSERT_LT(index, g->maxBetIndex());
  tapCentre(g->getBetUpButton());
  EXPECT_EQ(g->betIndex, index + 1);
}

// The spin that completes the mission also opens the bonus game: both are due at 0.5 s, and a
// tap on the mission overlay leaves for the lobby. The bonus game comes first.
TEST_F(GameTest, ABonusWonOnTheSpinThatCompletesTheMissionIsPlayedBeforeTheMissionOverlay) {
  missions(line(5, 1, 1));
  Game* g = open(2, 0);
  advance(6);
  g->setForcedOnce(kBonus);
  ASSERT_TRUE(tapSpin(g));
  int bonusAtLobby = -1;
  std::vector<Game::FiredEvent> fired;  // the machine is gone once the lobby opens
  for (int f = 0; f < 60 * 60 && lobbyOpened_ == 0; ++f) {
    fired = g->getFiredEvents();
    frame();
    if (f % 6 == 0) tap({960, 540});  // the player taps whatever shows, as players do
    if (lobbyOpened_ && bonusAtLobby < 0) bonusAtLobby = bonusOpened_;
  }
  EXPECT_EQ(lobbyOpened_, 1);
  EXPECT_EQ(bonusAtLobby, 1) << "the bonus game was played before the mission overlay went home";
  // The events themselves keep their order and their moment.
  std::vector<int> codes;
  std::vector<uint64_t> at;
  for (const auto& e : fired) {
    codes.push_back(e.code);
    at.push_back(e.frame);
  }
  EXPECT_EQ(codes, (std::vector<int>{SOHEvent::STOP_NORMALSPIN, SOHEvent::SHOW_BONUSGAME, SOHEvent::SHOW_TASKOVER}));
  ASSERT_EQ(at.size(), 3u);
  EXPECT_EQ(at[0], at[1]);
  EXPECT_EQ(at[1], at[2]);
}

TEST_F(GameTest, FreeSpinBlockerIsAddedOnlyOnce) {
  Game* g = open(2);
  // The second event finds the blocker already there. Another one would leave touches blocked
  // after the first had been removed.
  for (int i = 0; i < 2; ++i) {
    SOHEvent e(SOHEvent::SHOW_FREESPIN);
    engine::Director::getInstance()->getEventDispatcher()->dispatchEvent(&e);
    frame();
  }
  int blockers = 0;
  // Counts the children by tag, because a lookup by tag returns one node and would not reveal a
  // second.
  for (auto* c : g->getChildren()) blockers += c->getTag() == Game::kFreeSpinBlockerTag;
  EXPECT_EQ(blockers, 1);
  EXPECT_EQ(g->getSpinButton()->getAppliedStatus(), 3);
}

TEST_F(GameTest, FactoryByIdIsNullOutsideOneToTen) {
  EXPECT_EQ(createGameScene(0), nullptr);
  EXPECT_EQ(createGameScene(11), nullptr);
  const char* kinds[] = {"Game1", "Game2", "Game3", "Game4", "Game5", "Game6", "Game7", "Game8", "Game9", "Game10"};
  for (int id = 1; id <= 10; ++id) {
    Game* g = open(id);
    ASSERT_NE(g, nullptr) << id;
    // Compares the text and not the pointers; the list starts at 0 while the ids start at 1.
    EXPECT_STREQ(g->getKind(), kinds[id - 1]);
    EXPECT_EQ(g->gameID(), id);
    // Machines 1, 3, 5 and 7 are of style 2 with 50 lines; the other six are of style 1 with 20.
    EXPECT_EQ(g->styleType(), (id == 1 || id == 3 || id == 5 || id == 7) ? 2 : 1);
    EXPECT_EQ(g->lineCount(), g->styleType() == 2 ? 50 : 20);
  }
}

}  // namespace
