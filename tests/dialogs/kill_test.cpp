// build/bin/mzo killed (SIGKILL) right after a credit: the next launch holds it once.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "config/globals.h"
#include "services/dispather.h"
#include "support/game_process.h"
#include "support/temp_dir.h"

namespace {

// The desktop program on the dialogs' backdrop scene.
struct Program : mzo::testing::GameProcess {
  explicit Program(const std::string& home) : GameProcess(home, {"--scene", "dialogs"}) {}
};

// `credit` is replayed line by line. `chips` and `gems` are the whole balances expected
// afterwards, not the gain: a new home starts with 20000 chips and 10 gems, so the purchase of 55
// gems gives 20000 and 65.
struct KillCase {
  const char* what;
  std::vector<std::string> credit;  // commands that credit
  int64_t chips, gems;
};

// Runs two processes on one home folder: the first earns a credit and is killed, the second loads
// what reached the disk.
TEST(KillAfterCredit, TheNextLaunchHoldsEachCreditOnce) {
  const std::string sku = kAPP_PACKAGE + ".bt002";
  const KillCase cases[] = {
      {"purchase",
       {R"({"cmd":"host","name":"buy","params":{"sku":")" + sku + R"(","orderId":"K-1"}})", R"({"cmd":"advance","seconds":0.1})"},
       20000,
       10 + 55},
      {"video reward",
       {R"({"cmd":"set","key":"storevideo","type":"int","value":100})", R"({"cmd":"sandbox","ads":{"showUnityRVAD":"complete"}})",
        R"({"cmd":"dialog","name":"store","page":1})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"tap","x":1451,"y":202})",
        R"({"cmd":"sandbox"})", R"({"cmd":"advance","seconds":0.2})"},
       20000 + 1000,
       10},
      {"share",
       {R"({"cmd":"sandbox","social":{"fbShare":"shared"}})", R"({"cmd":"panel","name":"social"})",
        R"({"cmd":"advance","seconds":0.5})", R"({"cmd":"tap","x":640,"y":324})", R"({"cmd":"sandbox"})",
        R"({"cmd":"advance","seconds":0.1})"},
       20000 + 10000,
       10},
      {"daily bonus",
       {R"({"cmd":"dialog","name":"daily_bonus"})", R"({"cmd":"advance","seconds":1})", R"({"cmd":"tap","x":567,"y":656})",
        R"({"cmd":"advance","seconds":0.2})"},
       20000 + 5000,
       10},
  };
  for (const auto& c : cases) {
    // A new folder per case, so that each starts from the same first-launch balances.
    mzo::testing::TempDir home;
    {
      Program first(home.str() + "/");
      // The ledger is loaded before anything is credited, because a credit that arrives earlier is
      // held and not yet part of the balance.
      ASSERT_TRUE(first.send(R"({"cmd":"ledger","load":true})")["loaded"].asBool()) << c.what;
      for (const auto& line : c.credit) ASSERT_TRUE(first.send(line)["ok"].asBool()) << c.what << ": " << line;
      // Checked in the first process too, so a credit that was never made is not taken for one
      // that was lost.
      Json::Value after = first.send(R"({"cmd":"ledger"})");
      EXPECT_EQ(after["chips"].asInt64(), c.chips) << c.what;
      EXPECT_EQ(after["gems"].asInt64(), c.gems) << c.what;
      // SIGKILL cannot be caught, so no exit code gets to write: what the second launch finds was
      // flushed with the credit itself.
      first.kill();  // right after the credit
    }
    // The same home as the first process, which has ended with the block above.
    Program second(home.str() + "/");
    Json::Value loaded = second.send(R"({"cmd":"ledger","load":true})");
    EXPECT_EQ(loaded["chips"].asInt64(), c.chips) << c.what << ": the credit survived the kill";
    EXPECT_EQ(loaded["gems"].asInt64(), c.gems) << c.what;
    // The purchase replays the order id K-1, so the second process must know it from disk. The
    // share must likewise remember that it was paid.
    if (std::string(c.what) == "purchase" || std::string(c.what) == "share") {
      // The same order delivered again, or a second share, pays nothing.
      for (const auto& line : c.credit) second.send(line);
      Json::Value again = second.send(R"({"cmd":"ledger"})");
      EXPECT_EQ(again["chips"].asInt64(), c.chips) << "credited once";
      EXPECT_EQ(again["gems"].asInt64(), c.gems);
    }
    if (std::string(c.what) == "daily bonus") {
      // The collection was flushed with it: the next day's tile is day 1 and today pays no more.
      std::map<std::string, std::string> settings;
      // A key that is not listed reads as an empty string from the map, so it fails the checks
      // below like an empty value.
      Json::Value listed = second.send(R"({"cmd":"settings"})");
      for (const auto& e : listed["settings"]) settings[e["key"].asString()] = e["value"].asString();
      EXPECT_TRUE(listed["ok"].asBool()) << listed.toStyledString();
      EXPECT_FALSE(settings["dailyBonusTime1"].empty());
      EXPECT_EQ(settings["dailyBonusDay"], "1");
    }
  }
}

}  // namespace
