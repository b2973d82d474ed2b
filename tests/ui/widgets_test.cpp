/*
 * Checks the counting money label, the parallax scroll layer, the toast and the money rain by
 * running frames at 60 per second and comparing the state after a known number of them. The label
 * adds a fixed step each frame and jumps to its target when the planned length ends. The toast
 * removes its two nodes after its time, and the rain's emitter removes itself, while the rain
 * layer stays until its owner removes it or autoDismiss does.
 */
#include <atomic>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "platform/label.h"
#include "platform/media/particle_system.h"
#include "platform/misc_nodes.h"
#include "platform/scroll_view.h"
#include "support/ui_fixture.h"
#include "ui/bmfont_ex.h"
#include "ui/layer_para.h"
#include "ui/money_rain.h"
#include "ui/toast.h"

using namespace engine;

namespace mzo::testing {
namespace {

class WidgetsTest : public UiTest {
 protected:
  Scene* scene_ = nullptr;
  void SetUp() override {
    UiTest::SetUp();
    scene_ = runScene();
  }
  CCBMFontEx* label(int64_t value, bool dollar = false) {
    CCBMFontEx* l = CCBMFontEx::create(value, "fnt_demo.fnt", dollar);
    scene_->addChild(l);
    return l;
  }
};

TEST_F(WidgetsTest, CountStepsAndLengthsByDifference) {
  struct Row {
    int64_t diff, step;
    float seconds;
  };
  // Each pair of rows stands on both sides of a limit, and the limit itself belongs to the smaller
  // plan: 100 takes step 1, 101 takes step 3. Beyond 100000 neither step nor length grows.
  for (Row r : {Row{1, 1, 0.5f}, Row{100, 1, 0.5f}, Row{101, 3, 1.0f}, Row{1000, 3, 1.0f}, Row{1001, 11, 1.5f},
                Row{10000, 11, 1.5f}, Row{10001, 111, 2.0f}, Row{100000, 111, 2.0f}, Row{100001, 1111, 2.0f},
                Row{1000000000, 1111, 2.0f}}) {
    auto plan = CCBMFontEx::planFor(r.diff);
    EXPECT_EQ(plan.step, r.step) << r.diff;
    EXPECT_EQ(plan.seconds, r.seconds) << r.diff;
  }
}

TEST_F(WidgetsTest, CountsOneStepPerFrameThenJumpsToTheTargetWhenTheLengthEnds) {
  struct Row {
    int64_t target, step;
    int frames;  // the count's length in frames
  };
  for (Row r : {Row{100, 1, 30}, Row{1000, 3, 60}, Row{10000, 11, 90}, Row{100000, 111, 120}, Row{1000000, 1111, 120}}) {
    CCBMFontEx* l = label(0);
    // Only starts the count; the text stays at "0" until the next frame takes the first step.
    l->update2Value(r.target, true);
    EXPECT_EQ(l->getString(), "0");
    frame();
    EXPECT_EQ(l->getCurrentValue(), r.step) << r.target;
    // With the frame above this makes one frame less than the length. For 1000 that is 59 steps of
    // 3, or 177, and the 60th frame jumps the rest of the way to 1000.
    frames(r.frames - 2);
    EXPECT_EQ(l->getCurrentValue(), r.step * (r.frames - 1)) << r.target;
    frame();
    EXPECT_EQ(l->getCurrentValue(), r.target) << r.target;
    EXPECT_EQ(l->getString(), Util::formatMoney2(r.target)) << r.target;
    EXPECT_FALSE(l->isCounting());
    l->removeFromParent();
  }
}

TEST_F(WidgetsTest, SmallCountReachesItsTargetBeforeTheLengthEnds) {
  CCBMFontEx* l = label(0, true);
  l->update2Value(7, true);
  frames(6);
  EXPECT_EQ(l->getString(), "$6");
  frame();
  EXPECT_EQ(l->getString(), "$7");
  // The target was reached on the seventh frame; the one after it ends the count, well before the
  // planned 30.
  frame();
  EXPECT_FALSE(l->isCounting());
  EXPECT_EQ(l->getCurrentValue(), 7);
}

TEST_F(WidgetsTest, ValueBelowTheShownOneIsShownAtOnce) {
  CCBMFontEx* l = label(5000);
  EXPECT_EQ(l->getString(), "5,000");
  // Asks for a count, but counting only goes upwards, so a lower value is set at once.
  l->update2Value(200, true);
  EXPECT_EQ(l->getString(), "200");
  EXPECT_EQ(l->getCurrentValue(), 200);
  l->update2Value(900, false);
  EXPECT_EQ(l->getString(), "900");
}

TEST_F(WidgetsTest, TheValueOnDisplayChangesNothingEvenMidCount) {
  CCBMFontEx* l = label(0);
  l->update2Value(1000, true);
  frames(10);
  ASSERT_EQ(l->getCurrentValue(), 30);
  // 30 is what the label shows after ten steps of 3. The call is compared with the shown value,
  // not with the target, so it changes nothing and the count to 1000 goes on.
  l->update2Value(30, true);
  EXPECT_EQ(l->getTargetValue(), 1000);
  frames(60);
  EXPECT_EQ(l->getCurrentValue(), 1000);
}

TEST_F(WidgetsTest, ANewTargetMidCountRestartsWithItsOwnPlan) {
  CCBMFontEx* l = label(0);
  l->update2Value(1000, true);
  frames(10);
  // The new plan starts from the shown 30: a difference of 20 gives step 1, so the next frame
  // shows 31 and not 33.
  l->update2Value(50, true);
  frame();
  EXPECT_EQ(l->getCurrentValue(), 31);
  EXPECT_EQ(l->getStep(), 1);
  frames(30);
  EXPECT_EQ(l->getCurrentValue(), 50);
  // A lower target mid-count ends the count there.
  l->update2Value(5000, true);
  frames(3);
  l->update2Value(10, true);
  EXPECT_EQ(l->getString(), "10");
  // Long enough for the count to 5000 to have finished, had the lower value not ended it.
  frames(100);
  EXPECT_EQ(l->getCurrentValue(), 10);
}

TEST_F(WidgetsTest, ACountAcrossMostOfThe64BitRangeTakesTheLargestStepAndEndsOnTime) {
  const int64_t top = std::numeric_limits<int64_t>::max();
  CCBMFontEx* l = label(-1000);
  // The difference from -1000 to the 64-bit maximum does not fit in 64 bits. It must still select
  // the plan for the largest differences and not turn negative, which would look like a lower
  // target.
  l->update2Value(top, true);
  EXPECT_EQ(l->getStep(), 1111);
  frame();
  EXPECT_EQ(l->getCurrentValue(), -1000 + 1111);
  advance(2.0);
  EXPECT_EQ(l->getCurrentValue(), top);
  EXPECT_FALSE(l->isCounting());

  // Five steps of 1 end exactly on the maximum; a sixth would overflow.
  CCBMFontEx* near = label(top - 5);
  near->update2Value(top, true);
  frames(5);
  EXPECT_EQ(near->getCurrentValue(), top);
  frame();
  EXPECT_EQ(near->getCurrentValue(), top) << "never past the target";
}

TEST_F(WidgetsTest, ParallaxBackFactorIsOneWhenTheFullSizeIsScrollPlusTwoScreens) {
  Size design = director()->getWinSize();
  std::vector<std::string> order;
  // The back factor is (back size - screen) / (scroll size + screen). With H as the screen height,
  // that is (3000 + 2H - H) / (3000 + H) = 1, so the back scrolls as fast as the front.
  CCLayerPara* para = CCLayerPara::create(
      {1920, 3000 + 2 * design.height}, {1920, 3000},
      [&](Layer* back, float factor) {
        order.push_back("back");
        EXPECT_FLOAT_EQ(factor, 1.0f);
        back->addChild(Node::create());
      },
      [&](Layer*) { order.push_back("front"); }, [&](Layer*) { order.push_back("middle"); }, true);
  ASSERT_NE(para, nullptr);
  EXPECT_EQ(order, (std::vector<std::string>{"back", "front", "middle"}));
  EXPECT_FLOAT_EQ(para->getBackFactor(), 1.0f);
  EXPECT_FLOAT_EQ(para->getFrontFactor(), 1.0f);
  EXPECT_EQ(para->getScrollView()->getDirection(), ScrollView::Direction::Vertical);
  EXPECT_EQ(para->getScrollView()->getInnerContainerSize(), (Size{1920, 3000}));
  EXPECT_EQ(para->getScrollView()->getViewSize(), design);
  EXPECT_TRUE(para->getScrollView()->isBounceable());
  para->setBounceEnabled(false);
  EXPECT_FALSE(para->getScrollView()->isBounceable());
}

TEST_F(WidgetsTest, ParallaxHorizontalFactorAndDelayedOffset) {
  CCLayerPara* para = CCLayerPara::create({4000, 1080}, {6000, 1080}, [](Layer*, float) {}, [](Layer*) {}, {}, false);
  ASSERT_NE(para, nullptr);
  // 2080 / 7920, about 0.26: the back moves roughly a quarter as far as the front.
  EXPECT_FLOAT_EQ(para->getBackFactor(), (4000.0f - 1920) / (6000 + 1920));
  scene_->addChild(para);
  para->setContentOffset(-500, 0.5f);
  // The delay of 0.5 s is 30 frames. After 29 the offset is untouched, and two more carry it past
  // the moment of change.
  frames(29);
  EXPECT_EQ(para->getContentOffset().x, 0);
  frames(2);
  EXPECT_EQ(para->getContentOffset().x, -500);
  // The back layer moved its factor's share of the scroll; the front the whole of it.
  para->getParallax()->updatePositions();
  // Measured in world coordinates, because a layer's own position is relative to its parent and
  // leaves out where that parent is. The back ends up near -131 for a scroll of -500.
  EXPECT_NEAR(para->getBackLayer()->getParent()->convertToWorldSpace(para->getBackLayer()->getPosition()).x,
              -500 * para->getBackFactor(), 0.5f);
  EXPECT_NEAR(para->getFrontLayer()->getParent()->convertToWorldSpace(para->getFrontLayer()->getPosition()).x, -500,
              0.5f);
}

TEST_F(WidgetsTest, ParallaxLayersSitAtTheirDepthsAndTheMiddleOneStaysStill) {
  Layer* middle = nullptr;
  CCLayerPara* para = CCLayerPara::create({4000, 1080}, {6000, 1080}, [](Layer*, float) {}, [](Layer*) {},
                                          [&](Layer* m) { middle = m; }, false);
  ASSERT_TRUE(para && middle);
  scene_->addChild(para);
  EXPECT_EQ(para->getBackLayer()->getLocalZOrder(), 1);
  EXPECT_EQ(middle->getLocalZOrder(), 10);
  EXPECT_EQ(para->getFrontLayer()->getLocalZOrder(), 100);
  EXPECT_EQ(para->getScrollView()->getPosition(), Vec2(0, 0));
  // A delay of 0 takes effect within the call, so no frame is needed before measuring.
  para->setContentOffset(-700, 0);
  para->getParallax()->updatePositions();
  EXPECT_NEAR(middle->getParent()->convertToWorldSpace(middle->getPosition()).x, 0, 0.5f);
}

TEST_F(WidgetsTest, ParallaxWithoutBackOrFrontIsRefused) {
  // The middle builder may be empty, as the horizontal test shows, but an empty back or front
  // builder makes create return null.
  EXPECT_EQ(CCLayerPara::create({4000, 1080}, {6000, 1080}, {}, [](Layer*) {}, {}, false), nullptr);
  EXPECT_EQ(CCLayerPara::create({4000, 1080}, {6000, 1080}, [](Layer*, float) {}, {}, {}, false), nullptr);
}

TEST_F(WidgetsTest, ToastFadesInHoldsAndFadesOutRisingAtMost200) {
  // 2.5 seconds split into 0.5 fading in, a hold until 2.0 and 0.5 fading out, or 30, 90 and 30
  // frames.
  CCToast::_show(scene_, "Hello", 2.5f);
  Node* bg = scene_->getChildByName("toast");
  Node* text = scene_->getChildByName("toast_label");
  ASSERT_TRUE(bg && text);
  // The toast takes both nodes off the scene when it ends; these references keep them alive for
  // the last checks.
  RefPtr<Node> keepBg(bg), keepText(text);
  float startY = bg->getPositionY();
  // Starts a full label height below the bottom edge of the screen and rises 200 from there.
  EXPECT_FLOAT_EQ(startY, -text->getContentSize().height);
  EXPECT_EQ(bg->getContentSize(), (text->getContentSize() + Size{60, 30}));
  EXPECT_EQ(bg->getAnchorPoint(), Vec2(0.5f, 0.5f));
  EXPECT_EQ(text->getAnchorPoint(), Vec2(0.5f, 0.5f));
  EXPECT_EQ(bg->getPosition(), text->getPosition());
  EXPECT_FLOAT_EQ(bg->getPositionX(), director()->getVisibleSize().width / 2);
  EXPECT_EQ(scene_->getChildren().front(), bg) << "the background is added first";
  EXPECT_EQ(bg->getGlobalZOrder(), 7788);
  EXPECT_EQ(text->getGlobalZOrder(), 7789);
  EXPECT_EQ(text->getColor(), Color3B::black());
  EXPECT_EQ(bg->getOpacity(), 0);
  frames(15);
  EXPECT_GT(bg->getOpacity(), 100);
  EXPECT_LT(bg->getOpacity(), 160);
  frames(15);  // 0.5 s
  EXPECT_EQ(bg->getOpacity(), 255);
  EXPECT_EQ(text->getOpacity(), 255);
  EXPECT_NEAR(bg->getPositionY(), startY + 200, 0.01f);
  frames(90);  // 2.0 s: the hold ends
  EXPECT_EQ(bg->getOpacity(), 255);
  EXPECT_NEAR(text->getPositionY(), startY + 200, 0.01f);
  // Halfway through the fade-out, the toast is sinking back towards its start as it disappears.
  frames(15);
  EXPECT_LT(bg->getOpacity(), 160);
  EXPECT_LT(bg->getPositionY(), startY + 200);
  EXPECT_GT(bg->getPositionY(), startY);
  frames(15);  // 2.5 s
  EXPECT_EQ(bg->getParent(), nullptr);
  EXPECT_EQ(text->getParent(), nullptr);
  EXPECT_EQ(text->getOpacity(), 0);
}

TEST_F(WidgetsTest, ToastFromAnotherThreadAppearsOnTheRunningScene) {
  std::thread worker([] { CCToast::show("from a worker", 1.0f); });
  worker.join();
  // The worker has finished, yet the scene is unchanged: nodes are created by work queued for the
  // main thread, which the next frame runs.
  EXPECT_EQ(scene_->getChildByName("toast"), nullptr);
  frame();
  Node* text = scene_->getChildByName("toast_label");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(static_cast<Label*>(text)->getString(), "from a worker");
  EXPECT_FLOAT_EQ(text->getPositionX(), director()->getVisibleSize().width / 2);
}

TEST_F(WidgetsTest, MoneyRainSettingsAndAutoDismiss) {
  MoneyRain* rain = MoneyRain::create();
  ASSERT_NE(rain, nullptr);
  scene_->addChild(rain);
  ParticleSystem* emitter = rain->getEmitter();
  ASSERT_NE(emitter, nullptr);
  EXPECT_EQ(emitter->getPosition(), Vec2(0, 0));
  const auto& d = emitter->getDefinition();
  // Drops start 200 above the top edge of the visible area, measured from its left edge, and the
  // variance is its full width.
  EXPECT_EQ(d.sourcePosition, Vec2(-Util::offsetX(), 1080 + Util::offsetY() + 200));
  EXPECT_EQ(d.positionVariance, Vec2(1920 + 2 * Util::offsetX(), 0));
  EXPECT_EQ(d.gravity, Vec2(0, -3000));
  EXPECT_EQ(emitter->getTotalParticles(), 300);
  EXPECT_EQ(emitter->getDuration(), 3.0f);
  EXPECT_EQ(d.startSize, 128);
  EXPECT_EQ(d.startSizeVariance, 32);
  EXPECT_EQ(d.endSize, 200);
  EXPECT_TRUE(emitter->isAutoRemoveOnFinish());

  // Sets the emitter's duration as well as the time of the layer's removal, so the rain does not
  // stop at its default 3 seconds.
  rain->autoDismiss(5.0f);
  EXPECT_EQ(emitter->getDuration(), 5.0f);
  advance(4.0);
  ASSERT_NE(rain->getEmitter(), nullptr) << "the emitter now lasts 5 s";
  EXPECT_TRUE(rain->getEmitter()->isActive());
  EXPECT_GT(rain->getEmitter()->getParticleCount(), 0u);
  advance(1.1);
  EXPECT_FALSE(emitter->isActive());
  // Now 6.9 seconds in, and the layer is still there. It goes between 6.9 and 7.1 seconds, so the
  // last drops have about two seconds to fall after the emission ends at 5.
  advance(1.8);
  EXPECT_EQ(rain->getParent(), scene_);
  advance(0.2);
  EXPECT_EQ(scene_->getChildrenCount(), 0u);
}

TEST_F(WidgetsTest, MoneyRainEmitterRemovesItselfWhenItsRainIsOver) {
  MoneyRain* rain = MoneyRain::create();
  scene_->addChild(rain);
  advance(2.9);
  EXPECT_NE(rain->getEmitter(), nullptr);
  // Covers the end of the 3 seconds of emission, then the longest life a particle can have, plus a
  // small margin. The emitter is gone only when its last particle is, and getEmitter then returns
  // null.
  advance(0.2 + rain->getEmitter()->getDefinition().life + rain->getEmitter()->getDefinition().lifeVariance + 0.1);
  EXPECT_EQ(rain->getEmitter(), nullptr);
  EXPECT_EQ(rain->getParent(), scene_) << "the layer stays until its owner removes it";
}

}  // namespace
}  // namespace mzo::testing
