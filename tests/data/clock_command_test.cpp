// The automation clock: scripted runs pass wall-clock time (timed counters, countdowns) with the
// manual frame clock, and a later launch goes on from where a followed clock stopped.
#include <gtest/gtest.h>

#include "data/automation.h"
#include "data/util.h"
#include "platform/director.h"
#include "support/data_settings_fixture.h"

namespace {

using engine::Director;

class ClockCommand : public mzo::testing::DataSettingsTest {
 protected:
  void SetUp() override { Director::getInstance()->reset(); }
  void TearDown() override {
    data::clockCommand(follow("system"));
    Director::getInstance()->reset();
  }
  static Json::Value follow(const char* how, bool resume = false) {
    Json::Value c(Json::objectValue);
    c["cmd"] = "clock";
    c["follow"] = how;
    if (resume) c["resume"] = true;
    return c;
  }
  static void advance(double seconds) {
    for (int i = 0, n = static_cast<int>(seconds * 60 + 0.5); i < n; ++i)
      Director::getInstance()->mainLoop(static_cast<float>(Director::kFrameSeconds));
  }
};

TEST_F(ClockCommand, FollowedClocksMoveWithTheFramesOnly) {
  const Json::Value start = data::clockCommand(follow("frames"));
  ASSERT_EQ(start["follow"].asString(), "frames");
  const int64_t wall = UtilData::getREALTIME1();
  const int32_t monotonic = UtilData::getMONOTIME();
  advance(90.5);
  EXPECT_EQ(UtilData::getREALTIME1(), wall + 90);
  EXPECT_EQ(UtilData::getMONOTIME(), monotonic + 90);
  // Following again keeps the clock where it is instead of jumping back to the device's.
  data::clockCommand(follow("frames"));
  EXPECT_EQ(UtilData::getREALTIME1(), wall + 90);

  const Json::Value back = data::clockCommand(follow("system"));
  EXPECT_EQ(back["follow"].asString(), "system");
  EXPECT_LE(UtilData::getREALTIME1(), wall + 5);
}

TEST_F(ClockCommand, ResumeGoesOnFromTheLastReadingOfAnEarlierRun) {
  data::clockCommand(follow("frames"));
  advance(3600);
  const int64_t reading = data::clockCommand(Json::Value(Json::objectValue))["wall"].asInt64();
  data::clockCommand(follow("system"));
  Director::getInstance()->reset();  // the next launch

  data::clockCommand(follow("frames", true));
  EXPECT_GE(UtilData::getREALTIME1(), reading);
  EXPECT_LT(UtilData::getREALTIME1(), reading + 5);
}

TEST_F(ClockCommand, RefusesAnUnknownFollow) {
  const Json::Value answer = data::clockCommand(follow("sundial"));
  EXPECT_FALSE(answer["ok"].asBool());
  EXPECT_FALSE(data::clockCommand(Json::Value(Json::objectValue))["follow"].asString() == "frames");
}

}  // namespace
