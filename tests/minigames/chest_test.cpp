// The chest game: seeded chests against a reference built from the rules, the timeline to the
// frame, the edge cases as one table, and a prize that survives leaving between tap and card.
#include <gtest/gtest.h>

#include <functional>

#include "dialogs/store_dialog.h"
#include "minigames/chest_box.h"
#include "minigames/chest_game.h"
#include "minigames/title_seam.h"
#include "minigames_fixture.h"
#include "platform/event.h"
#include "platform/event_dispatcher.h"
#include "platform/progress_timer.h"
#include "platform/sprite.h"
#include "ui/bmfont_ex.h"
#include "ui/money_rain.h"

namespace mzo::testing {
namespace {

// Plays the chest game with a known seed and compares what it pays with a reference that draws
// from the same sequence. In both, type 0 is coins, type 1 a star, which has no amount of its own,
// and type 2 gems. The fixture starts the scene, taps the chest and measures how long the next one
// takes. Stored counts must be set before the scene starts, and the seed must be searched with the
// same count of earlier chests, since that count selects the odds.
struct Prize {
  int type = 0;
  int64_t amount = 0;
};

// One chest, from the rules: the type by the stored count, then the amount.
Prize referenceChest(Ref48& r, int trys) {
  Prize p;
  // The first five chests, counts 0 to 4, give each type an equal chance. From the sixth on the
  // odds are 80 % coins, 15 % gems and 5 % stars: a draw of 79 is coins, 94 is gems and 95 is a
  // star.
  if (trys > 4) {
    long x = r() % 100;
    p.type = x < 80 ? 0 : x < 95 ? 2 : 1;
  } else {
    p.type = static_cast<int>(r() % 3);
  }
  // Coins range from 2000 to 4999 and gems from 1 to 4. Only these types take a second draw; a
  // star takes one in total. The number of draws has to agree with the game, or every later chest
  // would be compared with the wrong numbers.
  if (p.type == 0) p.amount = 2000 + r() % 3000;
  if (p.type == 2) p.amount = 1 + r() % 4;
  return p;
}

// The first seed from 1 on whose first chest (with the given count) is of the type.
long seedFor(int type, int trys) {
  // The loop has no upper limit and ends because every type can occur under both sets of odds.
  // Each seed gets a fresh generator, so only its first chest counts.
  for (long s = 1;; ++s) {
    Ref48 r(s);
    if (referenceChest(r, trys).type == type) return s;
  }
}

// Searches depth first, beginning with the node itself, and returns the first match or null. A
// null start is allowed, so the result of another lookup can be passed straight in.
template <class T>
T* findNode(engine::Node* node) {
  if (!node) return nullptr;
  if (auto* hit = dynamic_cast<T*>(node)) return hit;
  for (engine::Node* child : node->getChildren())
    if (T* hit = findNode<T>(child)) return hit;
  return nullptr;
}

class ChestTest : public MiniGamesTest {
 protected:
  CGame* start(long seed) {
    // The seed is set right before the scene is created, so the game's first draw is also the
    // first draw of a reference with that seed.
    srand48(seed);
    runScene(CGame::scene());
    return findNode<CGame>(director()->getRunningScene());
  }
  // Taps need world coordinates. The position is read at the moment of the call, so the tap also
  // hits a chest that is still moving.
  static engine::Vec2 chestAt(CGame* game) {
    CCChestbox* chest = game->currentChest();
    return chest->getParent()->convertToWorldSpace(chest->getPosition());
  }
  void tapChest(CGame* game) {
    tap(chestAt(game));
    frame();
  }
  // The assertion inside needs a function that returns nothing. If it fails, it leaves only this
  // helper and the calling test goes on.
  static void pressTitle(CGame* game, const std::string& name) {
    engine::Node* button = game->title->getChildByName(name);
    ASSERT_NE(button, nullptr) << name;
    tap(button->getParent()->convertToWorldSpace(button->getPosition()));
  }
  // Frames until a new chest has dropped in; the seconds it took.
  double untilNextChest(CGame* game) {
    engine::RefPtr<CCChestbox> old(game->currentChest());  // held, so a new chest cannot reuse its address
    return until([&] { return game->currentChest() && game->currentChest() != old.get(); }, 12.0);
  }
};

// One reference generator runs through all eight chests of a seed, so a wrong type, a wrong amount
// or a surplus draw in the game shows up in the chests after it too.
TEST_F(ChestTest, ChestsFollowTheSeededReference) {
  for (long seed : {3L, 14L, 159L, 2653L}) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    settings()->setIntegerForKey(keys::cgameTrys, 0);
    settings()->setIntegerForKey(keys::starCounter, 0);
    // Eight chests cost 16 gems, so 40 last for the whole run whatever the prizes are.
    ledger()->gems = 40;
    ledger()->chips = 1000;
    CGame* game = start(seed);
    ASSERT_NE(game, nullptr);
    Ref48 ref(seed);
    int stars = 0;
    for (int chest = 0; chest < 8; ++chest) {
      SCOPED_TRACE(chest);
      // Longer than the 1.4 s drop, so the chest is at rest when it is tapped.
      advance(1.5);
      // The loop index stands for the stored count. The stored one stops at 5 while the index
      // reaches 7, but both are above 4 and select the same odds.
      Prize want = referenceChest(ref, chest);
      int64_t chips = ledger()->chips, gems = ledger()->gems;
      tapChest(game);
      // The price is taken at the tap, before the prize is known, which lets the later check
      // measure the prize separately from the cost.
      EXPECT_EQ(ledger()->gems, gems - 2);
      untilNextChest(game);
      int64_t milestoneCoins = 0, milestoneGems = 0;
      if (want.type == 1) {
        // The counter has 21 states, 0 to 20. The star after 20 brings it back to 0.
        stars = (stars + 1) % 21;
        // Indexed by the new star count: 4, 8, 12 and 16 pay coins, and entries not listed are
        // zero. Count 20 pays 500 gems instead, handled on the next line but one.
        const int64_t coinsAt[21] = {0, 0, 0, 0, 50000, 0, 0, 0, 100000, 0, 0, 0, 300000, 0, 0, 0, 1000000};
        milestoneCoins = coinsAt[stars];
        milestoneGems = stars == 20 ? 500 : 0;
      }
      EXPECT_EQ(ledger()->chips - chips, (want.type == 0 ? want.amount : 0) + milestoneCoins);
      EXPECT_EQ(ledger()->gems - (gems - 2), (want.type == 2 ? want.amount : 0) + milestoneGems);
      EXPECT_EQ(game->starCounter, stars);
      EXPECT_EQ(store().getInt(keys::starCounter, -1), stars);
      EXPECT_EQ(store().getInt(keys::cgameTrys, -1), std::min(chest + 1, 5)) << "stops at 5";
    }
  }
}

TEST_F(ChestTest, TheChestDropsInAndBouncesForOnePointFourSeconds) {
  CGame* game = start(1);
  CCChestbox* chest = game->currentChest();
  const engine::Vec2 rest{kFIXED_WIDTH / 2, kFIXED_HEIGHT - 750};
  // The drop is over when the chest has no running action left. The tolerance of one and a half
  // frames covers the rounding of time to whole frames.
  double settled = until([&] { return chest->getNumberOfRunningActions() == 0; });
  EXPECT_NEAR(settled, 1.4, 1.5 / 60);
  EXPECT_NEAR(chest->getPosition().x, rest.x, 1e-3);
  EXPECT_NEAR(chest->getPosition().y, rest.y, 1e-3);
  EXPECT_FLOAT_EQ(chest->getScale(), 1.0f);
}

TEST_F(ChestTest, ThePrizeIsChosenOneTenthOfASecondAfterTheTap) {
  CGame* game = start(1);
  advance(1.5);
  // Uses the bare tap, because tapChest() would also run a frame and that frame would be missing
  // from the measured 0.1 s.
  tap(chestAt(game));
  EXPECT_EQ(game->phase(), CGame::Phase::Paid);
  double chosen = until([&] { return game->phase() != CGame::Phase::Paid; });
  EXPECT_NEAR(chosen, 0.1, 1.5 / 60);
}

// The seconds run from the moment the prize is chosen, not from the tap, until a new chest is in
// place.
struct NextChestCase {
  const char* name;
  int type;
  int starsBefore;
  double seconds;
};

// A star needs 3.6 s against 4.3 s for coins or gems. Starting with 3 stars makes the same star
// reach a milestone, whose own prize display extends the wait to 7.9 s.
TEST_F(ChestTest, TheNextChestComesAfterTheCardsTimeline) {
  const NextChestCase cases[] = {
      {"coins", 0, 0, 4.3}, {"gems", 2, 0, 4.3}, {"star", 1, 0, 3.6}, {"milestone", 1, 3, 7.9}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings()->setIntegerForKey(keys::cgameTrys, 5);
    settings()->setIntegerForKey(keys::starCounter, c.starsBefore);
    CGame* game = start(seedFor(c.type, 5));
    advance(1.5);
    tapChest(game);
    // Waits out the delay between tap and choice, so that the next measurement starts at the
    // choice.
    until([&] { return game->phase() != CGame::Phase::Paid; });  // the opened callback
    double next = untilNextChest(game);
    // The new chest appears at the action step after the last wait.
    EXPECT_NEAR(next, c.seconds, 2.5 / 60);
  }
}

TEST_F(ChestTest, EdgeCases) {
  // Exactly 2 gems: the chest opens and the balance becomes 0.
  ledger()->gems = 2;
  settings()->setIntegerForKey(keys::cgameTrys, 5);
  // The seed gives coins, so the prize cannot add gems and blur the check that the balance is 0.
  CGame* game = start(seedFor(0, 5));
  advance(1.5);
  tapChest(game);
  EXPECT_EQ(ledger()->gems, 0);
  EXPECT_EQ(game->phase(), CGame::Phase::Paid);
  // A second tap on the opened chest does nothing.
  tapChest(game);
  EXPECT_EQ(ledger()->gems, 0);
  untilNextChest(game);

  // One gem: the store opens on its gems page, nothing is taken, the chest stays pressable.
  ledger()->gems = 1;
  // The new chest must come to rest first. With one gem, the tap has to leave both the balance and
  // the closed state untouched.
  advance(1.5);
  tapChest(game);
  EXPECT_EQ(ledger()->gems, 1);
  EXPECT_EQ(game->phase(), CGame::Phase::Closed);
  EXPECT_NE(findNode<StoreDialog>(game), nullptr);
  // The store dialog is removed so that the next tap reaches the same chest, which can now be
  // paid: 4 - 2 = 2.
  findNode<StoreDialog>(game)->removeFromParent();
  ledger()->gems = 4;
  tapChest(game);
  EXPECT_EQ(ledger()->gems, 2);
  untilNextChest(game);

  // A tap on a chest that is still dropping opens it.
  frames(12);
  // Twelve frames are about 0.2 s into the drop of 1.4 s, and at least 2 gems remain to pay for
  // this chest.
  tapChest(game);
  EXPECT_EQ(game->phase(), CGame::Phase::Paid);
}

// The amounts are what the milestone alone pays, without the price of the chest.
struct StarCase {
  const char* name;
  int before;
  int after;
  int64_t coins;
  int64_t gems;
};

TEST_F(ChestTest, StarsCountTowardsTheMilestones) {
  const StarCase cases[] = {{"3 → 4 pays 50,000", 3, 4, 50000, 0},
                            {"19 → 20 pays 500 gems", 19, 20, 0, 500},
                            {"20 → 0 empties the bar", 20, 0, 0, 0},
                            {"7 → 8 pays 100,000", 7, 8, 100000, 0},
                            {"0 → 1 pays nothing", 0, 1, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings()->setIntegerForKey(keys::cgameTrys, 5);
    settings()->setIntegerForKey(keys::starCounter, c.before);
    ledger()->gems = 10;
    CGame* game = start(seedFor(1, 5));
    advance(1.5);
    tapChest(game);
    // Read after the tap, when the 2 gems are already gone, so the later differences contain only
    // the milestone.
    int64_t chips = ledger()->chips, gems = ledger()->gems;
    // Passes the 0.1 s until the choice, so the card exists by now.
    advance(0.2);
    // The star's card shows no amount and stands at the centre of its card.
    CCReward* card = findNode<CCReward>(game);
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->amountLabel->isVisible());
    EXPECT_FLOAT_EQ(card->prizeIcon->getPosition().x, 150);
    // The counter, its stored copy and the payment are all complete by this point, before the rain
    // and the bar are checked.
    advance(2.6);
    EXPECT_EQ(game->starCounter, c.after);
    EXPECT_EQ(store().getInt(keys::starCounter, -1), c.after);
    EXPECT_EQ(ledger()->chips - chips, c.coins);
    EXPECT_EQ(ledger()->gems - gems, c.gems);
    advance(1.2);
    EXPECT_EQ(findNode<MoneyRain>(game) != nullptr, c.coins + c.gems > 0) << "the rain comes with a prize";
    advance(0.4);
    // Each star fills 5 percent, so 4 stars give 20, 20 stars give 100, and the return to 0
    // empties the bar.
    EXPECT_NEAR(game->starBar->getPercentage(), c.after * 5.0f, 1e-3);
  }
}

// Counterpart to the star's card: the icon moves from the centre at 150 to the left to make room
// for the amount.
TEST_F(ChestTest, AGemCardStandsBesideItsAmount) {
  settings()->setIntegerForKey(keys::cgameTrys, 5);
  CGame* game = start(seedFor(2, 5));
  advance(1.5);
  tapChest(game);
  advance(0.2);
  CCReward* card = findNode<CCReward>(game);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->prizeType, 2);
  EXPECT_TRUE(card->amountLabel->isVisible());
  EXPECT_FLOAT_EQ(card->prizeIcon->getPosition().x, 100);
  // An anchor of 1 puts the icon's right edge at 100, so a wider icon grows away from the amount
  // at 200.
  EXPECT_FLOAT_EQ(card->prizeIcon->getAnchorPoint().x, 1.0f);
  EXPECT_FLOAT_EQ(card->amountLabel->getPosition().x, 200);
  EXPECT_EQ(card->amountLabel->getTargetValue(), card->prizeAmount);
  // Opacity set on the card must reach both of its parts, otherwise they would stay visible while
  // the card fades.
  card->setOpacity(100);
  EXPECT_EQ(card->prizeIcon->getOpacity(), 100);
  EXPECT_EQ(card->amountLabel->getOpacity(), 100);
}

struct LeaveCase {
  const char* name;
  int type;
  double after;  // seconds between the tap and leaving
  bool backKey;
};

// With no time between tap and exit the prize has not been chosen yet, so leaving has to choose it
// and pay it. In the last case the star is chosen but not yet counted when the player leaves.
TEST_F(ChestTest, LeavingBetweenTapAndPrizeKeepsThePrize) {
  const LeaveCase cases[] = {{"coins, go at once", 0, 0.0, false},
                             {"gems, back key at once", 2, 0.0, true},
                             {"star, go before the card", 1, 0.0, false},
                             {"star, back key while it flies", 1, 1.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings()->setIntegerForKey(keys::cgameTrys, 5);
    // Three stars mean that one more reaches the first milestone, so a star lost on leaving would
    // show as a missing 50,000 coins as well as a wrong count.
    settings()->setIntegerForKey(keys::starCounter, 3);
    settings()->setIntegerForKey(keys::lobbyid, 0);
    ledger()->gems = 10;
    long seed = seedFor(c.type, 5);
    CGame* game = start(seed);
    advance(1.5);
    Ref48 ref(seed);
    // Built from the same seed and count as the game, so it names the exact prize even if the game
    // draws it only on the way out.
    Prize want = referenceChest(ref, 5);
    int64_t chips = ledger()->chips, gems = ledger()->gems;
    tap(chestAt(game));
    if (c.after > 0) advance(c.after);
    if (c.backKey) {
      events()->dispatchKey(engine::kKeyBack, false);
    } else {
      pressTitle(game, "go");
    }
    frames(2);
    ASSERT_EQ(runningName(), "loading-lobby");
    int64_t milestone = c.type == 1 ? 50000 : 0;
    EXPECT_EQ(ledger()->chips - chips, (c.type == 0 ? want.amount : 0) + milestone);
    // The price stays paid even when the player leaves early: 3 gems won change the balance by -2
    // + 3 = 1.
    EXPECT_EQ(ledger()->gems - gems, -2 + (c.type == 2 ? want.amount : 0));
    EXPECT_EQ(store().getInt(keys::starCounter, -1), c.type == 1 ? 4 : 3);
    EXPECT_EQ(store().getString(keys::chips, ""), Util::int2Str(ledger()->chips)) << "stored, not only in memory";
    // Both exits lead to the lobby's loading scene, but only the back key sets this value to 1. It
    // is reset to 0 at the start of each case.
    EXPECT_EQ(store().getInt(keys::lobbyid, 0), c.backKey ? 1 : 0);
  }
}

// The last field tells whether a stored value is expected to be rejected with a log entry.
struct StoredCase {
  const char* name;
  int stars;
  int trys;
  int wantStars;
  bool logged;
};

TEST_F(ChestTest, StoredCountsOutsideTheirRangeReadAsZero) {
  const StoredCase cases[] = {{"fine", 12, 2, 12, false},
                              {"stars above 20", 25, 0, 0, true},
                              {"negative stars", -3, 0, 0, true},
                              {"negative trys", 0, -4, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings()->setIntegerForKey(keys::starCounter, c.stars);
    settings()->setIntegerForKey(keys::cgameTrys, c.trys);
    // A capture of its own for each case, so a message from an earlier case cannot satisfy this
    // one.
    LogCapture log;
    CGame* game = start(1);
    EXPECT_EQ(game->starCounter, c.wantStars);
    advance(1.5);
    tapChest(game);
    advance(0.2);
    // A negative count is treated as 0 before the chest is added: -4 becomes 1, while a valid 2
    // becomes 3. The 0.2 s before this check covers the 0.1 s until the prize is chosen.
    EXPECT_EQ(store().getInt(keys::cgameTrys, -1), std::max(c.trys, 0) + 1);
    EXPECT_EQ(log.contains("chest game: stored"), c.logged);
  }
}

}  // namespace
}  // namespace mzo::testing
