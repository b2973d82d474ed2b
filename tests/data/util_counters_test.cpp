#include <cstdlib>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "data/data_center.h"
#include "config/setting_keys.h"
#include "data/user_default_sql.h"
#include "data/util.h"
#include "platform/audio_engine.h"
#include "platform/device.h"
#include "platform/storage/file_utils.h"
#include "support/data_settings_fixture.h"
#include "support/hostile_pictures.h"
#include "support/log_capture.h"

namespace {

class UtilCounters : public mzo::testing::DataSettingsTest {
 protected:
  // The base set-up runs first, then both clocks are replaced by lambdas that read wall_ and mono_
  // when called, so a later assignment takes effect without another setClocks.
  void SetUp() override {
    DataSettingsTest::SetUp();
    UtilData::setClocks([this] { return wall_; }, [this] { return mono_; });
  }
  // The installed lambdas hold this, so they are taken out while the fixture still exists.
  void TearDown() override {
    UtilData::setClocks({}, {});
    DataSettingsTest::TearDown();
  }
  // Moves both clocks together, as time passes on a running device. Tests of a restart or a
  // changed clock set the members separately instead.
  void advance(int64_t seconds) {
    wall_ += seconds;
    mono_ += static_cast<int32_t>(seconds);
  }
  int day() { return store().getInt(keys::dailyBonusDay, -1); }

  int64_t wall_ = 1'800'000'000;
  int32_t mono_ = 5'000;
};

TEST_F(UtilCounters, FirstLaunchCanCollectAtDayZero) {
  // A day counter without any stamps does not count: the 4 is logged, replaced by 0 and flushed
  // within the check itself.
  store().setInt(keys::dailyBonusDay, 4);
  EXPECT_TRUE(UtilData::canCollectDailyBonus());
  EXPECT_EQ(day(), 0);
  EXPECT_FALSE(store().hasPendingChanges());
  EXPECT_TRUE(log_.contains(">>> dailyBonusDay:4"));
}

TEST_F(UtilCounters, DailyBonusIntervals) {
  struct Case { int64_t after; bool collectable; int dayAfter; };
  // The bonus opens 86400 seconds after the last one, and the day is kept up to 172799. From
  // 172800 on it is still collectable, but the check itself sets the day from 3 back to 0.
  const Case cases[] = {{0, false, 3},          {86399, false, 3},     {86400, true, 3},
                        {172799, true, 3},      {172800, true, 0},     {10 * 86400, true, 0}};
  for (const auto& c : cases) {
    store().setInt(keys::dailyBonusDay, 2);
    UtilData::collectDailyBonus();  // pays day 2, next is 3
    ASSERT_EQ(day(), 3);
    // The clocks are not reset between cases. Only the distance from the collectDailyBonus call
    // above counts, because that call stamps the current time anew.
    advance(c.after);
    EXPECT_EQ(UtilData::canCollectDailyBonus(), c.collectable) << c.after;
    EXPECT_EQ(day(), c.dayAfter) << c.after;
  }
}

// Stamps at the ends of the 64-bit range: the differences saturate instead of overflowing.
// A stamp at the start of time is long ago (collectable, cycle restarted); one at its end
// lies in the future (not yet).
TEST_F(UtilCounters, StampsAtTheLimitsOfTheRangeNeitherOverflowNorPay) {
  const std::string lowest = std::to_string(INT64_MIN), highest = std::to_string(INT64_MAX);
  struct Case { std::string t1, t2; bool collectable; int dayAfter; };
  // In the second row the monotonic stamp is unreadable and the wall stamp decides. In the last
  // row the wall stamp lies in the future, yet the monotonic one, far in the past, outweighs it
  // and makes the bonus collectable.
  const Case cases[] = {{lowest, lowest, true, 0}, {lowest, "garbage", true, 0},
                        {highest, highest, false, 4}, {highest, lowest, true, 0}};
  for (const auto& c : cases) {
    store().setString(keys::dailyBonusTime1, c.t1);
    store().setString(keys::dailyBonusTime2, c.t2);
    store().setInt(keys::dailyBonusDay, 4);
    EXPECT_EQ(UtilData::canCollectDailyBonus(), c.collectable) << c.t1 << " " << c.t2;
    EXPECT_EQ(day(), c.dayAfter) << c.t1 << " " << c.t2;
  }
}

TEST_F(UtilCounters, CollectWritesBothClocksAndWrapsTheWeek) {
  // Days run from 0 to 6, so collecting day 6 moves the counter to 0.
  store().setInt(keys::dailyBonusDay, 6);
  UtilData::collectDailyBonus();
  EXPECT_EQ(store().getString(keys::dailyBonusTime1, ""), std::to_string(wall_));
  EXPECT_EQ(store().getString(keys::dailyBonusTime2, ""), std::to_string(mono_));
  EXPECT_EQ(day(), 0);
}

TEST_F(UtilCounters, DeviceRestartFallsBackToTheWallClock) {
  UtilData::collectDailyBonus();
  // The monotonic clock will read 30, below its stamp of 5000, so the wall clock is used: 20 hours
  // are 72000 seconds, too few, and 4 more make exactly 86400. That is short of 172800, so day 1
  // stands.
  wall_ += 20 * 3600;
  mono_ = 30;  // the device restarted: the monotonic clock began again
  EXPECT_FALSE(UtilData::canCollectDailyBonus());
  wall_ += 4 * 3600;
  EXPECT_TRUE(UtilData::canCollectDailyBonus());
  EXPECT_EQ(day(), 1);
}

// No time on the monotonic clock is "no time" when the stamp comes from this boot: a wall clock set
// forward a day within the same monotonic second pays nothing. From another boot (or a stamp
// written before the boot was kept) the wall clock decides, as after a restart.
TEST_F(UtilCounters, AWallClockJumpWithinTheSameMonotonicSecondPaysOnlyAfterARestart) {
  struct Case { const char* stampBoot; const char* nowBoot; bool collectable; };
  const Case cases[] = {{"boot-a", "boot-a", false}, {"boot-a", "boot-b", true}, {nullptr, "boot-a", true}};
  for (const auto& c : cases) {
    UtilData::setBootId([&] { return std::string(c.stampBoot ? c.stampBoot : "boot-a"); });
    UtilData::collectDailyBonus();
    if (!c.stampBoot) store().setString("dailyBonusBoot", "");
    UtilData::setBootId([&] { return std::string(c.nowBoot); });
    wall_ += 25 * 3600;
    EXPECT_EQ(UtilData::canCollectDailyBonus(), c.collectable) << c.stampBoot << " → " << c.nowBoot;
  }
  UtilData::setBootId({});
}

TEST_F(UtilCounters, WallClockSetBackAfterRestartGivesNoBonus) {
  UtilData::collectDailyBonus();
  // Both clocks now lie before their stamps, so neither can show that a day has passed and the
  // answer is no.
  wall_ -= 3 * 86400;
  mono_ = 10;
  EXPECT_FALSE(UtilData::canCollectDailyBonus());
}

TEST_F(UtilCounters, UnparsableTimesMakeTheBonusCollectableAndRestartTheCycle) {
  // With no readable stamp at all, the elapsed time is unknown: the bonus is given, but day 5 goes
  // back to 0.
  store().setString(keys::dailyBonusTime1, "garbage");
  store().setString(keys::dailyBonusTime2, "garbage");
  store().setInt(keys::dailyBonusDay, 5);
  EXPECT_TRUE(UtilData::canCollectDailyBonus());
  EXPECT_EQ(day(), 0);
}

// Only the monotonic stamp is damaged: the wall clock decides, and the damage is reported.
TEST_F(UtilCounters, DamagedMonotonicStampLeavesTheWallClockToDecide) {
  struct Case { int64_t wallAgo; bool collectable; int dayAfter; };
  const Case cases[] = {{3600, false, 5}, {86400, true, 5}, {172800, true, 0}};
  for (const auto& c : cases) {
    store().setString(keys::dailyBonusTime1, std::to_string(wall_ - c.wallAgo));
    store().setString(keys::dailyBonusTime2, "garbage");
    store().setInt(keys::dailyBonusDay, 5);
    EXPECT_EQ(UtilData::canCollectDailyBonus(), c.collectable) << c.wallAgo;
    EXPECT_EQ(day(), c.dayAfter) << c.wallAgo;
    EXPECT_TRUE(log_.contains("dailyBonusTime2 \"garbage\" holds no number"));
  }
}

// Setters never flush; each writer flushes once after its own group of writes, and the few
// that write without flushing leave their value pending for the engine's next write.
TEST_F(UtilCounters, EachWriterFlushesAsItsOwnRuleSays) {
  struct Case {
    const char* writer;
    std::function<void()> run;
    bool pendingAfter;
  };
  DataCenter* dc = DataCenter::sharedCenter();
  Json::Value user(Json::objectValue);
  user["lcname"] = "Lucky";
  Json::Value prom(Json::objectValue);
  prom["prom_rate"] = 5;
  // Cases share one store and run in this order. The first must precede collectDailyBonus, since a
  // check counts as the first only while no stamps are stored.
  const Case cases[] = {
      {"first daily-bonus check", [] { UtilData::canCollectDailyBonus(); }, false},
      // The two stamps are flushed; the day counter written after them is not.
      {"collectDailyBonus", [] { UtilData::collectDailyBonus(); }, true},
      {"updateRateCounter", [] { UtilData::updateRateCounter(); }, false},
      {"resetRateCounter", [] { UtilData::resetRateCounter(); }, false},
      {"disableRateCounter", [] { UtilData::disableRateCounter(); }, false},
      {"updateReboots", [] { UtilData::readReboots(); UtilData::updateReboots(); }, false},
      {"setOpt", [] { UtilData::setOpt(keys::notifyOn, false); }, false},
      {"setOptConf", [] { UtilData::setOptConf(); }, false},
      {"addSearchPath", [] { UtilData::addSearchPath("dlc"); }, false},
      {"parseJsonIntAndSave", [&] { UtilData::parseJsonIntAndSave({keys::promRate}, prom); }, false},
      {"ledger save", [dc] { dc->_save(); }, false},
      {"readUserData", [&] { dc->readUserData(user); }, false},
      {"setFBConnect", [dc] { dc->setFBConnect(true); }, false},
      {"getJackpot", [dc] { dc->getJackpot(); }, true},
      {"awsSaveUserdata", [dc] { dc->awsSaveUserdata(); }, true},
      {"a setter", [] { UserDefaultSQL::getInstance()->setStringForKey("k", "v"); }, true},
  };
  for (const auto& c : cases) {
    // Starting each case with nothing pending makes the flag afterwards the work of this one
    // writer.
    ASSERT_TRUE(store().flush());
    c.run();
    EXPECT_EQ(store().hasPendingChanges(), c.pendingAfter) << c.writer;
  }
}

TEST_F(UtilCounters, RatingCounterTable) {
  // launches → counter after the launch, prompt possible
  const std::pair<int, bool> expected[] = {{1, false}, {2, false}, {3, false}, {4, false}, {5, false},
                                           {6, true},  {7, true},  {7, true},  {7, true}};
  // The prompt opens at the sixth launch. The counter stops at 7, so later launches keep the
  // prompt possible without the number growing.
  for (const auto& [counter, prompt] : expected) {
    UtilData::updateRateCounter();
    EXPECT_EQ(store().getInt(keys::rateCounter, -1), counter);
    EXPECT_EQ(UtilData::canShowRateDialog(), prompt) << counter;
    EXPECT_FALSE(store().hasPendingChanges());
  }
  UtilData::resetRateCounter();
  for (int i = 0; i < 5; ++i) UtilData::updateRateCounter();
  EXPECT_FALSE(UtilData::canShowRateDialog());
  UtilData::updateRateCounter();
  EXPECT_TRUE(UtilData::canShowRateDialog());
  UtilData::disableRateCounter();
  EXPECT_FALSE(UtilData::canShowRateDialog());
  // After disableRateCounter neither a reset nor a further launch restarts the count, which stays
  // at 0.
  UtilData::resetRateCounter();
  UtilData::updateRateCounter();
  EXPECT_EQ(store().getInt(keys::rateCounter, -1), 0);  // switched off for good
}

TEST_F(UtilCounters, RebootsCountToTwo) {
  const std::pair<int, bool> launches[] = {{1, true}, {2, false}, {2, false}};
  for (const auto& [count, newbie] : launches) {
    // The pair stands for one launch: the stored count is read, then raised and saved, stopping at
    // 2. A count of 1 marks a newbie.
    UtilData::readReboots();
    UtilData::updateReboots();
    EXPECT_EQ(UtilData::reboots, count);
    EXPECT_EQ(UtilData::isNewbie(), newbie);
    relaunch();
    EXPECT_EQ(store().getInt(keys::reboots, -1), count);
  }
}

TEST_F(UtilCounters, OptionsSetTheVolumesAtOnceAndAtLaunch) {
  EXPECT_TRUE(UtilData::getOpt(keys::soundOn));
  UtilData::setOpt(keys::soundOn, false);
  EXPECT_FLOAT_EQ(UtilData::effectsVolume(), 0.0f);
  EXPECT_FALSE(store().hasPendingChanges());
  // Both volumes are set against their options, sound off but 1 and music on but 0, so the values
  // checked below must come from setOptConf.
  UtilData::setEffectsVolume(1.0f);
  UtilData::setBackMusicVolume(0.0f);
  relaunch();
  UtilData::setOptConf();
  EXPECT_FLOAT_EQ(UtilData::effectsVolume(), 0.0f);
  EXPECT_FLOAT_EQ(UtilData::backMusicVolume(), 1.0f);
  EXPECT_TRUE(store().getBool(keys::notifyOn, false));
  UtilData::setOpt(keys::soundOn, true);
  EXPECT_FLOAT_EQ(UtilData::effectsVolume(), 1.0f);
  // The device itself was told.
  auto* device = engine::SimpleAudioEngine::getInstance()->nullDevice();
  ASSERT_NE(device, nullptr);
  device->clearCalls();
  UtilData::setOpt(keys::musicOn, false);
  ASSERT_FALSE(device->calls().empty());
  EXPECT_EQ(device->calls().back().what, "setMusicVolume");
  EXPECT_FLOAT_EQ(device->calls().back().value, 0.0f);
  UtilData::setOpt(keys::musicOn, true);
}

TEST_F(UtilCounters, SoundWrappersAppendMp3) {
  std::filesystem::create_directories(dir_.path() / "sfx");
  ASSERT_TRUE(engine::FileUtils::shared().writeStringToFile("mp3", dir_.file("sfx/button.mp3")));
  ASSERT_TRUE(engine::FileUtils::shared().writeStringToFile("mp3", dir_.file("lobby.mp3")));
  engine::FileUtils::shared().addSearchPath(dir_.str());
  auto* device = engine::SimpleAudioEngine::getInstance()->nullDevice();
  ASSERT_NE(device, nullptr);
  device->clearCalls();
  // Names are passed without an extension; the wrapper adds .mp3 and the file is found through the
  // search path. A missing file gives the id 0.
  unsigned id = UtilData::playEffect("sfx/button");
  EXPECT_GT(id, 0u);
  ASSERT_FALSE(device->calls().empty());
  EXPECT_EQ(device->calls().back().what, "playEffect");
  EXPECT_NE(device->calls().back().path.find("sfx/button.mp3"), std::string::npos);
  EXPECT_FLOAT_EQ(device->calls().back().value, 1.0f);
  UtilData::stopEffect(id);
  UtilData::playBackMusic("lobby", true);
  EXPECT_TRUE(UtilData::isBackMusicPlaying());
  UtilData::pauseBackMusic();
  UtilData::resumeBackMusic();
  UtilData::stopBackMusic();
  EXPECT_FALSE(UtilData::isBackMusicPlaying());
  EXPECT_EQ(UtilData::playEffect("sfx/missing"), 0u);
}

class UtilPromotion : public mzo::testing::DataSettingsTest {
 protected:
  void writePicture(const std::string& bytes) {
    ASSERT_TRUE(engine::FileUtils::shared().writeStringToFile(bytes, dir_.file("prom_img.jpg")));
    engine::FileUtils::shared().addSearchPath(dir_.str());
  }
  void configure(int rate, const std::string& md5) {
    store().setInt(keys::promRate, rate);
    store().setString(keys::promImgurl, "http://127.0.0.1/p.jpg");
    store().setString(keys::promImgmd5, md5);
  }
};

TEST_F(UtilPromotion, NeedsRateAddressAndAMatchingPicture) {
  srand48(7);
  std::string picture = mzo::testing::kJpegStart + "jpeg bytes";
  std::string md5 = UtilData::md5Hex(picture.data(), picture.size());
  // A rate of 100 leaves nothing to chance, so each refusal below comes from the one condition
  // just changed: picture, digest, rate or address.
  configure(100, md5);
  EXPECT_FALSE(UtilData::canShowPromotion());  // no picture yet
  writePicture(picture);
  EXPECT_TRUE(UtilData::canShowPromotion());
  configure(100, "0123456789abcdef0123456789abcdef");
  EXPECT_FALSE(UtilData::canShowPromotion());
  configure(0, md5);
  EXPECT_FALSE(UtilData::canShowPromotion());
  configure(100, md5);
  store().setString(keys::promImgurl, "");
  EXPECT_FALSE(UtilData::canShowPromotion());
}

// The digest comes from the server that sent the picture; only PNG and JPEG are shown.
TEST_F(UtilPromotion, APictureThatIsNeitherPngNorJpegIsNeverShown) {
  for (const std::string& picture : {mzo::testing::kHugeSvg, mzo::testing::kHugeGif, std::string("jpeg bytes")}) {
    writePicture(picture);
    // The digest is computed from the unwanted picture itself, so it matches and the refusal must
    // come from the check of the picture type.
    configure(100, UtilData::md5Hex(picture.data(), picture.size()));
    mzo::testing::LogCapture logs;
    EXPECT_FALSE(UtilData::canShowPromotion());
    EXPECT_TRUE(logs.contains("neither PNG nor JPEG"));
  }
}

TEST_F(UtilPromotion, RateIsAChanceInPercent) {
  std::string picture = mzo::testing::kPngSignature + "p";
  writePicture(picture);
  configure(30, UtilData::md5Hex(picture.data(), picture.size()));
  srand48(11);
  int shown = 0;
  // At 30 percent, 2000 draws give about 600. The bounds lie 150 to either side, some seven
  // standard deviations of about 20.5 each, and the fixed seed repeats the same draws.
  for (int i = 0; i < 2000; ++i) shown += UtilData::canShowPromotion() ? 1 : 0;
  EXPECT_GT(shown, 450);
  EXPECT_LT(shown, 750);
}

}  // namespace

namespace {

class UtilLaunch : public mzo::testing::DataSettingsTest {};

TEST_F(UtilLaunch, StartUpAppliesCountersOptionsAndScreen) {
  // Emptied first so that the three paths counted below are the ones start-up added.
  engine::FileUtils::shared().setSearchPaths({});
  UtilData::setFrameSize(2560, 1440);
  store().setBool(keys::musicOn, false);
  // Music is switched off in the store beforehand, so volume 0 afterwards shows that start-up
  // applied the saved option. The design width becomes 1920 although the frame is 2560 wide.
  UtilData::setAllOnStartEx(1920, 1080);
  EXPECT_EQ(UtilData::reboots, 1);
  EXPECT_TRUE(UtilData::isNewbie());
  EXPECT_EQ(store().getInt(keys::rateCounter, 0), 1);
  EXPECT_FLOAT_EQ(UtilData::backMusicVolume(), 0.0f);
  EXPECT_FLOAT_EQ(UtilData::designWidth(), 1920.0f);
  EXPECT_EQ(engine::FileUtils::shared().getSearchPaths().size(), 3u);  // hd, sfx, psx
  EXPECT_FALSE(store().hasPendingChanges());
  EXPECT_TRUE(engine::Device::isKeepScreenOn());
  EXPECT_TRUE(engine::Device::hasTextureArchiveKey());
  // Frame size, resolution and volume are static state that outlives this test, so they are set
  // again for the tests that follow.
  UtilData::setFrameSize(1920, 1080);
  UtilData::setResolution();
  UtilData::setBackMusicVolume(1.0f);
}

}  // namespace
