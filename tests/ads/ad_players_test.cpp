/*
 * Drives the rewarded and full-screen advertisement chains against a desktop host that answers
 * each network's request according to the mode set for it. A test sets modes and priorities,
 * starts a chain, lets the host settle, and then compares the requests received, the outcome
 * counters and the recorded music calls. Where the order of replies matters, a network is made
 * "silent" and the test sends the replies by hand from another thread. Reading the requests also
 * empties the record, so each check sees only what was sent since the one before.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ads/ad_players.h"
#include "desktop/host/desktop_commands.h"
#include "desktop/host/desktop_host.h"
#include "platform/audio_engine.h"
#include "platform/ref.h"
#include "services/dispather.h"
#include "support/data_settings_fixture.h"

namespace {

using Names = std::vector<std::string>;

// These names serve three ends: the request the host receives, the key its mode is set under, and
// the name a reply carries.
const char* kUnity = "showUnityRVAD";
const char* kChartboost = "showCBVideo";
const char* kVungle = "showVGVideo";
const char* kAdmob = "showAdMobRewardVideo";

class AdChainTest : public mzo::testing::DataSettingsTest {
 protected:
  void SetUp() override {
    DataSettingsTest::SetUp();
    DesktopHost::Options options;
    options.writableDir = dir_.str() + "/";
    host_ = DesktopHost::install(options);
    // With no real device, the calls land on the null device, whose list musicCalls() counts.
    engine::SimpleAudioEngine::getInstance()->setDevice(nullptr);
    audio()->clearCalls();
  }
  void TearDown() override {
    // The chains hold handlers that point into this fixture, so they are released before it goes,
    // and the drain comes after them to free what they gave up.
    RewardVideoPlayerBase::releaseChain();
    FullAdPlayerBase::releaseChain();
    engine::AutoreleasePool::shared().drain();  // no frame loop runs here
    host_->stop();
    Dispather::setHostChannel(nullptr);
    DataSettingsTest::TearDown();
  }
  static engine::NullAudioDevice* audio() { return engine::SimpleAudioEngine::getInstance()->nullDevice(); }
  int musicCalls(const std::string& what) const {
    int n = 0;
    for (const auto& c : audio()->calls()) n += c.what == what;
    return n;
  }
  void settle() { desktop::settle(*host_); }
  // Takes the requests out of the host, so a second call straight after returns an empty list.
  Names asked() {
    Names out;
    for (const auto& m : host_->takeReceived()) out.push_back(m["name"].asString());
    return out;
  }
  // Runs a rewarded chain to its end (or until the host goes quiet).
  void playRewarded() {
    // The handlers count instead of setting a flag, so an outcome reported twice shows as 2.
    auto chain = RewardVideoPlayerBase::prepare([this] { ++successes_; }, [this] { ++failures_; });
    // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
    ASSERT_EQ(chain.size(), 4u);
    // Only the front player is started; a network with nothing to show hands on to the next one.
    chain.front()->play();
    settle();
  }
  // A reply as the phone sends it: from a thread of its own.
  static void hostSays(const std::string& name, const std::string& paramsJson) {
    std::string envelope = Dispather::envelope(name, Dispather::parse(paramsJson));
    // The join means the envelope has been handed over on return, but the caller still has to
    // settle() before looking at its effect.
    std::thread([envelope] { Dispather::receiveEnvelope(envelope); }).join();
  }

  std::shared_ptr<DesktopHost> host_;
  int successes_ = 0;
  int failures_ = 0;
};

// The priorities are changes to the defaults, and a lower number is asked earlier.
struct OrderCase {
  const char* name;
  std::vector<std::pair<const char*, int>> priorities;
  Names expected;
};

TEST_F(AdChainTest, RewardedChainAsksTheNetworksInPriorityOrder) {
  // In the second case AdMob's 0 goes ahead of Unity's 1. In the last all four hold 1, so the
  // order in which the players are created decides: Vungle, AdMob, Chartboost, Unity.
  const OrderCase cases[] = {
      {"defaults", {}, {kUnity, kChartboost, kVungle, kAdmob}},
      {"admob first", {{"rv_admob", 0}}, {kAdmob, kUnity, kChartboost, kVungle}},
      {"ties keep creation order", {{"rv_admob", 1}, {"rv_vungle", 1}, {"rv_chartboost", 1}, {"rv_unityads", 1}},
       {kVungle, kAdmob, kChartboost, kUnity}},
  };
  for (const auto& c : cases) {
    const std::pair<const char*, int> defaults[] = {{"rv_admob", 4}, {"rv_vungle", 3}, {"rv_chartboost", 2}, {"rv_unityads", 1}};
    // The store keeps its values between cases, so the defaults are written back before each
    // case's own priorities.
    for (const auto& [key, value] : defaults) store().setInt(key, value);
    for (const auto& [key, value] : c.priorities) store().setInt(key, value);
    successes_ = failures_ = 0;
    playRewarded();
    EXPECT_EQ(asked(), c.expected) << c.name;
    EXPECT_EQ(successes_, 0) << c.name;
    EXPECT_EQ(failures_, 1) << c.name << ": every network had nothing, the failure handler runs once";
  }
}

// One network's mode with everything expected of it, the other three having no advertisement. The
// pauses and resumes are calls to the music, counted exactly.
struct ModeCase {
  const char* network;
  const char* mode;
  Names asked;
  int successes, failures, pauses, resumes;
};

TEST_F(AdChainTest, EveryModeOfEveryNetworkEndsWithAtMostOneOutcome) {
  const Names upToVungle = {kUnity, kChartboost, kVungle};
  const Names all = {kUnity, kChartboost, kVungle, kAdmob};
  // Closing early differs by network: Unity and Vungle end the run with neither outcome, while
  // Chartboost and AdMob count as having nothing. After AdMob nobody is left, so that run fails. A
  // Vungle completion sent twice pays once but resumes the music twice.
  const ModeCase cases[] = {
      {kUnity, "no-fill", all, 0, 1, 0, 0},
      {kUnity, "complete", {kUnity}, 1, 0, 1, 1},
      {kUnity, "closed-early", {kUnity}, 0, 0, 1, 1},
      {kUnity, "twice", {kUnity}, 1, 0, 1, 1},
      {kUnity, "silent", {kUnity}, 0, 0, 0, 0},
      {kChartboost, "complete", {kUnity, kChartboost}, 1, 0, 0, 0},
      {kChartboost, "closed-early", all, 0, 1, 0, 0},
      {kChartboost, "twice", {kUnity, kChartboost}, 1, 0, 0, 0},
      {kChartboost, "silent", {kUnity, kChartboost}, 0, 0, 0, 0},
      {kVungle, "complete", upToVungle, 1, 0, 1, 1},
      {kVungle, "closed-early", upToVungle, 0, 0, 1, 1},
      {kVungle, "twice", upToVungle, 1, 0, 1, 2},
      {kVungle, "silent", upToVungle, 0, 0, 0, 0},
      {kAdmob, "complete", all, 1, 0, 0, 0},
      {kAdmob, "closed-early", all, 0, 1, 0, 0},
      {kAdmob, "twice", all, 1, 0, 0, 0},
      {kAdmob, "silent", all, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    std::string label = std::string(c.network) + " " + c.mode;
    // Every network goes back to "no-fill" first, or the mode of the previous case would stop the
    // chain too early.
    for (const char* n : {kUnity, kChartboost, kVungle, kAdmob}) ASSERT_TRUE(host_->setAdMode(n, "no-fill"));
    ASSERT_TRUE(host_->setAdMode(c.network, c.mode)) << label;
    successes_ = failures_ = 0;
    audio()->clearCalls();
    playRewarded();
    EXPECT_EQ(asked(), c.asked) << label;
    EXPECT_EQ(successes_, c.successes) << label;
    EXPECT_EQ(failures_, c.failures) << label;
    EXPECT_EQ(musicCalls("pauseMusic"), c.pauses) << label;
    EXPECT_EQ(musicCalls("resumeMusic"), c.resumes) << label;
  }
}

TEST_F(AdChainTest, UnityPaysOnTwoHundredAndLeavesTheMusicPausedUntilTwoHundredTwo) {
  // A silent Unity leaves the chain waiting, so the statuses can be sent one at a time: 201 pauses
  // the music, 200 pays and 202 resumes it.
  host_->setAdMode(kUnity, "silent");
  playRewarded();
  EXPECT_EQ(asked(), Names{kUnity});
  hostSays(kUnity, R"({"status": 201})");
  settle();
  EXPECT_EQ(musicCalls("pauseMusic"), 1);
  hostSays(kUnity, R"({"status": 200})");
  settle();
  EXPECT_EQ(successes_, 1);
  EXPECT_EQ(musicCalls("resumeMusic"), 0) << "still paused after paying";
  hostSays(kUnity, R"({"status": 202})");
  hostSays(kUnity, R"({"status": 200})");
  settle();
  EXPECT_EQ(musicCalls("resumeMusic"), 1);
  EXPECT_EQ(successes_, 1) << "a completion delivered twice pays once";
  EXPECT_EQ(failures_, 0);
}

TEST_F(AdChainTest, LateRepliesFromAPassedNetworkOrAReleasedChainReachNothing) {
  // Chartboost's silence holds the chain at its second network, with Unity already passed.
  host_->setAdMode(kChartboost, "silent");
  playRewarded();
  EXPECT_EQ(asked(), (Names{kUnity, kChartboost}));
  // Unity already said it had nothing; saying so again, or paying now, changes nothing.
  hostSays(kUnity, R"({"status": -1})");
  hostSays(kUnity, R"({"status": 200})");
  settle();
  // The earlier requests were taken above, so an empty list shows that Unity's late replies did
  // not push the chain on to Vungle.
  EXPECT_EQ(asked(), Names{});
  EXPECT_EQ(successes_ + failures_, 0);

  // A new chain releases the old one: its pending Chartboost reply has nobody to pay.
  auto old = RewardVideoPlayerBase::currentChain();
  int newSuccesses = 0;
  auto fresh = RewardVideoPlayerBase::prepare([&] { ++newSuccesses; }, {});
  EXPECT_TRUE(old.front()->isReleased());
  // Status 0 is the reply that pays for Chartboost, so only the release keeps the old handler from
  // running.
  hostSays(kChartboost, R"({"status": 0})");
  settle();
  EXPECT_EQ(successes_, 0);
  EXPECT_EQ(newSuccesses, 0) << "the new chain has not asked Chartboost yet";
  old.front()->play();
  settle();
  EXPECT_EQ(asked(), Names{}) << "a released player sends nothing";

  // The bridge's clear drops the handlers of the chain that is playing.
  fresh.front()->play();
  settle();
  EXPECT_EQ(asked(), (Names{kUnity, kChartboost}));
  // The chain itself is not released here; the reply is lost because its handler is gone from the
  // bridge.
  Dispather::clear();
  hostSays(kChartboost, R"({"status": 0})");
  settle();
  EXPECT_EQ(newSuccesses, 0);
}

TEST_F(AdChainTest, PlayingTheChainAgainIsANewRunWithItsOwnOutcome) {
  host_->setAdMode(kUnity, "complete");
  auto chain = RewardVideoPlayerBase::prepare([this] { ++successes_; }, [this] { ++failures_; });
  chain.front()->play();
  settle();
  // The guard against paying twice covers one run, not the chain's lifetime, so starting from the
  // front again can pay again.
  chain.front()->play();
  settle();
  EXPECT_EQ(successes_, 2);
  EXPECT_EQ(asked(), (Names{kUnity, kUnity}));
}

TEST_F(AdChainTest, AMissingOrNonIntegerStatusNeverPays) {
  struct Case {
    const char* reply;
    int successes;
    Names askedAfter;  // what the chain asks next
  };
  // Only the integer 0 pays. The string "0" and 0.5 could both turn into 0 under a loose
  // conversion, and here they send the chain on to Vungle instead.
  const Case cases[] = {
      {R"({})", 0, {kVungle}},
      {R"({"status": "0"})", 0, {kVungle}},
      {R"({"status": 0.5})", 0, {kVungle}},
      {R"({"status": true})", 0, {kVungle}},
      {R"({"status": 0})", 1, {}},
  };
  for (const auto& c : cases) {
    host_->setAdMode(kUnity, "no-fill");
    host_->setAdMode(kChartboost, "silent");
    // Vungle stays silent so that the chain stops there and AdMob is not asked as well.
    host_->setAdMode(kVungle, "silent");
    successes_ = failures_ = 0;
    playRewarded();
    // Drops the requests for Unity and Chartboost, leaving the later check with only what follows
    // the reply.
    asked();
    hostSays(kChartboost, c.reply);
    settle();
    EXPECT_EQ(successes_, c.successes) << c.reply;
    EXPECT_EQ(asked(), c.askedAfter) << c.reply;
  }
  EXPECT_TRUE(log_.contains("no integer \"status\""));
}

TEST_F(AdChainTest, VungleCountsACompletedViewSentAsTrueOrOne) {
  // The view counts as completed for JSON true or the number 1. The string "true" or a missing
  // member pays nothing, yet is no failure either.
  const std::pair<const char*, int> cases[] = {
      {R"({"status": 202, "completedView": true})", 1}, {R"({"status": 202, "completedView": 1})", 1},
      {R"({"status": 202, "completedView": false})", 0}, {R"({"status": 202, "completedView": "true"})", 0},
      {R"({"status": 202})", 0}};
  // Priority 0 puts Vungle in front, as it does AdMob in the order test.
  store().setInt("rv_vungle", 0);
  for (const auto& [reply, pays] : cases) {
    host_->setAdMode(kVungle, "silent");
    successes_ = failures_ = 0;
    playRewarded();
    hostSays(kVungle, reply);
    settle();
    EXPECT_EQ(successes_, pays) << reply;
    EXPECT_EQ(failures_, 0) << reply;
  }
}

// The modes list only the networks that differ from "no-fill", and the priorities only those that
// differ from the defaults.
struct FullCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> modes;
  std::vector<std::pair<const char*, int>> priorities;
  Names asked;
};

TEST_F(AdChainTest, FullScreenChainAsksUnityFirstAndStopsAtAShowing) {
  // A showing Unity or AdMob ends the chain, but Chartboost hands on to AdMob even after showing.
  // A silent network also ends it, since no reply arrives to move it on.
  const FullCase cases[] = {
      {"unity shows", {{"showUnityFSAD", "complete"}}, {}, {"showUnityFSAD"}},
      {"nobody shows", {}, {}, {"showUnityFSAD", "showCBADs", "showAdMobFullscreenAd"}},
      {"chartboost shows and still hands on",
       {{"showCBADs", "complete"}},
       {},
       {"showUnityFSAD", "showCBADs", "showAdMobFullscreenAd"}},
      {"unity silent", {{"showUnityFSAD", "silent"}}, {}, {"showUnityFSAD"}},
      {"ties go unity, chartboost, admob",
       {{"showUnityFSAD", "no-fill"}, {"showCBADs", "silent"}},
       {{"fs_admob", 5}, {"fs_chartboost", 5}, {"fs_unityads", 5}},
       {"showUnityFSAD", "showCBADs"}},
      {"admob first", {{"showAdMobFullscreenAd", "complete"}}, {{"fs_admob", 0}}, {"showAdMobFullscreenAd"}},
  };
  for (const auto& c : cases) {
    for (const char* n : {"showUnityFSAD", "showCBADs", "showAdMobFullscreenAd"}) host_->setAdMode(n, "no-fill");
    for (const auto& [n, mode] : c.modes) ASSERT_TRUE(host_->setAdMode(n, mode));
    store().setInt("fs_admob", 3);
    store().setInt("fs_chartboost", 2);
    store().setInt("fs_unityads", 1);
    for (const auto& [key, value] : c.priorities) store().setInt(key, value);
    // Unlike the rewarded chain, this one starts from prepare() itself, with no play() call.
    FullAdPlayerBase::prepare("Quit");
    settle();
    // Taken once and kept, because taking empties the record and both the names and the location
    // are checked.
    auto received = host_->takeReceived();
    Names names;
    for (const auto& m : received) names.push_back(m["name"].asString());
    EXPECT_EQ(names, c.asked) << c.name;
    for (const auto& m : received)
      if (m["name"].asString() == "showCBADs") {
        EXPECT_EQ(m["params"]["location"].asString(), "Quit") << c.name;
      }
  }
}

TEST_F(AdChainTest, ShellCommandsSetModesAndRunChains) {
  Json::Value r = desktop::sandboxCommand(*host_, Dispather::parse(R"({"ads": {"showCBVideo": "complete"}})"));
  EXPECT_TRUE(r["ok"].asBool());
  r = desktop::adCommand(*host_, Dispather::parse(R"({"rewarded": true})"));
  EXPECT_EQ(r["outcome"].asString(), "success");
  // Unity is asked first and has nothing, then Chartboost completes, which makes two requests.
  EXPECT_EQ(r["asked"].size(), 2u);
  EXPECT_EQ(r["asked"][1].asString(), "showCBVideo");
  // A location without "rewarded" runs the full-screen chain, where all three networks are asked.
  r = desktop::adCommand(*host_, Dispather::parse(R"({"location": "Startup"})"));
  EXPECT_EQ(r["asked"].size(), 3u);
  // In turn: an unknown mode, a name that is no advertisement request, and a value that is not an
  // object.
  for (const char* bad : {R"({"ads": {"showCBVideo": "sometimes"}})", R"({"ads": {"review": "complete"}})",
                          R"({"ads": 3})"}) {
    r = desktop::sandboxCommand(*host_, Dispather::parse(bad));
    EXPECT_FALSE(r["ok"].asBool()) << bad;
  }
  // With neither "rewarded" nor a location there is no chain to choose.
  r = desktop::adCommand(*host_, Dispather::parse(R"({})"));
  EXPECT_FALSE(r["ok"].asBool());
}

}  // namespace
