// build/bin/mzo against the local Parse Server, killed (SIGKILL) right after a panel's reward:
// the next launch holds it once, and a connection reads as made.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/dispather.h"
#include "support/game_process.h"
#include "support/temp_dir.h"

namespace {

// The desktop program, with the panels' own reading of its answers.
class Program : public mzo::testing::GameProcess {
 public:
  using GameProcess::GameProcess;
  // The panels' message boxes, once one appears (the backend answers in real time).
  Json::Value boxes() {
    for (int i = 0; i < 40; ++i) {
      Json::Value r = send(R"({"cmd":"panel"})");
      if (!r["messageBoxes"].empty()) return r["messageBoxes"];
      send(R"({"cmd":"wait","visible":"no-such-node","seconds":0.25})");
    }
    return Json::Value(Json::arrayValue);
  }
  std::map<std::string, std::string> settings() {
    Json::Value listed;
    auto out = GameProcess::settings(&listed);
    EXPECT_TRUE(listed["ok"].asBool()) << listed.toStyledString().substr(0, 400);
    return out;
  }
};

struct KillCase {
  const char* what;
  std::vector<std::string> setup;  // before the press, on the panels' plain scene
  std::string press;
  const char* box;
  int64_t reward;
};

TEST(KillAfterPanelReward, TheNextLaunchHoldsItOnce) {
  const KillCase cases[] = {
      {"connect",
       {R"({"cmd":"sandbox","social":{"fbConnect4LC":"account"}})", R"({"cmd":"panel","name":"social"})"},
       R"({"cmd":"tap","x":640,"y":564})",
       "Success to connect Facebook!\n You get rewarded for 50000 coins.",
       50000},
      {"video",
       {R"({"cmd":"set","key":"video_rewards","type":"int","value":1500})",
        R"({"cmd":"sandbox","ads":{"showUnityRVAD":"complete"}})", R"({"cmd":"panel","name":"morecoins"})"},
       R"({"cmd":"tap","x":1312,"y":444})",
       "",
       1500},
  };
  for (const auto& c : cases) {
    mzo::testing::TempDir home;
    int64_t credited = 0;
    {
      // Signed in as a guest through the start-up, then the panels over a plain scene.
      Program first(home.str() + "/", {});
      ASSERT_TRUE(first.send(R"({"cmd":"wait","visible":"btn_loginguest","seconds":20})")["ok"].asBool()) << c.what;
      first.send(R"({"cmd":"tap","x":520,"y":146})");
      ASSERT_TRUE(first.send(R"({"cmd":"wait","scene":"lobby","seconds":20})")["ok"].asBool()) << c.what;
      ASSERT_TRUE(first.send(R"({"cmd":"scene","name":"dialogs"})")["ok"].asBool());
      for (const auto& line : c.setup) ASSERT_TRUE(first.send(line)["ok"].asBool()) << c.what << ": " << line;
      first.send(R"({"cmd":"advance","seconds":0.5})");
      int64_t before = first.send(R"({"cmd":"ledger"})")["chips"].asInt64();
      ASSERT_TRUE(first.send(c.press)["claimed"].asBool()) << c.what;
      first.send(R"({"cmd":"sandbox"})");
      if (*c.box) {
        Json::Value boxes = first.boxes();
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0]["message"].asString(), c.box);
      } else {
        first.send(R"({"cmd":"advance","seconds":0.2})");
      }
      credited = first.send(R"({"cmd":"ledger"})")["chips"].asInt64();
      EXPECT_EQ(credited - before, c.reward) << c.what;
      first.kill();  // right after the credit
    }
    Program second(home.str() + "/", {"--scene", "dialogs"});
    EXPECT_EQ(second.send(R"({"cmd":"ledger","load":true})")["chips"].asInt64(), credited)
        << c.what << ": the credit survived the kill";
    if (std::string(c.what) == "connect") {
      auto stored = second.settings();
      EXPECT_EQ(stored["fblinked"], "1") << "flushed with the credit";
      EXPECT_EQ(stored["fbid"], "100000");
      second.send(R"({"cmd":"panel","name":"social"})");
      second.send(R"({"cmd":"advance","seconds":0.5})");
      second.send(c.press);
      Json::Value boxes = second.boxes();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0]["message"].asString(), "Already connected to Facebook.");
      EXPECT_EQ(second.send(R"({"cmd":"ledger"})")["chips"].asInt64(), credited) << "paid once";
    }
  }
}

}  // namespace
