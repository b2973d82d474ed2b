// The slot bonus: digits from the seeded stream, the prize table, the spin's timeline, a call
// while spinning, and an empty prize callback. Also the lobby's chest marker.
#include <gtest/gtest.h>

#include <vector>

#include "minigames/chest_box.h"
#include "minigames/lobby_parts.h"
#include "minigames/slot_bonus.h"
#include "minigames_fixture.h"
#include "platform/event_dispatcher.h"
#include "platform/media/particle_system.h"
#include "platform/sprite.h"

namespace mzo::testing {
namespace {

using minigames::SlotDigits;

// The digits of one spin, straight from the rules.
SlotDigits referenceDigits(Ref48& r) {
  // The order of draws is part of what is checked: each digit takes its full-range draw first,
  // then the 80 per cent chance, and only then a replacement draw. The early draw is spent even
  // when unused; without it the later ones would shift.
  long a = r();
  long m = 10;
  if (r() % 100 < 80) {
    a = r();
    m = 5;
  }
  int d = static_cast<int>(a % m);
  // The nine digits other than d, in rising order: for d = 3, index 3 gives 4.
  std::vector<int> candidates;
  for (int k = 0; k < 10; ++k)
    if (k != d) candidates.push_back(k);
  long e = r();
  int g = r() % 100 < 80 ? candidates[static_cast<size_t>(r() % 9)] : static_cast<int>(e % 10);
  // One more draw is used up; it does not affect the digits returned.
  r();
  return {d, g, g};
}

class SlotBonusTest : public MiniGamesTest {
 protected:
  SBGame* makeSlot() {
    SBGame* slot = SBGame::create();
    scene_->addChild(slot);
    slot->prizeCallback = [this](int64_t coins, int gems) { prizes_.push_back({coins, gems}); };
    frame();
    return slot;
  }
  // Filled through the callback of whichever slot is running, hence the clear() before each seed.
  std::vector<std::pair<int64_t, int>> prizes_;
};

TEST_F(SlotBonusTest, DigitsAndPrizeFollowTheSeededStream) {
  for (long seed : {1L, 7L, 42L, 2026L, 99999L}) {
    prizes_.clear();
    SBGame* slot = makeSlot();
    // Seeded after the slot exists and right before spin(), so anything drawn while it was set up
    // cannot shift the stream against the reference.
    srand48(seed);
    Ref48 ref(seed);
    SlotDigits want = referenceDigits(ref);
    slot->spin();
    advance(5.5);
    auto shown = slot->shownDigits();
    EXPECT_EQ(shown[0], want.first) << "seed " << seed;
    EXPECT_EQ(shown[1], want.second) << "seed " << seed;
    EXPECT_EQ(shown[2], want.third) << "seed " << seed;
    // Fatal, since prizes_[0] is read next.
    ASSERT_EQ(prizes_.size(), 1u) << "seed " << seed;
    minigames::SlotPrize prize = minigames::slotPrize(want);
    EXPECT_EQ(prizes_[0].first, prize.coins);
    EXPECT_EQ(prizes_[0].second, prize.gems);
    slot->removeFromParent();
  }
}

TEST(SlotPrizeTable, TriplesPayTheTableAndOthersTenTimesTheirNumber) {
  struct Case {
    SlotDigits digits;
    int64_t coins;
    int gems;
  };
  // 0 5 5 reads as 55 and pays 550; 4 0 0 pays 4000. 0 0 0 shows that triples leave that rule, as
  // ten times 0 would be nothing.
  const Case cases[] = {{{0, 5, 5}, 550, 0},     {{9, 8, 8}, 9880, 0},    {{0, 0, 0}, 50000, 40},
                        {{1, 1, 1}, 11000, 20},  {{5, 5, 5}, 55000, 30},  {{7, 7, 7}, 77000, 50},
                        {{9, 9, 9}, 99000, 20},  {{4, 0, 0}, 4000, 0},    {{0, 1, 1}, 110, 0}};
  for (const Case& c : cases) {
    minigames::SlotPrize p = minigames::slotPrize(c.digits);
    EXPECT_EQ(p.coins, c.coins) << c.digits.number();
    EXPECT_EQ(p.gems, c.gems) << c.digits.number();
  }
}

TEST_F(SlotBonusTest, DigitsStopAtThreeSecondsAndThePrizeComesAtFive) {
  SBGame* slot = makeSlot();
  srand48(5);
  slot->spin();
  EXPECT_TRUE(slot->isSpinning());
  frame();
  EXPECT_TRUE(slot->isScheduled(SBGame::kRandColsKey));
  // until() does not count the frame already run above; the tolerance of one and a half frames
  // takes it in.
  double stop = until([&] { return !slot->isScheduled(SBGame::kRandColsKey); });
  EXPECT_NEAR(stop, 3.0, 1.5 / 60) << "the whirl stops after 3 s";
  double prize = stop + until([&] { return !prizes_.empty(); });
  EXPECT_NEAR(prize, 5.0, 1.5 / 60) << "the prize comes 2 s after the stop";
  EXPECT_FALSE(slot->isSpinning());
  // Rotations survive the frame changes.
  EXPECT_FLOAT_EQ(slot->digitSprites[0]->getRotation(), 15.0f);
  EXPECT_FLOAT_EQ(slot->digitSprites[2]->getRotation(), -15.0f);
}

TEST_F(SlotBonusTest, ASpinWhileSpinningIsIgnoredAndThePrizeReportedOnce) {
  SBGame* slot = makeSlot();
  srand48(11);
  slot->spin();
  advance(1.0);
  slot->spin();
  // Brings the total to 5 s, so the first prize is out and the next call is accepted.
  advance(4.0);
  slot->spin();  // the first spin's prize came at 5 s; this one is new
  advance(6.0);
  // A third entry would mean that the call at 1 s had started a spin of its own.
  EXPECT_EQ(prizes_.size(), 2u);
  EXPECT_EQ(slot->reportedPrizes(), 2);
}

TEST_F(SlotBonusTest, AnEmptyPrizeCallbackStillRunsTheSpin) {
  SBGame* slot = makeSlot();
  slot->prizeCallback = nullptr;
  slot->spin();
  advance(6.0);
  EXPECT_FALSE(slot->isSpinning());
  // The counter follows prizes handed to a callback, not spins finished.
  EXPECT_EQ(slot->reportedPrizes(), 0);
  EXPECT_FALSE(slot->isScheduled(SBGame::kRandColsKey));
}

TEST_F(SlotBonusTest, LayoutFollowsTheBackground) {
  SBGame* slot = makeSlot();
  // 480 by 230 is the size the fixture gives sb_bg.png.
  EXPECT_FLOAT_EQ(slot->getContentSize().width, 480);
  EXPECT_FLOAT_EQ(slot->getContentSize().height, 230);
  EXPECT_FLOAT_EQ(slot->digitSprites[1]->getPosition().x, 198);
  EXPECT_FLOAT_EQ(slot->digitSprites[1]->getPosition().y, 260 - 133);
  // A destination factor of One keeps the background in full and adds the light to it.
  EXPECT_EQ(slot->light->getBlendFunc().dst, engine::BlendFactor::One);
}

TEST_F(SlotBonusTest, LobbyChestShakesEveryFourSecondsAndAnswersTaps) {
  LChestBox* box = LChestBox::create();
  ASSERT_NE(box, nullptr);
  box->setPosition({500, 500});
  scene_->addChild(box);
  int taps = 0;
  box->setChestBoxMenuCallback([&](engine::Node*) { ++taps; });
  frame();
  EXPECT_FLOAT_EQ(box->boxPicture->getPosition().x, 200.0f / 2 + 5);
  const engine::Vec2 rest = box->boxPicture->getPosition();
  bool moved = false;
  // Stays just short of the 3 s pause, counting the frame already run.
  advance(2.9);
  EXPECT_EQ(box->boxPicture->getPosition(), rest) << "still for 3 s";
  // Fifty frames reach from about 2.9 to 3.75 s, inside the shake; one sampled position off rest
  // is enough.
  for (int i = 0; i < 50; ++i) {
    frame();
    moved = moved || !(box->boxPicture->getPosition() == rest);
  }
  EXPECT_TRUE(moved) << "then a 1 s shake";
  // Ends near 4.75 s, past the shake's end at 4 s and well before the next one at 7 s.
  advance(1.0);
  EXPECT_EQ(box->boxPicture->getPosition(), rest) << "back at rest after the shake";
  tap({500, 500});
  frames(30);
  EXPECT_EQ(taps, 1);
}

TEST_F(SlotBonusTest, TheLobbyPartsReportThePrizeAndSpinOnlySlots) {
  std::vector<std::pair<int64_t, int64_t>> got;
  engine::Node* node = minigames::createSlotBonus([&](int64_t coins, int64_t gems) { got.push_back({coins, gems}); });
  ASSERT_NE(dynamic_cast<SBGame*>(node), nullptr);
  scene_->addChild(node);
  engine::Node* box = minigames::createChestBox();
  EXPECT_NE(dynamic_cast<LChestBox*>(box), nullptr);
  scene_->addChild(box);
  frame();
  srand48(8);
  Ref48 ref(8);
  minigames::SlotPrize want = minigames::slotPrize(referenceDigits(ref));
  // This call comes after seeding, so a draw made here would shift the digits of the real spin and
  // fail the comparison below.
  minigames::spinSlotBonus(box);  // not a slot: ignored
  minigames::spinSlotBonus(node);
  advance(5.5);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, want.coins);
  EXPECT_EQ(got[0].second, want.gems);
}

}  // namespace
}  // namespace mzo::testing
