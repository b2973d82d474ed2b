// The mission panel and the mission dialog on the manual clock.
#include <gtest/gtest.h>

#include "config/globals.h"
#include "missions/mission_dialog.h"
#include "missions/missiong_status.h"
#include "missions_fixture.h"
#include "platform/label.h"
#include "platform/media/particle_system.h"
#include "platform/storage/file_utils.h"
#include "platform/misc_nodes.h"
#include "platform/progress_timer.h"
#include "platform/sprite.h"
#include "platform/texture.h"

using namespace engine;

namespace mzo::testing {
namespace {

// Puts a bare panel into a running scene, with named pictures of fixed sizes. The layout numbers
// in the tests follow from these sizes: the background is 549 × 177 and the bar 340 × 26.
class MissionPanelTest : public MissionsTest {
 protected:
  void SetUp() override {
    MissionsTest::SetUp();
    picture("mission_bg.png", 549, 177);
    picture("mission_bar.png", 340, 26);
    picture("mission_title.png", 800, 140);
    for (int i = 0; i <= 9; ++i) picture("mitypes/mitype_" + std::to_string(i) + ".png", 130, 130);
    picture("3_sheet.png", 1024, 1024);
    // Two symbols of machine 3 with different proportions, one wider than high and one higher than
    // wide, so that the collect icon's scaling is tested in both directions.
    SpriteFrameCache::shared().registerFrame("s3-wild.png", "3_sheet.png", {0, 0, 231, 185});
    SpriteFrameCache::shared().registerFrame("s3-7.png", "3_sheet.png", {0, 200, 100, 200});
    scene_ = runScene();
    panel_ = MissiongStatus::create();
    panel_->setPosition(1067, 84);
    scene_->addChild(panel_);
  }
  void TearDown() override {
    // The frame cache is shared by the whole process, so the frames are dropped here, or they
    // would still be registered in the next test.
    SpriteFrameCache::shared().removeAllSpriteFrames();
    MissionsTest::TearDown();
  }

  Scene* scene_ = nullptr;
  MissiongStatus* panel_ = nullptr;
};

TEST_F(MissionPanelTest, LaysOutBackgroundBarAndText) {
  EXPECT_EQ(panel_->getContentSize(), Size(549, 177));
  EXPECT_EQ(panel_->getAnchorPoint(), Vec2(0.5f, 0.5f));
  // The middle of the 549 × 177 background: 549 / 2 = 274.5 and 177 / 2 = 88.5.
  EXPECT_EQ(panel_->getChildByName("background")->getPosition(), Vec2(274.5f, 88.5f));
  ProgressTimer* bar = panel_->getBar();
  // The bar is anchored at its left edge but centred on the text's x of 359, so it starts half its
  // width of 340 further left, at 189.
  EXPECT_EQ(bar->getPosition(), Vec2(359 - 170, 26));
  EXPECT_EQ(bar->getAnchorPoint(), Vec2(0, 0.5f));
  EXPECT_EQ(bar->getMidpoint(), Vec2(0, 0.5f));
  EXPECT_EQ(bar->getPercentage(), 0);
  EXPECT_EQ(panel_->getText()->getPosition(), Vec2(359, 117));
  EXPECT_EQ(panel_->getText()->getSystemFontSize(), 30);
  EXPECT_EQ(panel_->getText()->getString(), "");
  EXPECT_EQ(panel_->getIcon(), nullptr);
}

// The percentage is the part already done, (full - remaining) / full, kept within 0 and 100. With
// 30 of 40 remaining it is 25.
TEST_F(MissionPanelTest, PercentAgainstTheDefinitionCount) {
  struct Case {
    int64_t full, remaining;
    float percent;
  };
  // Remaining counts above the full count give 0 and negative ones 100. A full count of zero or
  // less cannot be divided by: it gives 100 when nothing remains and 0 otherwise. The INT64_MAX
  // row guards against overflow.
  for (Case c : {Case{40, 30, 25}, Case{40, 40, 0}, Case{40, 0, 100}, Case{3, 1, 66.666664f}, Case{40, 50, 0},
                 Case{40, -5, 100}, Case{0, 0, 100}, Case{0, 5, 0}, Case{-2, 0, 100},
                 Case{INT64_MAX, INT64_MAX / 2, 50}})
    EXPECT_FLOAT_EQ(MissiongStatus::percentOf(c.full, c.remaining), c.percent) << c.full << " " << c.remaining;

  // fill() looks up the full count by the record's key, because the record itself holds just what
  // remains: (28 - 21) / 28 = 25 percent.
  Task t = manager()->getTask(19);  // "Spin 28 times" in the shipped line
  ASSERT_EQ(manager()->definitionCount("t19"), 28);
  t.account = 21;
  panel_->fill(t, false);
  EXPECT_FLOAT_EQ(panel_->getBar()->getPercentage(), 25);
  EXPECT_EQ(panel_->getText()->getString(), "Spin 21 times");
}

TEST_F(MissionPanelTest, AnimatedFillRunsTheBarAndPulsesTheText) {
  Task t = record(19, 1, 14, "mitypes/mitype_9.png");
  panel_->fill(t, true);
  // If the second fill added its animations to the first ones, the scales checked below would not
  // match, so the running ones must be stopped first.
  panel_->fill(t, true);  // again: the animations start over
  // The pulse has three steps of 6 frames: up to 1.2, back to 1.1, then to 1.0 at frame 18. The
  // bar has reached (28 - 14) / 28 = 50 percent by then, and the text is set one frame later.
  frames(6);
  EXPECT_NEAR(panel_->getText()->getScale(), 1.2f, 1e-4);
  EXPECT_EQ(panel_->getText()->getString(), "");
  frames(6);
  EXPECT_NEAR(panel_->getText()->getScale(), 1.1f, 1e-4);
  frames(6);
  EXPECT_NEAR(panel_->getText()->getScale(), 1.0f, 1e-4);
  EXPECT_FLOAT_EQ(panel_->getBar()->getPercentage(), 50);
  frames(1);
  EXPECT_EQ(panel_->getText()->getString(), "Spin 14 times");
}

TEST_F(MissionPanelTest, IconsByTypeWithTheirOffsets) {
  struct Case {
    int type;
    const char* picture;
    Vec2 centre;
  };
  // Without an offset the icon is centred at (88, 88). Type 1 moves it by (10, 10), and a monster
  // moves by an amount that depends on its picture, for example (-5, 50) for mitype_4. The last
  // row shows that a type-3 record with a picture outside the monsters stays at the base position.
  for (Case c : {Case{1, "mitypes/mitype_2.png", {98, 98}}, Case{2, "mitypes/mitype_3.png", {88, 88}},
                 Case{3, "mitypes/mitype_0.png", {98, 118}}, Case{3, "mitypes/mitype_1.png", {88, 108}},
                 Case{3, "mitypes/mitype_4.png", {83, 138}}, Case{3, "mitypes/mitype_6.png", {58, 88}},
                 Case{3, "mitypes/mitype_7.png", {102, 88}}, Case{3, "mitypes/mitype_8.png", {78, 128}},
                 Case{3, "mitypes/mitype_5.png", {88, 88}}}) {
    panel_->fill(record(5, c.type, 3, c.picture), false);
    auto* icon = dynamic_cast<Sprite*>(panel_->getIcon());
    ASSERT_NE(icon, nullptr) << c.picture;
    EXPECT_EQ(icon->getPictureName(), c.picture);
    EXPECT_EQ(icon->getPosition(), c.centre) << c.type << " " << c.picture;
  }
  // Nine fills have run on the same panel, so any icon left behind would be counted here.
  int icons = 0;
  for (Node* child : panel_->getChildren()) icons += child->getName() == "icon";
  EXPECT_EQ(icons, 1) << "the previous icon is removed first";
}

TEST_F(MissionPanelTest, CollectIconIsTheMachinesFrameClippedToItsBox) {
  EXPECT_EQ(MissiongStatus::collectFrameName(3, "10"), "s3-wild.png");
  EXPECT_EQ(MissiongStatus::collectFrameName(3, "7"), "s3-7.png");
  EXPECT_EQ(MissiongStatus::collectFrameName(10, "1"), "s10-1.png");
  // The record carries just a symbol code. The current game id decides whose sheet the frame comes
  // from, so it has to be set before fill().
  store().setInt(keys::gameid, 3);
  struct Case {
    const char* extra;
    const char* frame;
    float scale;
  };
  // The symbol is scaled to cover the 135 × 128 box, using the larger of the two ratios. The wild
  // gives 135 / 231 = 0.58 and 128 / 185 = 0.69, so 0.69 is used; the 7 gives 1.35 and 0.64, so
  // 1.35 is used. What sticks out is clipped.
  for (Case c : {Case{"10", "s3-wild.png", std::max(135.0f / 231, 128.0f / 185)}, Case{"7", "s3-7.png", 1.35f}}) {
    panel_->fill(record(13, 4, 8, c.extra), false);
    auto* clip = dynamic_cast<ClippingRectangleNode*>(panel_->getIcon());
    ASSERT_NE(clip, nullptr) << c.extra;
    EXPECT_EQ(clip->getClippingRegion(), Rect(0, 0, 135, 128));
    // The box is centred on the usual icon position, so its lower left corner lies at (20.5, 24).
    EXPECT_EQ(clip->getBoundingBox(), Rect(88 - 67.5f, 88 - 64, 135, 128));
    ASSERT_EQ(clip->getChildrenCount(), 1u);
    auto* symbol = dynamic_cast<Sprite*>(clip->getChildren()[0]);
    EXPECT_EQ(symbol->getPictureName(), c.frame);
    EXPECT_FLOAT_EQ(symbol->getScale(), c.scale);
    EXPECT_EQ(symbol->getPosition(), Vec2(67.5f, 64));
  }
  store().setInt(keys::gameid, 0);
  store().setString(keys::gameid, "");
}

// A reward mission has a multiplier in "extra" and no picture name, so fill() leaves the icon
// alone and changes the text.
TEST_F(MissionPanelTest, RewardMissionKeepsThePreviousIcon) {
  panel_->fill(record(2, 1, 5, "mitypes/mitype_2.png"), false);
  Node* icon = panel_->getIcon();
  ASSERT_NE(icon, nullptr);
  panel_->fill(record(3, 5, 1, "4000"), false);
  EXPECT_EQ(panel_->getIcon(), icon);
  EXPECT_EQ(panel_->getText()->getString(), "Reward,accout:1 extra:4000 by bet");
}

TEST_F(MissionPanelTest, AttackBlinksEightTimesInOneAndAHalfSeconds) {
  panel_->fill(record(5, 3, 10, "mitypes/mitype_0.png"), false);
  Node* icon = panel_->getIcon();
  panel_->runKillAction();
  Node* blood = panel_->getChildByName("blood");
  ASSERT_NE(blood, nullptr);
  EXPECT_EQ(blood->getLocalZOrder(), 2);
  // The effect sits at the icon's own centre, including the offset of mitype_0, and not at the
  // base position (88, 88).
  EXPECT_EQ(blood->getPosition(), Vec2(98, 118));
  int blinks = 0;
  bool wasVisible = icon->isVisible();
  for (int f = 0; f < 90; ++f) {
    frame();
    // A blink is counted when the icon turns from hidden to visible. Counting hidden frames
    // instead would depend on how long each phase lasts. 90 frames are the full 1.5 s.
    if (!wasVisible && icon->isVisible()) ++blinks;
    wasVisible = icon->isVisible();
  }
  EXPECT_EQ(blinks, 8);
  EXPECT_TRUE(icon->isVisible());
  EXPECT_EQ(icon->getNumberOfRunningActions(), 0u) << "over after 1.5 s";

  // Holding the old icon keeps it readable after fill() has removed it. It also keeps its address
  // in use, so the new icon cannot get the same pointer and the comparison below means something.
  RefPtr<Node> old(icon);
  panel_->runKillAction();
  // One blink lasts 1.5 s / 8, about 11 frames, and its first half is hidden, so the icon is
  // invisible after 5 frames. Filling at this moment must not leave an invisible icon behind.
  frames(5);
  EXPECT_FALSE(icon->isVisible());
  panel_->fill(record(5, 3, 9, "mitypes/mitype_0.png"), false);
  EXPECT_NE(panel_->getIcon(), icon) << "rebuilt, which ends the blink";
  EXPECT_EQ(old->getParent(), nullptr);
  EXPECT_EQ(old->getNumberOfRunningActions(), 0u);
  EXPECT_TRUE(panel_->getIcon()->isVisible());
}

TEST_F(MissionPanelTest, TheBloodEffectRemovesItselfWhenDone) {
  const char* build = std::getenv("MZO_BUILD_DIR");
  // The effect is loaded from the assets in the build directory, so the search path points there.
  // The environment variable takes precedence over the compiled-in directory.
  FileUtils::shared().setSearchPaths({std::string(build && *build ? build : MZO_TEST_BUILD_DIR) + "/assets/"});
  panel_->fill(record(5, 3, 10, "mitypes/mitype_8.png"), false);
  panel_->runKillAction();
  auto* blood = dynamic_cast<ParticleSystem*>(panel_->getChildByName("blood"));
  ASSERT_NE(blood, nullptr);
  ASSERT_TRUE(blood->isLoaded());
  EXPECT_EQ(blood->getPosition(), Vec2(78, 128));
  // After 0.3 s particles must be alive, which proves that the effect ran at all. Without this
  // check, its absence 3 s later would also fit an effect that had not worked.
  advance(0.3);
  EXPECT_GT(blood->getParticleCount(), 0u);
  advance(3.0);
  EXPECT_EQ(panel_->getChildByName("blood"), nullptr);
}

// No fill has run, so there is no icon to blink and no position for the blood effect. The call has
// to return without adding anything.
TEST_F(MissionPanelTest, NoIconNoAttack) {
  panel_->runKillAction();
  EXPECT_EQ(panel_->getChildByName("blood"), nullptr);
}

TEST_F(MissionPanelTest, OpacityGoesToEveryChild) {
  panel_->fill(record(5, 1, 10, "mitypes/mitype_2.png"), false);
  panel_->setOpacity(90);
  // The displayed opacity is what a child is drawn with after its parent's value is applied, so a
  // child that did not take over the panel's opacity would still show 255.
  for (Node* child : panel_->getChildren()) EXPECT_EQ(child->getDisplayedOpacity(), 90) << child->getName();
}

// ---- the dialog ----------------------------------------------------------------------

class MissionDialogTest : public MissionPanelTest {
 protected:
  // Adds the dialog to the scene at the z order of dialogs. The scene holds it from then on, so a
  // test that looks at it after its removal needs a RefPtr of its own.
  MissionDialog* open() {
    MissionDialog* dialog = MissionDialog::create();
    scene_->addChild(dialog, DialogInterface::kZOrder);
    return dialog;
  }
};

TEST_F(MissionDialogTest, LaysOutTitleAndALargePanel) {
  MissionDialog* dialog = open();
  EXPECT_EQ(dialog->getTitle()->getPosition(), Vec2(960, kFIXED_HEIGHT - 471.5f));
  EXPECT_EQ(dialog->getPanel()->getPosition(), Vec2(958, kFIXED_HEIGHT - 581.5f));
  EXPECT_FLOAT_EQ(dialog->getPanel()->getScale(), 0.8051f);
  EXPECT_EQ(dialog->getTitle()->getParent(), dialog->getContent());
  Task t = record(4, 2, 21, "mitypes/mitype_5.png");
  // Showing a mission must not finish it: the callback travels with the task but is not run by
  // setTask().
  int called = 0;
  t.onOver = [&] { ++called; };
  dialog->setTask(t);
  EXPECT_EQ(dialog->getPanel()->getText()->getString(), "Max Spin 21 times") << "not animated";
  EXPECT_EQ(called, 0);
}

// Follows the flight frame by frame at 60 frames a second: the title shrinks until frame 60, moves
// and fades until 120, the panel flies from 120 to 138, and the fade ends with the removal at 144.
// A change to any duration shows up here.
TEST_F(MissionDialogTest, FlyInTimelineToTheFrame) {
  MissionDialog* dialog = open();
  dialog->setTask(record(4, 2, 21, "mitypes/mitype_5.png"));
  int calls = 0;
  dialog->setCloseCallback([&] { ++calls; });
  advance(3.0);  // the play scene starts it 3 s after opening
  RefPtr<MissionDialog> keep(dialog);
  Vec2 target(1067, 84);
  Vec2 titleStart = dialog->getTitle()->getPosition();
  // Set to false first, so that the true read at the end must have been written while the dialog
  // flew or closed.
  store().setBool(keys::pauseAds, false);
  dialog->start(target);
  // The different target makes a restart visible: the panel would end at (0, 0) and miss the
  // position checked at frame 138.
  dialog->start({0, 0});  // a second start changes nothing
  // Looking one frame before the end and then at the end pins the duration to exactly 60 frames.
  // The same pattern is used for frames 137 and 138 and for 143 and 144.
  frames(59);
  EXPECT_GT(dialog->getTitle()->getScale(), 0.3f);
  frames(1);
  EXPECT_FLOAT_EQ(dialog->getTitle()->getScale(), 0.3f) << "frame 60";
  EXPECT_EQ(dialog->getTitle()->getPosition(), titleStart);
  frames(60);
  EXPECT_NEAR(dialog->getTitle()->getPositionY(), titleStart.y - 100, 1e-3) << "frame 120";
  EXPECT_EQ(dialog->getTitle()->getOpacity(), 0);
  EXPECT_NEAR(dialog->getPanel()->getPositionX(), 958, 1e-3) << "the panel waits 2 s";
  EXPECT_NEAR(dialog->getPanel()->getPositionY(), kFIXED_HEIGHT - 581.5f, 1e-3);
  // The panel's move lasts 0.3 s, 18 frames, after the wait of 120. At frame 137 it is still on
  // its way and the callback has not run.
  frames(17);
  EXPECT_NE(dialog->getPanel()->getPosition(), target) << "frame 137";
  EXPECT_EQ(calls, 0);
  frames(1);
  EXPECT_EQ(dialog->getPanel()->getPosition(), target) << "frame 138";
  EXPECT_FLOAT_EQ(dialog->getPanel()->getScale(), 1.0f);
  EXPECT_EQ(calls, 1) << "the completion callback runs with the fade";
  EXPECT_EQ(dialog->getPanel()->getText()->getOpacity(), 255);
  frames(5);
  EXPECT_NE(dialog->getParent(), nullptr) << "frame 143";
  frames(1);
  EXPECT_EQ(dialog->getParent(), nullptr) << "removed at frame 144";
  EXPECT_EQ(dialog->getPanel()->getText()->getOpacity(), 0);
  EXPECT_TRUE(store().getBool(keys::pauseAds, false));
  frames(30);
  EXPECT_EQ(calls, 1) << "dismissing does not run it again";
}

// Closing early still owes the caller the callback, but once: a second dismissal must not repeat
// it, and a start() after the removal must not set off the flight that would run it again.
TEST_F(MissionDialogTest, DismissedBeforeTheFlightRunsTheCallbackOnce) {
  MissionDialog* dialog = open();
  int calls = 0;
  dialog->setCloseCallback([&] { ++calls; });
  RefPtr<MissionDialog> keep(dialog);
  dialog->_dimiss();
  dialog->_dimiss();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(dialog->getParent(), nullptr);
  dialog->start({0, 0});
  // 200 frames are longer than the whole flight of 144, so a flight started by mistake would have
  // reached its callback.
  frames(200);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace mzo::testing
