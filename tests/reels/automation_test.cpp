// The shell commands: opening a machine on its own scene, spinning, stopping, the state answer.
#include <json/value.h>

#include "platform/automation/shell.h"
#include "reels/automation.h"
#include "reels_fixture.h"

namespace mzo::testing {
namespace {

// Each test gets its own shell and talks to the machine as an outside caller would: one line of
// JSON in, one JSON answer out. The engine and clock helpers come from ReelsTest.
class ReelsCommands : public ReelsTest {
 protected:
  void SetUp() override {
    ReelsTest::SetUp();
    reels::registerAutomation();
  }
  Json::Value run(const std::string& line) { return shell_.executeLine(line, 1); }
  engine::AutomationShell shell_;
};

// The five openings are refused before a machine is up; the two spins are refused with one open.
// In those, forced is a single string where a spin takes an array with one string per reel.
TEST_F(ReelsCommands, BadRequestsAreRefusedWithAReason) {
  for (const char* line : {R"({"cmd":"reels","machine":0})", R"({"cmd":"reels","machine":"two"})",
                           R"({"cmd":"reels","machine":1,"variant":"one-row"})", R"({"cmd":"reels","machine":2,"variant":"two"})",
                           R"({"cmd":"reels","machine":2,"seed":"x"})"}) {
    auto a = run(line);
    EXPECT_FALSE(a["ok"].asBool()) << line;
    EXPECT_TRUE(a["error"].isString()) << line;
  }
  // An open machine is needed here, or the two spins below could be refused for lack of one
  // instead of for their arguments.
  ASSERT_TRUE(run(R"({"cmd":"reels","machine":2,"seed":1})")["ok"].asBool());
  EXPECT_FALSE(run(R"({"cmd":"reels_spin","forced":"1,2,3"})")["ok"].asBool());
  EXPECT_FALSE(run(R"({"cmd":"reels_spin","type":9})")["ok"].asBool());
}

TEST_F(ReelsCommands, TheSceneTakesNoDrawsBeyondTheViews) {
  srand48(42);
  zanvik::engine model;
  zanvik::prepare_machine(model, 3);
  for (size_t i = 0; i < 3 * model.parser.paylines.size(); ++i) (void)lrand48();
  (void)model.spinner.spin(false);
  // The next number serves as a fingerprint of the generator: one draw more or fewer while the
  // scene opens would shift it. The model spends three draws per payline and one spin for the
  // first window.
  const long expected = lrand48();
  ASSERT_TRUE(run(R"({"cmd":"reels","machine":3,"seed":42})")["ok"].asBool());
  EXPECT_EQ(lrand48(), expected);
}

TEST_F(ReelsCommands, SpinStateAndLogFollowTheView) {
  ASSERT_TRUE(run(R"({"cmd":"reels","machine":2,"seed":5})")["ok"].asBool());
  // One string per reel. Reels 0 to 2 agree in all three positions and reels 3 and 4 break the
  // run, hence the three wins expected below.
  auto spun = run(R"({"cmd":"reels_spin","bet":1,"type":1,"forced":["1,2,3","1,2,3","1,2,3","4,5,6","5,6,4"]})");
  EXPECT_EQ(spun["result"].asInt(), 0);
  EXPECT_EQ(run(R"({"cmd":"reels_spin","bet":1})")["result"].asInt(), 1);
  advance(1.0);
  auto mid = run(R"({"cmd":"reels_state"})");
  EXPECT_TRUE(mid["spinning"].asBool());
  advance(6.0);
  auto done = run(R"({"cmd":"reels_state"})");
  EXPECT_FALSE(done["spinning"].asBool());
  EXPECT_EQ(done["window"], done["result"]["window"]);
  EXPECT_EQ(done["result"]["wins"].size(), 3u);
  int stopSounds = 0, spinOver = 0, circles = 0;
  for (const auto& e : done["log"]) {
    EXPECT_TRUE(e["frame"].isIntegral());
    stopSounds += e["event"] == "sound" && e["name"] == "symbol_roll";
    spinOver += e["event"] == "spin_over";
    circles += e["event"] == "circle";
  }
  EXPECT_EQ(stopSounds, 5);
  EXPECT_EQ(spinOver, 1);
  EXPECT_GE(circles, 1);
  auto tree = run(R"({"cmd":"tree"})");
  // The match relies on toStyledString putting a space on both sides of the colon. Code 4 was
  // forced on reel 3, so the tree must show it.
  EXPECT_NE(tree.toStyledString().find("\"code\" : 4"), std::string::npos);
}

TEST_F(ReelsCommands, DropDownStateListsTheStepsAndStopIsHarmless) {
  ASSERT_TRUE(run(R"({"cmd":"reels","machine":5,"seed":9,"orbit_wild":true})")["ok"].asBool());
  EXPECT_EQ(run(R"({"cmd":"reels_spin","bet":1})")["result"].asInt(), 0);
  EXPECT_TRUE(run(R"({"cmd":"reels_stop"})")["ok"].asBool());
  // Bounded at 60 polls, so a cascade that doesn't end fails the next check instead of hanging the
  // run.
  for (int i = 0; i < 60 && run(R"({"cmd":"reels_state"})")["spinning"].asBool(); ++i) advance(1.0);
  auto done = run(R"({"cmd":"reels_state"})");
  EXPECT_FALSE(done["spinning"].asBool());
  ASSERT_GE(done["steps"].size(), 1u);
  EXPECT_EQ(done["window"], done["steps"][done["steps"].size() - 1]["window"]);
  int rounds = 0;
  for (const auto& e : done["log"]) rounds += e["event"] == "round_over";
  EXPECT_EQ(rounds, static_cast<int>(done["steps"].size()));
}

}  // namespace
}  // namespace mzo::testing
