/*
 * Checks the countdown timers whose period start is kept as a number of seconds under a key in the
 * settings store. After prepare, a check runs once a second: it takes the elapsed time from the
 * period, updates label and bar, and on expiry calls onStop and checks no more until consume
 * stores the current time as a new start. Frames and clock are separate here: advance and frames
 * run the schedule, while the time the timers read changes through setNow.
 */
#include <gtest/gtest.h>

#include "platform/label.h"
#include "platform/progress_timer.h"
#include "support/ui_fixture.h"
#include "ui/finite_timer.h"

using namespace engine;

namespace mzo::testing {
namespace {

class TimerTest : public UiTest {
 protected:
  Scene* scene_ = nullptr;
  // Codes passed to onStop, in order; its size is the number of times a timer stopped.
  std::vector<int> stops_;
  void SetUp() override {
    UiTest::SetUp();
    scene_ = runScene();
    picture("bar.png", 300, 20);
  }
  wwFTConf conf(float hours) {
    wwFTConf c;
    c.barPicture = "bar.png";
    c.key = "bst";
    c.hours = hours;
    c.onStop = [this](int code) { stops_.push_back(code); };
    return c;
  }
  template <class T = CCFiniteTimer>
  T* make(const wwFTConf& c) {
    T* timer = T::create();
    // The wait for the first check starts here, so it is due on the 60th frame after make returns.
    // Until then the label shows zeros.
    timer->prepare(c);
    scene_->addChild(timer);
    return timer;
  }
  std::string text(CCFiniteTimer* t) { return t->getTimerLabel()->getString(); }
};

TEST_F(TimerTest, LabelFormat) {
  struct Case {
    int64_t seconds;
    const char* text;
  };
  // Hours are neither wrapped at 24 nor cut to two digits: 360000 seconds read 100:00:00.
  for (Case c : {Case{0, "00:00:00"}, Case{59, "00:00:59"}, Case{3600 * 3 + 1800, "03:30:00"},
                 Case{100 * 3600, "100:00:00"}, Case{6 * 3600, "06:00:00"}, Case{3599, "00:59:59"}})
    EXPECT_EQ(CCFiniteTimer::formatHMS(c.seconds), c.text) << c.seconds;
}

TEST_F(TimerTest, StartTwoAndAHalfHoursAgoOnSixHoursReads033000AtTheFirstCheck) {
  // 9000 of 21600 seconds have passed, so 12600 are left, which is 03:30:00. The bar shows the
  // elapsed share, about 41.7 percent.
  store().setString("bst", Util::int2Str(now() - 9000));
  CCFiniteTimer* timer = make(conf(6));
  EXPECT_EQ(text(timer), "00:00:00");
  EXPECT_EQ(timer->getContentSize(), (Size{300, 20}));
  EXPECT_EQ(timer->getAnchorPoint(), Vec2(0.5f, 0.5f));
  frames(59);
  EXPECT_EQ(text(timer), "00:00:00") << "the first check is one second after prepare";
  frame();
  EXPECT_EQ(text(timer), "03:30:00");
  EXPECT_NEAR(timer->getProgressTimer()->getPercentage(), 100.0 * 9000 / 21600, 1e-3);
  // Running frames does not move the clock, so it has to be set by hand; otherwise the next check
  // would show the same text again.
  setNow(now() + 1);
  advance(1.0);
  EXPECT_EQ(text(timer), "03:29:59");
  EXPECT_TRUE(stops_.empty());
}

TEST_F(TimerTest, TheBarGrowsFromTheLeftAndTheLabelSitsOnItsCentre) {
  CCFiniteTimer* timer = make(conf(1));
  ProgressTimer* bar = timer->getProgressTimer();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->getType(), ProgressTimer::Type::Bar);
  EXPECT_EQ(bar->getMidpoint(), Vec2(0, 0.5f));
  EXPECT_EQ(bar->getBarChangeRate(), Vec2(1, 0));
  EXPECT_EQ(bar->getAnchorPoint(), Vec2(0, 0.5f));
  // The bar is 300 x 20 and anchored at the middle of its left edge, so it sits at half the
  // height, 10. The label is placed at the centre, (150, 10).
  EXPECT_EQ(bar->getPosition(), Vec2(0, 10));
  EXPECT_EQ(bar->getPercentage(), 0);
  EXPECT_EQ(timer->getTimerLabel()->getPosition(), Vec2(150, 10));
}

TEST_F(TimerTest, HundredHoursLeftKeepsEveryDigit) {
  store().setString("big", Util::int2Str(now()));
  wwFTConf c = conf(100);
  c.key = "big";
  CCFiniteTimer* timer = make(c);
  advance(1.0);
  EXPECT_EQ(text(timer), "100:00:00");
}

TEST_F(TimerTest, NoStoredStartStopsAtTheFirstCheckAndAConsumingOwnerShowsTheFullPeriod) {
  CCFiniteTimer* timer = nullptr;
  wwFTConf c = conf(6);
  // Captures timer by reference, since it is still null when the callback is built. The callback
  // first runs during advance, after make has assigned it.
  c.onStop = [&](int code) {
    stops_.push_back(code);
    timer->consume();
  };
  timer = make(c);
  advance(1.0);
  ASSERT_EQ(stops_, std::vector<int>{0});
  // Without a stored start the period counts as over. consume, called from within onStop, stores
  // the present time, shows the label again and lets the checks go on.
  EXPECT_EQ(store().getString("bst", ""), Util::int2Str(now()));
  EXPECT_TRUE(timer->getTimerLabel()->isVisible());
  advance(1.0);
  // The clock has not moved since consume, so the whole six hours are left.
  EXPECT_EQ(text(timer), "06:00:00");
  EXPECT_EQ(stops_.size(), 1u);
}

TEST_F(TimerTest, PeriodThatExpiredWhileClosedStopsWithAFullBarAndHiddenLabel) {
  store().setString("bst", Util::int2Str(now() - 7 * 3600));
  store().flush();
  // Reopens the store, so the start has to be read back from what was saved, as after a restart of
  // the program.
  relaunchStore();
  CCFiniteTimer* timer = make(conf(6));
  advance(1.0);
  EXPECT_EQ(stops_, std::vector<int>{0});
  EXPECT_FALSE(timer->getTimerLabel()->isVisible());
  EXPECT_EQ(timer->getProgressTimer()->getPercentage(), 100);
  advance(3.0);
  EXPECT_EQ(stops_.size(), 1u) << "a stopped timer checks no more";
}

TEST_F(TimerTest, ConsumeStoresTheStartSoItSurvivesARestart) {
  CCFiniteTimer* timer = make(conf(1));
  timer->consume();
  relaunchStore();
  EXPECT_EQ(Util::atollEx(store().getString("bst", "")), now());
  // 600 of 3600 seconds have passed for the second timer, which leaves 3000, or 00:50:00.
  setNow(now() + 600);
  CCFiniteTimer* again = make(conf(1));
  advance(1.0);
  EXPECT_EQ(text(again), "00:50:00");
}

TEST_F(TimerTest, UnparsableStartReadsAsNoPeriod) {
  store().setString("bst", "soon");
  CCFiniteTimer* timer = make(conf(1));
  // Text that is no number reads as 0, a start so long ago that the first check finds the period
  // over.
  EXPECT_EQ(timer->_read(), 0);
  advance(1.0);
  EXPECT_EQ(stops_.size(), 1u);
}

TEST_F(TimerTest, DamagedStartsAtTheEdgesOfTheRangeNeitherOverflowNorRunForever) {
  struct Case {
    const char* stored;
    bool over;  // the period counts as over at the first check
  };
  // With the two lowest starts, now minus start exceeds the 64-bit range, yet the period must
  // count as over. With the highest, the start lies in the far future: the timer keeps running and
  // the bar stays empty.
  for (Case k : {Case{"-9223372036854775808", true}, Case{"-9223372036854775000", true},
                 Case{"9223372036854775807", false}}) {
    for (bool tenths : {false, true}) {
      stops_.clear();
      store().setString("bst", k.stored);
      wwFTConf c = conf(1);
      // Elsewhere the plain timer gets its period in hours and the tenths variant in seconds;
      // giving one hour in both lets the same configuration serve either class.
      c.seconds = 3600;
      c.font = "fnt_demo.fnt";
      CCFiniteTimer* timer = tenths ? make<CCFiniteTimerMS>(c) : make(c);
      // Long enough for the whole-second check and for a few tenths after it.
      advance(1.2);
      EXPECT_EQ(stops_.size(), k.over ? 1u : 0u) << k.stored << (tenths ? " ms" : "");
      EXPECT_EQ(timer->getProgressTimer()->getPercentage(), k.over ? 100 : 0) << k.stored;
      if (!k.over && !tenths) {
        EXPECT_GT(text(timer).size(), std::string("01:00:00").size()) << "more than the period is left";
      }
      // The timers all read the same key and report to stops_, so none may stay in the scene while
      // the next one is checked.
      timer->removeFromParent();
    }
  }
}

TEST_F(TimerTest, ClockSetBackwardsShowsMoreThanThePeriodWithAnEmptyBar) {
  // A start 600 seconds ahead leaves 3600 + 600 = 4200 seconds, or 01:10:00. The elapsed share is
  // negative, and the bar holds it at 0.
  store().setString("bst", Util::int2Str(now() + 600));
  CCFiniteTimer* timer = make(conf(1));
  advance(1.0);
  EXPECT_EQ(text(timer), "01:10:00");
  EXPECT_EQ(timer->getProgressTimer()->getPercentage(), 0);
}

TEST_F(TimerTest, FormatterReplacesTheTextButTheBarStillMoves) {
  store().setString("bst", Util::int2Str(now() - 1800));
  std::vector<int64_t> seen;
  wwFTConf c = conf(1);
  // Gets the seconds that are left, here 3600 - 1800 = 1800. The timer then leaves its label
  // empty, so the owner must show the time itself.
  c.formatter = [&](int64_t s) { seen.push_back(s); };
  CCFiniteTimer* timer = make(c);
  advance(1.0);
  EXPECT_EQ(text(timer), "");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 1800);
  EXPECT_NEAR(timer->getProgressTimer()->getPercentage(), 50, 1e-3);
}

TEST_F(TimerTest, WithoutABarTheContentIsEmptyAndTheSystemFontIsUsed) {
  wwFTConf c = conf(1);
  // The content size comes from the bar picture, so without a bar it is zero. The configuration
  // names no font either, which leads to the system font at size 30.
  c.withBar = false;
  CCFiniteTimer* timer = make(c);
  EXPECT_EQ(timer->getProgressTimer(), nullptr);
  EXPECT_EQ(timer->getContentSize(), (Size{0, 0}));
  EXPECT_EQ(timer->getTimerLabel()->getStyle().kind, FontKind::System);
  EXPECT_EQ(timer->getTimerLabel()->getSystemFontSize(), 30);
}

TEST_F(TimerTest, TenthsCountDownBetweenWholeSecondChecks) {
  // 5 of the 60 seconds are left. The clock stands still in this test, so the part before the
  // colon stays 05 throughout.
  store().setString("sbt", Util::int2Str(now() - 55));
  wwFTConf c = conf(0);
  c.key = "sbt";
  c.seconds = 60;
  c.font = "fnt_demo.fnt";
  auto* timer = make<CCFiniteTimerMS>(c);
  EXPECT_EQ(text(timer), "00:00");
  frames(60);  // the whole-second check
  std::vector<std::string> shown;
  for (int i = 0; i < 9; ++i) {
    // Six frames are a tenth of a second. Each tenth lowers the counter that the whole-second
    // check set to 10, so nine rounds read 9 down to 1.
    frames(6);
    shown.push_back(text(timer));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"05:09", "05:08", "05:07", "05:06", "05:05", "05:04", "05:03", "05:02",
                                             "05:01"}));
  // Higher than any text shown here. All of them have the same width, so comparing them as strings
  // orders them like numbers.
  std::string lowest = "99:99";
  // 114 frames have run since make, so these are frames 115 to 126. The check on frame 120 resets
  // the counter, and the tenth on frame 126 shows 9 again.
  for (int i = 0; i < 12; ++i) {
    frame();
    lowest = std::min(lowest, text(timer));
  }
  EXPECT_GE(lowest, "05:00") << "never below 05:00";
  EXPECT_EQ(text(timer), "05:09") << "the next whole-second check reset the counter to 10";
}

TEST_F(TimerTest, MsVariantStopsWhenThePeriodIsOver) {
  store().setString("sbt", Util::int2Str(now() - 61));
  wwFTConf c = conf(0);
  c.key = "sbt";
  c.seconds = 60;
  c.font = "fnt_demo.fnt";
  auto* timer = make<CCFiniteTimerMS>(c);
  advance(1.0);
  EXPECT_EQ(stops_, std::vector<int>{0});
  EXPECT_FALSE(timer->getTimerLabel()->isVisible());
  // The tenths run on a schedule of their own, which has to end together with the whole-second
  // checks.
  EXPECT_FALSE(timer->isScheduled("checkMS"));
}

}  // namespace
}  // namespace mzo::testing
