// The spin button: faces per status one step later, the one-second hold, the auto button's
// 2.0 s grace, and a release after a hold that is no tap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "play/spin_button.h"
#include "platform/menu.h"
#include "platform/sprite.h"
#include "support/ui_fixture.h"
#include "ui/bmfont_ex.h"
#include "ui/menu_item_ex.h"

namespace {

using engine::Vec2;

class SpinButtonTest : public mzo::testing::UiTest {
 protected:
  void SetUp() override {
    // The pictures must exist before prepare loads them. All share 300 by 190, which gives the
    // content width the first test expects and the centre point (150, 95).
    UiTest::SetUp();
    picture("spin_normal.png", 300, 190);
    picture("spin_auto.png", 300, 190);
    picture("spin_free.png", 300, 190);
    scene_ = runScene();
  }
  // Each callback appends its own word to calls_, so tests can check both the order and the number
  // of calls. Without a stop button, getStopButton returns null.
  wwCCSpinConf conf(bool stop = true) {
    wwCCSpinConf c;
    c.normalPicture = "spin_normal.png";
    c.autoPicture = "spin_auto.png";
    c.stopPicture = "spin_normal.png";
    c.freePicture = "spin_free.png";
    c.counterFont = "fnt_lastwin.fnt";
    c.hasStopButton = stop;
    c.onSpin = [this](engine::Ref*) { calls_.push_back("spin"); };
    c.onSpinLong = [this](engine::Ref*) { calls_.push_back("long"); };
    c.onLongTouchBegins = [this](engine::Ref*) { calls_.push_back("begin"); };
    c.onAuto = [this](engine::Ref*) { calls_.push_back("auto"); };
    c.onStop = [this](engine::Ref*) { calls_.push_back("stop"); };
    return c;
  }
  // The scene holds the button once it is added, so tests use the plain pointer. The closing frame
  // lets the first face appear, because faces change one step after the status does.
  CCSpin* make(bool stop = true) {
    CCSpin* spin = CCSpin::create();
    EXPECT_TRUE(spin->prepare(conf(stop)));
    spin->setPosition(1527, 86);
    scene_->addChild(spin);
    frame();
    return spin;
  }
  // The centre of the control in world space.
  static Vec2 centre(CCSpin* s) { return s->convertToWorldSpace({150, 95}); }
  // Which faces are up: N(ormal) A(uto) S(top) F(ree), lower case when shown but disabled.
  static std::string faces(CCSpin* s) {
    // Letters are added in a fixed order, so a result of one letter also proves that the other
    // faces are hidden.
    std::string out;
    if (s->getNormalButton()->isVisible()) out += s->getNormalButton()->isEnabled() ? "N" : "n";
    if (s->getAutoButton()->isVisible()) out += s->getAutoButton()->isEnabled() ? "A" : "a";
    if (s->getStopButton() && s->getStopButton()->isVisible()) out += "S";
    if (s->getFreeBadge()->isVisible()) out += "F";
    return out;
  }
  engine::Scene* scene_ = nullptr;
  std::vector<std::string> calls_;
};

TEST_F(SpinButtonTest, StatusesShowTheirFacesOneStepLater) {
  CCSpin* spin = make();
  EXPECT_EQ(faces(spin), "N");
  EXPECT_FLOAT_EQ(spin->getContentSize().width, 300);
  // Each row's face differs from the one before it, starting from the initial N, so the check
  // before the frame really catches a face that changes too early.
  const std::pair<int, std::string> table[] = {{0, "n"}, {2, "a"}, {3, "F"}, {4, "S"}, {1, "N"}};
  for (const auto& [status, expected] : table) {
    SCOPED_TRACE(status);
    const std::string before = faces(spin);
    spin->change2Status(status);
    EXPECT_EQ(spin->getStatus(), status);
    EXPECT_EQ(faces(spin), before);  // not yet
    frame();
    EXPECT_EQ(faces(spin), expected);
  }
}

TEST_F(SpinButtonTest, TapSpinsAndOffersStop) {
  CCSpin* spin = make();
  tap(centre(spin));
  // The begin call comes on touch down and the spin call on release; no long call appears because
  // the touch is shorter than a second.
  EXPECT_EQ(calls_, (std::vector<std::string>{"begin", "spin"}));
  frame();
  EXPECT_EQ(faces(spin), "S");
  tap(centre(spin));
  frame();
  EXPECT_EQ(calls_.back(), "stop");
  // After a stop the normal face returns disabled, so the player cannot spin again until the
  // status is set to 1.
  EXPECT_EQ(faces(spin), "n");
  spin->menuStop(nullptr);  // the stop button is hidden now: nothing
  EXPECT_EQ(calls_.back(), "stop");
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "stop"), 1);
}

TEST_F(SpinButtonTest, WithoutStopButtonATapLeavesTheNormalFaceDisabled) {
  CCSpin* spin = make(false);
  EXPECT_EQ(spin->getStopButton(), nullptr);
  tap(centre(spin));
  frame();
  EXPECT_EQ(faces(spin), "n");
  tap(centre(spin));
  // The second tap lands on the disabled face, so the count stays at one.
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "spin"), 1);
}

TEST_F(SpinButtonTest, HoldOneSecondStartsAutoAndTheReleaseIsNoTap) {
  CCSpin* spin = make();
  touchBegan(centre(spin));
  // At 59 frames the hold is one frame short of a second; the next frame completes it and fires
  // the long call exactly once.
  advance(59.0 / 60);
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "long"), 0);
  frame();
  ASSERT_EQ(std::count(calls_.begin(), calls_.end(), "long"), 1);
  // Released in the very frame of the hold, before status 2 shows: still no tap.
  touchEnded(centre(spin));
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "spin"), 0);
  frame();
  EXPECT_EQ(faces(spin), "a");
  EXPECT_EQ(spin->getStatus(), 2);
  // The auto button ignores taps for 2.0 s after status 2 shows.
  advance(1.9);
  tap(centre(spin));
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "auto"), 0);
  // With the 1.9 s above this makes at least 2.1 s, just past the grace, so the face turns from a
  // to A and a tap now counts.
  advance(0.2);
  EXPECT_EQ(faces(spin), "A");
  tap(centre(spin));
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "auto"), 1);
  frame();
  EXPECT_EQ(faces(spin), "n");
}

TEST_F(SpinButtonTest, AReleaseLongAfterTheHoldIsNoTapEither) {
  CCSpin* spin = make();
  touchBegan(centre(spin));
  advance(1.5);
  touchEnded(centre(spin));
  frame();
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "long"), 1);
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "spin"), 0);
  // The next plain tap spins again.
  spin->change2Status(1);
  frame();
  tap(centre(spin));
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "spin"), 1);
}

TEST_F(SpinButtonTest, AHoldWithoutAPressDoesNotSwallowTheTapAfterTheNormalFaceReturns) {
  CCSpin* spin = make();
  // No touch is down here, so no release will follow to use up the hold's "not a tap" rule. Going
  // back to status 1 has to clear it, or the menuNor call below would be swallowed.
  spin->menuNorLong(nullptr);  // as the automation's hold calls it
  spin->change2Status(1);
  frame();
  spin->menuNor(nullptr);
  EXPECT_EQ(std::count(calls_.begin(), calls_.end(), "spin"), 1);
}

TEST_F(SpinButtonTest, EnteringAutoTwiceEnablesTwoSecondsAfterTheSecond) {
  CCSpin* spin = make();
  spin->change2Status(2);
  frame();
  advance(1.0);
  // Entering status 2 again must restart the 2.0 s grace. If the first timer survived, the button
  // would be enabled at the next check; the final 0.6 s brings the second timer to about 2.1 s.
  spin->change2Status(2);
  frame();
  advance(1.5);
  EXPECT_EQ(faces(spin), "a");  // 2.5 s after the first, 1.5 s after the second
  advance(0.6);
  EXPECT_EQ(faces(spin), "A");
}

TEST_F(SpinButtonTest, CounterChangesWithoutChangingTheFace) {
  CCSpin* spin = make();
  // Only the counter's value changes. The counter is a child of the free badge, so it stays hidden
  // with the badge until status 3 shows it.
  spin->onFreeSpin(7);
  EXPECT_EQ(spin->getCounter()->getCurrentValue(), 7);
  frame();
  EXPECT_EQ(faces(spin), "N");
  EXPECT_EQ(spin->getCounter()->getParent(), spin->getFreeBadge());
}

TEST_F(SpinButtonTest, PulseRunsOnTheNewFace) {
  CCSpin* spin = make();
  spin->change2Status(3);
  frame();
  // The pulse shrinks the face to 0.94 in about 0.1 s and is back at full size after another 0.1
  // s. The low point is read with a tolerance, the end exactly, so a pulse must leave no leftover
  // scale.
  advance(0.1);
  EXPECT_NEAR(spin->getFreeBadge()->getScale(), 0.94f, 0.01f);
  advance(0.1);
  EXPECT_FLOAT_EQ(spin->getFreeBadge()->getScale(), 1.0f);
}

}  // namespace
