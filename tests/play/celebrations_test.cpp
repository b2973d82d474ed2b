// The win celebrations' timelines on the manual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <string>

#include "data/user_default_sql.h"
#include "play/celebrations/celebrations.h"
#include "platform/director.h"
#include "platform/media/particle_system.h"
#include "platform/scene.h"
#include "platform/sprite.h"
#include "platform/texture.h"
#include "support/ui_fixture.h"
#include "ui/bmfont_ex.h"
#include "ui/dialog_interface.h"

namespace {

using engine::Vec2;

// Plays each celebration overlay on the manual clock and checks when it leaves the scene, how
// often it reports closing and what it shows on the way. A test adds an overlay to the running
// scene, then steps frames until it has no parent; expected lengths are frame counts at 60 a
// second. SetUp makes the pictures and the one symbol frame the overlays ask for. Tests that need
// working fireworks write a particle definition before they create the dialog.
class CelebrationTest : public mzo::testing::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    for (const char* p : {"winbar_upper.png", "winbar_youwin.png", "winbar_fontbg.png", "winbar_floor.png",
                          "img_reward_bg.png", "img_reward_context.png", "light.jpg"}) {
      picture(p, 400, 200);
    }
    picture("symbols.png", 1000, 1000);
    // A region of the picture made just above, registered by hand so that a bonus symbol is found
    // by frame name while an unregistered name stays unknown.
    engine::SpriteFrameCache::shared().registerFrame("s1-bonus.png", "symbols.png", {0, 0, 231, 185});
    scene_ = runScene();
  }
  void TearDown() override {
    engine::SpriteFrameCache::shared().removeAllSpriteFrames();
    UiTest::TearDown();
  }
  // Frames until the overlay has left its parent (at most `limit` seconds).
  template <class T>
  int framesUntilGone(engine::RefPtr<T> overlay, double limit = 20) {
    // The default limit of 20 s is 1200 frames. The result counts from 1, and -1 for an overlay
    // that stayed cannot match an expected length.
    for (int f = 1; f <= std::lround(limit * 60); ++f) {
      frame();
      // The RefPtr parameter keeps the overlay alive after the scene has let go of it, so its
      // parent can still be asked for.
      if (!overlay->getParent()) return f;
    }
    return -1;
  }
  template <class T>
  engine::RefPtr<T> add(T* overlay) {
    // Order 11 puts the overlay above nodes that a test adds at 0.
    scene_->addChild(overlay, 11);
    return engine::RefPtr<T>(overlay);
  }
  // A complete particle definition that emits for `duration` seconds.
  void fireworksFile(float duration) {
    std::map<std::string, double> values;
    for (const char* key : {"angle", "angleVariance", "blendFuncDestination", "blendFuncSource", "emitterType",
                            "finishParticleSize", "finishParticleSizeVariance", "maxRadius", "maxRadiusVariance",
                            "minRadius", "particleLifespanVariance", "sourcePositionVariancex",
                            "sourcePositionVariancey", "sourcePositionx", "sourcePositiony", "startParticleSize",
                            "startParticleSizeVariance"}) {
      // Zero is just the starting value: blendFuncSource and startParticleSize are in this list
      // too and are overwritten below, so this loop has to come first.
      values[key] = 0;
    }
    for (const char* colour : {"startColor", "startColorVariance", "finishColor", "finishColorVariance"}) {
      for (const char* part : {"Red", "Green", "Blue", "Alpha"}) values[std::string(colour) + part] = 1;
    }
    values["duration"] = duration;
    values["maxParticles"] = 20;
    // Together with the duration this sets how long a firework is busy: at 0.05 s of emission the
    // last particle dies after about 0.05 + 0.2 = 0.25 s, since the lifespan has no variance.
    values["particleLifespan"] = 0.2;
    values["blendFuncSource"] = 1;
    values["startParticleSize"] = 8;
    std::ofstream out(dir_.file("ps_fireworks.plist"));
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\"><dict>";
    for (const auto& [key, value] : values) out << "<key>" << key << "</key><real>" << value << "</real>";
    out << "</dict></plist>";
    // Closing flushes the text, so the definition is complete on disk before its directory becomes
    // searchable.
    out.close();
    engine::FileUtils::shared().setSearchPaths({dir_.str()});
  }
  engine::Scene* scene_ = nullptr;
};

TEST_F(CelebrationTest, EachOverlaySwallowsTouchesBelowIt) {
  int below = 0;
  auto* listener = engine::EventListenerTouchOneByOne::create();
  // Counts and claims a touch in one expression; after the increment the comparison holds.
  listener->onTouchBegan = [&below](engine::Touch*, engine::Event*) { return ++below > 0; };
  engine::Node* under = engine::Node::create();
  scene_->addChild(under, 0);
  events()->addEventListenerWithSceneGraphPriority(listener, under);
  auto dialog = add(FreeSpinDialog::create());
  frame();
  tap({100, 100});
  EXPECT_EQ(below, 0);
  // The modal layer is the lowest child, so it shields the scene without lying over the dialog's
  // own content.
  EXPECT_EQ(dialog->getChildren().front(), dialog->getModal());
  framesUntilGone(dialog);
  // The same tap now arrives, which proves that the earlier 0 came from the dialog and not from a
  // deaf listener.
  tap({100, 100});
  EXPECT_EQ(below, 1);
}

TEST_F(CelebrationTest, SelfEndingOverlaysLeaveOnTime) {
  // Headless, the skeletons do not load: they count as ended at the first step.
  EXPECT_EQ(framesUntilGone(add(MegaWinDialog::create())), 1 + 180);     // 2.7 + 0.3 s after the end
  EXPECT_EQ(framesUntilGone(add(FiveofAKindDialog::create())), 2 + 60);  // sweep 0.8 s, fade 0.2 s
  EXPECT_EQ(framesUntilGone(add(FreeSpinDialog::create())), 138);        // 2.3 s after creation
  // A skeleton that cannot load is logged, and the overlay still ends by itself.
  EXPECT_TRUE(log_.contains("mega_win does not play"));
}

TEST_F(CelebrationTest, WinDialogCountsTheTotalAndClosesOnceAtSixPointTwo) {
  // Set before the dialog is created, because the total reaches it through this setting and not as
  // an argument.
  UserDefaultSQL::getInstance()->setStringForKey("win_coins", "4321");
  int closed = 0;
  auto dialog = add(WinDialog::create());
  dialog->setCloseCallback([&closed] { ++closed; });
  ASSERT_EQ(dialog->getBars().size(), 4u);
  EXPECT_FALSE(dialog->getLabel()->isVisible());
  advance(1.3);
  EXPECT_TRUE(dialog->getLabel()->isVisible());
  // A tap during the count does not close the dialog early; the frame total at the end includes
  // this moment.
  tap({960, 540});
  advance(2.0);
  EXPECT_EQ(dialog->getLabel()->getCurrentValue(), 4321);
  // The bars rest a thirtieth of the way past their resting points by the end.
  EXPECT_NEAR(dialog->getBars()[0]->getPositionX(), 973 - 1600 + 1600, 60);
  // The 3.3 s already played are 198 frames. With f they make 371: 36 for 0.6 s and 336 for 5.6 s,
  // less the one shared frame.
  int f = framesUntilGone(dialog);
  EXPECT_EQ(closed, 1);
  // 0.6 s, then the 5.6 s timer; scheduled from within an action step, it counts that step's frame.
  EXPECT_EQ(std::lround((1.3 + 2.0) * 60) + f, 371);
}

TEST_F(CelebrationTest, WinDialogWithNothingWonCountsToZero) {
  UserDefaultSQL::getInstance()->setStringForKey("win_coins", "");
  auto dialog = add(WinDialog::create());
  advance(3);
  EXPECT_TRUE(dialog->getLabel()->isVisible());
  EXPECT_EQ(dialog->getLabel()->getCurrentValue(), 0);
}

TEST_F(CelebrationTest, LevelupClosesOnceAfterItsAnimation) {
  int closed = 0;
  auto dialog = add(LevelupDialog::create());
  dialog->setCloseCallback([&closed] { ++closed; });
  advance(2);
  EXPECT_EQ(dialog->getParent(), scene_);  // stays until tapped
  tap({10, 10});
  advance(0.1);
  // Lands inside the 0.3 s closing animation; if each tap began a close of its own, the callback
  // would run twice.
  tap({10, 10});  // a second tap during the closing animation
  // The callback belongs to the end of the animation, not to the tap.
  EXPECT_EQ(closed, 0);
  int f = framesUntilGone(dialog);
  EXPECT_EQ(closed, 1);
  EXPECT_EQ(6 + f, 18);  // 0.3 s after the first tap
  advance(1);
  EXPECT_EQ(closed, 1);
}

TEST_F(CelebrationTest, LevelupBurstsThirtyTimesReusingIdleFireworks) {
  // Written before create(), since the pool's systems are already loaded when the dialog is
  // returned.
  fireworksFile(0.05f);
  auto dialog = add(LevelupDialog::create());
  ASSERT_EQ(dialog->getPool().size(), 8u);
  EXPECT_TRUE(dialog->getPool()[0]->isLoaded()) << ::testing::PrintToString(log_.lines());
  advance(6);
  EXPECT_EQ(dialog->getBurstCount(), 30);
  EXPECT_EQ(dialog->getFwSounds(), 7);  // bursts 1-3 and 27-30
  // Each firework is idle again after about a quarter of a second, so the first eight serve all
  // thirty bursts.
  EXPECT_EQ(dialog->getPool().size(), 8u);
}

TEST_F(CelebrationTest, LevelupPoolGrowsWhileEveryFireworkIsBusy) {
  // Emission far outlasts the 6 s of the test, so no firework becomes idle: eight bursts use up
  // the pool and the other 22 add one system each, 8 + 22 = 30.
  fireworksFile(100.0f);
  auto dialog = add(LevelupDialog::create());
  advance(6);
  EXPECT_EQ(dialog->getBurstCount(), 30);
  EXPECT_EQ(dialog->getPool().size(), 30u);  // 8 busy, then one new system per burst
}

TEST_F(CelebrationTest, BonusDialogFliesToTheCircleThenCirclesAwayAndCloses) {
  int closed = 0;
  auto dialog = add(BonusDialog::create());
  dialog->setCloseCallback([&closed] { ++closed; });
  // Names and starting points are parallel lists: the first symbol flies from (100, 100).
  dialog->prepare({"s1-bonus.png", "s1-bonus.png", "s1-bonus.png"}, {{100, 100}, {300, 100}, {500, 100}});
  // Symbol 0 goes to the right-hand point of a circle of radius 270 around (960, 540).
  EXPECT_EQ(BonusDialog::targetOf(0, 1).x, 960 + 270);
  EXPECT_EQ(BonusDialog::targetOf(0, 1).y, 540);
  advance(0.5);
  const auto kids = dialog->getContainer()->getChildren();
  ASSERT_GE(kids.size(), 3u);
  Vec2 first = kids[0]->getPosition();
  // Symbol 0 has the same target with three symbols as with one, and after half a second it has
  // already landed.
  EXPECT_NEAR(first.x, 960 + 270, 0.5);
  EXPECT_NEAR(first.y, 540, 0.5);
  // The last flies at 1.0 s, lands at 1.3 s, springs 0.06 s, then 1 s of circling.
  int f = framesUntilGone(dialog);
  EXPECT_EQ(closed, 1);
  // 30 frames were played before f. Landing and spring end at 1.36 s, which rounds up to 82
  // frames, and the circling takes 60 more.
  EXPECT_EQ(30 + f, 82 + 60);
}

TEST_F(CelebrationTest, BonusDialogWithoutPicturesCirclesAwayAtOnce) {
  int closed = 0;
  auto dialog = add(BonusDialog::create());
  dialog->setCloseCallback([&closed] { ++closed; });
  dialog->prepare({}, {});
  // With nothing to fly, just the one second of circling remains.
  EXPECT_EQ(framesUntilGone(dialog), 60);
  EXPECT_EQ(closed, 1);
  auto missing = add(BonusDialog::create());
  // An unknown frame name is passed over, and the dialog runs as if the list were empty.
  missing->prepare({"no-such-frame.png"}, {{1, 1}});
  EXPECT_EQ(framesUntilGone(missing), 60);
}

}  // namespace
