// A scripted headless run through the automation shell: every machine opened and spun, auto
// spin, a forced free-spin series, a bonus, home; and the commands' refusals.
#include <gtest/gtest.h>
#include <json/json.h>

#include <sstream>
#include <string>

#include "game_fixture.h"
#include "play/automation.h"
#include "platform/automation/shell.h"

namespace {

using mzo::testing::GameTest;

// Drives the play scene by JSON command lines and judges it mainly by the JSON answers. One shell
// lives as long as the test, so a machine opened by one line is the one that later lines spin,
// advance or query, and the order of the lines matters. The first test is a tour from the ten
// machines to the lobby, where each stage relies on the one before having finished. The second
// sends commands that must be refused and then shows that the shell still works. The fixture's
// counters confirm the lobby and bonus scenes.
class ScriptedRun : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // Comes before the first run(), since a line can only name a command that is already
    // registered.
    play::registerAutomation();
  }
  Json::Value run(const std::string& line) {
    // Incremented before use, so the first line executed is number 1.
    Json::Value answer = shell_.executeLine(line, ++lineNo_);
    return answer;
  }
  engine::AutomationShell shell_;
  int lineNo_ = 0;
};

TEST_F(ScriptedRun, EveryMachineSpinsThenAutoFreeSpinsBonusAndHome) {
  for (int id = 1; id <= 10; ++id) {
    SCOPED_TRACE(id);
    // The seed depends on the machine (7 for the first, 70 for the tenth), so runs repeat exactly
    // yet differ between machines. Chips are set outright so that the answer can be compared with
    // a known balance.
    Json::Value opened = run("{\"cmd\":\"game\",\"id\":" + std::to_string(id) + ",\"seed\":" + std::to_string(id * 7) +
                             ",\"chips\":200000,\"gems\":30}");
    ASSERT_TRUE(opened["ok"].asBool()) << opened;
    EXPECT_EQ(opened["game"].asInt(), id);
    EXPECT_EQ(opened["chips"].asInt64(), 200000);
    // With "wait" the answer comes when the spin is over, which is why the result and the idle
    // button can be read from it at once.
    Json::Value spun = run("{\"cmd\":\"spin\",\"press\":\"normal\",\"wait\":true}");
    ASSERT_TRUE(spun["ok"].asBool()) << spun;
    EXPECT_EQ(spun["button"].asInt(), 1);
    EXPECT_FALSE(spun["spinning"].asBool());
    EXPECT_TRUE(spun.isMember("last"));
    EXPECT_EQ(spun["window"].size(), 5u);
  }
  // Auto spin on Game2: a hold, a few spins, then the auto button (enabled after 2.0 s).
  ASSERT_TRUE(run("{\"cmd\":\"game\",\"id\":2,\"seed\":5,\"chips\":200000}")["ok"].asBool());
  ASSERT_TRUE(run("{\"cmd\":\"spin\",\"press\":\"hold\"}")["ok"].asBool());
  Json::Value during = run("{\"cmd\":\"advance\",\"seconds\":12}");
  ASSERT_TRUE(during["ok"].asBool());
  Json::Value stopped = run("{\"cmd\":\"spin\",\"press\":\"auto\",\"wait\":true}");
  ASSERT_TRUE(stopped["ok"].asBool()) << stopped;
  int autoSpins = 0, stops = 0;
  for (const auto& e : stopped["events"]) {
    // A comparison adds 0 or 1, so the two sums count matching events in this one answer.
    autoSpins += e["name"].asString() == "SPIN_AUTO";
    stops += e["name"].asString() == "STOP_AUTOSPIN";
  }
  EXPECT_GE(autoSpins, 1);
  EXPECT_EQ(stops, 1) << stopped;
  EXPECT_EQ(stopped["button"].asInt(), 1);
  // A forced free-spin series.
  Json::Value series =
      run("{\"cmd\":\"spin\",\"press\":\"normal\",\"forced\":[\"11,1,2\",\"11,3,4\",\"11,5,6\"],\"wait\":true}");
  // The code 11 on each of the first three reels awards ten free spins. The wait covers the whole
  // series, so its ten SPIN_FS events and the final count of 0 stand in one answer.
  ASSERT_TRUE(series["ok"].asBool()) << series;
  int fs = 0;
  for (const auto& e : series["events"]) fs += e["name"].asString() == "SPIN_FS";
  EXPECT_EQ(fs, 10);
  EXPECT_EQ(series["freeSpinsLeft"].asInt(), 0);
  EXPECT_EQ(series["last"]["spin_type"].asInt(), 3);
  // Outlasts the WinDialog that ends a series, which closes by itself after about 6.2 s, so the
  // next spin starts on a clear machine.
  run("{\"cmd\":\"advance\",\"seconds\":7}");
  // A bonus: its dialog, then the bonus game over the machine, which comes back.
  Json::Value bonus =
      run("{\"cmd\":\"spin\",\"press\":\"normal\",\"forced\":[\"12,1,2\",\"12,3,4\",\"12,5,6\"],\"wait\":true}");
  ASSERT_TRUE(bonus["ok"].asBool()) << bonus;
  // Time for the bonus dialog to finish, about 2.4 s with three symbols. The fixture's bonus scene
  // pops itself, so the machine is running again for the key command.
  run("{\"cmd\":\"advance\",\"seconds\":5}");
  EXPECT_EQ(bonusOpened_, 1);
  // Home by the back key.
  ASSERT_TRUE(run("{\"cmd\":\"key\",\"code\":6}")["ok"].asBool());
  run("{\"cmd\":\"advance\",\"seconds\":0.1}");
  EXPECT_EQ(lobbyOpened_, 1);
  // With the lobby running there is no machine to report on, so the query is refused.
  EXPECT_FALSE(run("{\"cmd\":\"state\"}")["ok"].asBool());
}

TEST_F(ScriptedRun, BadCommandsAreRefusedWithAReason) {
  // No machine is open here, so the last two lines fail for that reason alone. The others fail on
  // a missing, out-of-range, fractional, quoted, negative or far too large number.
  const char* bad[] = {
      "{\"cmd\":\"game\"}",
      "{\"cmd\":\"game\",\"id\":11}",
      "{\"cmd\":\"game\",\"id\":2.5}",
      "{\"cmd\":\"game\",\"id\":\"2\"}",
      "{\"cmd\":\"game\",\"id\":2,\"seed\":-1}",
      "{\"cmd\":\"game\",\"id\":2,\"chips\":1e300}",
      "{\"cmd\":\"spin\"}",
      "{\"cmd\":\"state\"}",
  };
  for (const char* line : bad) {
    Json::Value a = run(line);
    EXPECT_FALSE(a["ok"].asBool()) << line;
    EXPECT_TRUE(a["error"].isString()) << line;
  }
  // Accepted straight after eight refusals: a bad line leaves the shell usable.
  ASSERT_TRUE(run("{\"cmd\":\"game\",\"id\":2}")["ok"].asBool());
  // A machine is open now, so each refusal is due to the arguments.
  const char* badWithGame[] = {
      "{\"cmd\":\"spin\",\"press\":\"sideways\"}",
      "{\"cmd\":\"spin\",\"forced\":\"11,11\"}",
      "{\"cmd\":\"spin\",\"forced\":[1,2]}",
      "{\"cmd\":\"soh\",\"code\":15}",
      "{\"cmd\":\"soh\"}",
      "{\"cmd\":\"booster\",\"value\":-5}",
      "{\"cmd\":\"booster\",\"value\":\"5\"}",
  };
  for (const char* line : badWithGame) {
    Json::Value a = run(line);
    EXPECT_FALSE(a["ok"].asBool()) << line;
  }
  Json::Value b = run("{\"cmd\":\"booster\",\"value\":5}");
  EXPECT_EQ(b["booster"].asInt(), 5);
  // The label gets its new text only after its pulse, which is over within 0.3 s; asked at once,
  // it would not yet read X5.
  run("{\"cmd\":\"advance\",\"seconds\":0.4}");
  EXPECT_EQ(run("{\"cmd\":\"state\"}")["boosterLabel"].asString(), "X5");
  // The answer names code 4 "unknown event", yet the event takes effect: a LevelupDialog stands
  // among the overlays a moment later.
  Json::Value s = run("{\"cmd\":\"soh\",\"code\":4}");
  EXPECT_EQ(s["name"].asString(), "unknown event");
  run("{\"cmd\":\"advance\",\"seconds\":0.1}");
  bool levelup = false;
  Json::Value st = run("{\"cmd\":\"state\"}");
  for (const auto& o : st["overlays"]) levelup = levelup || o.asString() == "LevelupDialog";
  EXPECT_TRUE(levelup) << st;
}

}  // namespace
