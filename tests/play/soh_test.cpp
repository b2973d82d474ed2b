// The spin-over pipeline on the manual clock: which events, in which order, at which frame.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "play/soh.h"
#include "platform/director.h"
#include "platform/scene.h"
#include "support/engine_fixture.h"

namespace {

using mzo::testing::EngineTest;

// Copy of a delivered event. The frame is the director's total count at delivery, so timing can be
// compared exactly in whole frames instead of seconds.
struct Fired {
  int code;
  std::string name;
  uint64_t frame;
};

// One row of the timeline table. The conf leaves its game pointer unset, because the table is
// built before any scene exists; the test fills it in on a copy.
struct TimelineCase {
  std::string label;
  int spinType;
  int family;
  wwSOHConf conf;
  bool fiveInResult;
  std::vector<std::pair<int, double>> expected;  // code, seconds after the call
};

class SpinOverTest : public EngineTest {
 protected:
  // The handler has to be in the running scene before handle is called, since a call outside the
  // scene only logs. The extra frame lets the scene settle before a test reads its start frame.
  void SetUp() override {
    EngineTest::SetUp();
    scene_ = runScene();
    soh_ = CCSOH::create([this](SOHEvent* e) {
      fired_.push_back({e->code, e->name, director()->getTotalFrames()});
    });
    scene_->addChild(soh_.get());
    frame();
  }
  zanvik::wwResultConf result(int type, int family, bool five) {
    zanvik::wwResultConf r;
    r.engine_conf.spin_type = type;
    r.engine_conf.family = family;
    // Family 2 carries its flags per step. The five of a kind goes in the middle of three steps,
    // so code that looks at just the first or the last step fails the drop-down rows.
    if (family == 2) {
      r.steps.resize(3);
      r.steps[1].five_of_kind = five;
    } else {
      r.spin_result.five_of_kind = five;
    }
    return r;
  }
  engine::RefPtr<engine::Scene> scene_;
  engine::RefPtr<CCSOH> soh_;
  std::vector<Fired> fired_;
};

// Turns flag words into the conf's booleans. A word that matches none of them is silently ignored,
// so a misspelt flag weakens a case without an error.
wwSOHConf conf(std::initializer_list<const char*> flags, int left = 0) {
  wwSOHConf c;
  for (std::string f : flags) {
    if (f == "win") c.hasWin = true;
    if (f == "mega") c.megaWin = true;
    if (f == "bonus") c.bonus = true;
    if (f == "task") c.taskOver = true;
    if (f == "level") c.levelUp = true;
    if (f == "stop") c.stopAuto = true;
  }
  c.freeSpinsLeft = left;
  return c;
}

using E = SOHEvent;
// Times add up from a start delay plus the hold of each earlier event. AutoMega: the start delay
// is 0.5, the mega win holds 5 s, so SPIN_AUTO comes at 5.5. NormalMegaAndFive: five of a kind
// holds 4 s, so the mega win comes at 4.5. Stopping a normal spin holds nothing, which is why its
// follower shares 0.5. A winning auto or free spin with nothing but the next spin to fire waits
// 3.0 instead.
const TimelineCase kCases[] = {
    {"NormalNoWin", 1, 1, conf({}), false, {{E::STOP_NORMALSPIN, 0.5}}},
    {"AutoWinNothingElse", 2, 1, conf({"win"}), false, {{E::SPIN_AUTO, 3.0}}},
    {"AutoNoWin", 2, 1, conf({}), false, {{E::SPIN_AUTO, 0.5}}},
    {"FreeSpinLeftWithWin", 3, 1, conf({"win"}, 6), false, {{E::SPIN_FS, 3.0}}},
    {"NormalTriggersFreeSpins", 1, 1, conf({}, 10), false,
     {{E::STOP_NORMALSPIN, 0.5}, {E::SHOW_FREESPIN, 0.5}, {E::SPIN_FS, 3.5}}},
    {"AutoTriggersFreeSpins", 2, 1, conf({"win"}, 10), false,
     {{E::STOP_AUTOSPIN, 0.5}, {E::SHOW_FREESPIN, 0.5}, {E::SPIN_FS, 3.5}}},
    {"NormalMegaAndFive", 1, 1, conf({"win", "mega"}), true,
     {{E::STOP_NORMALSPIN, 0.5}, {E::SHOW_FIVEAKIND, 0.5}, {E::SHOW_MEAGAWIN, 4.5}}},
    {"AutoMega", 2, 1, conf({"win", "mega"}), false, {{E::SHOW_MEAGAWIN, 0.5}, {E::SPIN_AUTO, 5.5}}},
    {"LastFreeSpinMega", 3, 1, conf({"win", "mega"}, 0), false, {{E::STOP_FREESPIN, 0.5}, {E::SHOW_MEAGAWIN, 6.5}}},
    {"NormalBonus", 1, 1, conf({"bonus"}), false, {{E::STOP_NORMALSPIN, 0.5}, {E::SHOW_BONUSGAME, 0.5}}},
    {"NormalMissionDone", 1, 1, conf({"task"}), false, {{E::STOP_NORMALSPIN, 0.5}, {E::SHOW_TASKOVER, 0.5}}},
    // Equal priorities keep their append order.
    {"FreeSpinsAndBonus", 1, 1, conf({"bonus"}, 10), false,
     {{E::STOP_NORMALSPIN, 0.5}, {E::SHOW_FREESPIN, 0.5}, {E::SHOW_BONUSGAME, 3.5}, {E::SPIN_FS, 3.5}}},
    {"AutoWinMissionDone", 2, 1, conf({"win", "task"}), false, {{E::STOP_AUTOSPIN, 0.5}, {E::SHOW_TASKOVER, 0.5}}},
    {"AutoStopAsked", 2, 1, conf({"stop"}), false, {{E::STOP_AUTOSPIN, 0.5}}},
    {"NoMissionOrLevelDuringFreeSpins", 3, 1, conf({"task", "level"}, 4), false, {{E::SPIN_FS, 0.5}}},
    {"LastFreeSpinThenNextAfterSix", 3, 1, conf({"task"}, 0), false, {{E::STOP_FREESPIN, 0.5}, {E::SHOW_TASKOVER, 6.5}}},
    {"DropDownFiveInAnyStep", 2, 2, conf({"win"}), true, {{E::SHOW_FIVEAKIND, 0.5}, {E::SPIN_AUTO, 4.5}}},
    {"FreeSpinFive", 3, 2, conf({"win"}, 3), true, {{E::SHOW_FIVEAKIND, 0.5}, {E::SPIN_FS, 4.5}}},
    {"LevelUpNormal", 1, 1, conf({"level", "task"}), false,
     {{E::STOP_NORMALSPIN, 0.5}, {E::SHOW_LEVELUP, 0.5}, {E::SHOW_TASKOVER, 3.5}}},
};

class SpinOverTimeline : public SpinOverTest, public ::testing::WithParamInterface<TimelineCase> {};

TEST_P(SpinOverTimeline, EventsFireInOrderAtTheirFrames) {
  const TimelineCase& c = GetParam();
  wwSOHConf cf = c.conf;
  cf.game = scene_.get();
  const uint64_t start = director()->getTotalFrames();
  soh_->handle(result(c.spinType, c.family, c.fiveInResult), cf);
  // The latest event in the table is due at 6.5 s, so 15 s also exposes an event that should not
  // have fired.
  advance(15.0);
  // Must be fatal: the loop below indexes fired_ by the expected count.
  ASSERT_EQ(fired_.size(), c.expected.size());
  for (size_t i = 0; i < c.expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fired_[i].code, c.expected[i].first);
    // Seconds become frames at 60 per second, with no tolerance: 0.5 is frame 30 and 6.5 is frame
    // 390 after the call. Rounding keeps a product just under a whole number from being cut down
    // by one.
    EXPECT_EQ(fired_[i].frame - start, static_cast<uint64_t>(std::lround(c.expected[i].second * 60)));
    EXPECT_EQ(fired_[i].name, SOHEvent::nameOf(c.expected[i].first));
  }
}

// The label becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Worked, SpinOverTimeline, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TimelineCase>& i) { return i.param.label; });

TEST(SOHEventNames, CodesWithoutNameAreUnknown) {
  EXPECT_EQ(SOHEvent::nameOf(1), "SHOW_MEAGAWIN");
  EXPECT_EQ(SOHEvent::nameOf(14), "SOH_OVER");
  EXPECT_EQ(SOHEvent::nameOf(4), "unknown event");
  EXPECT_EQ(SOHEvent::nameOf(12), "unknown event");
  EXPECT_EQ(SOHEvent::nameOf(99), "unknown event");
  SOHEvent e(static_cast<SOHEvent::EventCode>(42), "ignored");
  EXPECT_EQ(e.name, "unknown event");
  EXPECT_EQ(e.getEventName(), "__spin__over__handler");
  EXPECT_EQ(SOHEventListenr::LISTENER_ID, "__spin__over__handler");
}

TEST_F(SpinOverTest, StartDelayIsShortWithTwoJobsEvenForAWinningAuto) {
  // Win plus mega on an auto spin yields two jobs, the mega win and the next spin. The 3.0 s wait
  // of a lone winning auto spin therefore gives way to 0.5.
  wwSOHConf cf = conf({"win", "mega"});
  auto jobs = SpinOverHandler::jobsFor(result(2, 1, false), cf);
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_FLOAT_EQ(SpinOverHandler::startDelayFor(jobs, cf), 0.5f);
}

TEST_F(SpinOverTest, ListenerIsRegisteredWhileInTheSceneAndChecksAvailable) {
  ASSERT_NE(soh_->getListener(), nullptr);
  EXPECT_TRUE(soh_->getListener()->checkAvailable());
  EXPECT_EQ(soh_->getListener()->getFixedPriority(), 1);
  // The clone must hand back the same handler and still be available; a listener built with a null
  // handler and an empty callback is not.
  engine::RefPtr<engine::EventListener> copy(soh_->getListener()->clone());
  auto* clone = dynamic_cast<SOHEventListenr*>(copy.get());
  ASSERT_NE(clone, nullptr);
  EXPECT_TRUE(clone->checkAvailable());
  EXPECT_EQ(clone->getHandler(), soh_->getHandler());
  engine::RefPtr<SOHEventListenr> bare(SOHEventListenr::create(nullptr, {}));
  EXPECT_FALSE(bare->checkAvailable());
}

TEST_F(SpinOverTest, LeavingTheSceneDropsPendingEventsAndHandleOutsideIsLogged) {
  wwSOHConf cf = conf({"win", "mega"});
  cf.game = scene_.get();
  soh_->handle(result(2, 1, false), cf);  // SHOW_MEAGAWIN at 0.5, SPIN_AUTO at 5.5
  advance(1.0);
  ASSERT_EQ(fired_.size(), 1u);
  // At 1.0 s SPIN_AUTO is still pending. The 10 s that follow run well past its 5.5 s mark, so a
  // count that stays at one shows it was dropped. The fixture's reference keeps soh_ alive for the
  // getHandler check after the scene has gone.
  runScene();  // another scene replaces this one, with clean-up
  advance(10);
  EXPECT_EQ(fired_.size(), 1u);
  EXPECT_EQ(soh_->getHandler(), nullptr);
  // Never added to a scene, so handle must log and schedule nothing; 2 s is ample for the 0.5 s
  // event it would otherwise fire.
  engine::RefPtr<CCSOH> outside(CCSOH::create([this](SOHEvent* e) { fired_.push_back({e->code, e->name, 0}); }));
  outside->handle(result(1, 1, false), cf);
  advance(2);
  EXPECT_EQ(fired_.size(), 1u);
  EXPECT_TRUE(log_.contains("spin-over: handle called outside the scene"));
}

}  // namespace
