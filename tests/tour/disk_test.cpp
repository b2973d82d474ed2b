// build/bin/mzo on settings folders a device's disk refuses: a 2 MB tmpfs that fills up mid-session
// (then freed, then relaunched), and a read-only mount for a new and a returning player. The
// player is told once a session; nothing is lost, nothing doubled (the audit's last flush is what
// a relaunch loads). Needs root for the mounts: skipped without it, failed under CI.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "services/dispather.h"
#include "support/game_process.h"
#include "support/mounts.h"
#include "support/requires.h"
#include "support/temp_dir.h"

namespace mzo::testing {
namespace {

const char* const kFull = "Your device is full: progress is kept until space is freed";
const char* const kCannotWrite = "This device cannot save the game: progress is kept online";

std::vector<std::string> messages(GameProcess& game) {
  std::vector<std::string> out;
  const Json::Value listed = game.send(R"({"cmd":"messages"})");
  for (const auto& m : listed["messages"]) out.push_back(m["message"].asString());
  return out;
}

// The chips of the audit's last completed flush marker ({"flush":true,...}).
int64_t lastFlushedChips(const std::string& audit) {
  std::ifstream in(audit);
  int64_t chips = -1;
  for (std::string line; std::getline(in, line);) {
    Json::Value v = Dispather::parse(line);
    if (v.isObject() && v["flush"].isBool() && v["flush"].asBool()) chips = v["chips"].asInt64();
  }
  return chips;
}

class Disk : public ::testing::Test {
 protected:
  void SetUp() override {
    MZO_REQUIRE(mountable(), "mounting a tmpfs or a read-only folder needs root");
    home_ = dir_.file("home");
    std::filesystem::create_directory(home_);
  }
  TempDir dir_;
  std::string home_;
};

TEST_F(Disk, AFolderThatFillsMidSessionTellsThePlayerOnceAndLosesNothing) {
  auto tmpfs = ScopedMount::tmpfs(home_, "2m");
  ASSERT_TRUE(tmpfs.ok()) << tmpfs.error();
  const std::string audit = dir_.file("audit");
  GameProcess::Options options;
  options.env = {{"MZO_AUDIT", audit}};
  int64_t chips = 0;
  {
    GameProcess game(home_ + "/", {"--scene", "dialogs"}, options);
    ASSERT_TRUE(game.send(R"({"cmd":"ledger","load":true})")["loaded"].asBool());
    chips = game.send(R"({"cmd":"credit","chips":1000})")["chips"].asInt64();
    fillUp(home_);
    for (int i = 0; i < 50 && messages(game).empty(); ++i)
      chips = game.send(R"({"cmd":"credit","chips":500})")["chips"].asInt64();
    ASSERT_EQ(messages(game), std::vector<std::string>{kFull});
    chips = game.send(R"({"cmd":"credit","chips":300})")["chips"].asInt64();
    EXPECT_EQ(messages(game).size(), 1u) << "one message box a session";
    EXPECT_LT(lastFlushedChips(audit), chips) << "the disk took none of it";
    std::filesystem::remove(home_ + "/filler");
    chips = game.send(R"({"cmd":"credit","chips":200})")["chips"].asInt64();
    EXPECT_EQ(lastFlushedChips(audit), chips) << "the next flush after space was freed wrote it all";
    game.kill();
  }
  GameProcess relaunched(home_ + "/", {"--scene", "dialogs"});
  EXPECT_EQ(relaunched.send(R"({"cmd":"ledger","load":true})")["chips"].asInt64(), chips);
  EXPECT_TRUE(messages(relaunched).empty());
}

TEST_F(Disk, AReturningPlayerOnAReadOnlyFolderKeepsTheStoredProgress) {
  {
    GameProcess setup(home_ + "/", {"--scene", "dialogs"});
    ASSERT_TRUE(setup.send(R"({"cmd":"ledger","load":true})")["loaded"].asBool());
    ASSERT_TRUE(setup.send(R"({"cmd":"credit","chips":480000})")["ok"].asBool());
    setup.send(R"({"cmd":"quit"})");
  }
  const std::string seen = dir_.file("seen");
  std::filesystem::create_directory(seen);
  auto ro = ScopedMount::readOnlyBind(home_, seen);
  ASSERT_TRUE(ro.ok()) << ro.error();
  GameProcess game(seen + "/", {"--scene", "dialogs"});
  EXPECT_EQ(game.send(R"({"cmd":"ledger","load":true})")["chips"].asInt64(), 500000) << "read, not set aside";
  game.send(R"({"cmd":"credit","chips":1})");
  EXPECT_EQ(messages(game), std::vector<std::string>{kCannotWrite});
  for (const auto& e : std::filesystem::directory_iterator(home_))
    EXPECT_EQ(e.path().filename().string().find("damaged"), std::string::npos) << e.path();
}

TEST_F(Disk, ANewPlayerOnAReadOnlyFolderIsToldBeforeTheLogin) {
  const std::string seen = dir_.file("seen");
  std::filesystem::create_directory(seen);
  auto ro = ScopedMount::readOnlyBind(home_, seen);
  ASSERT_TRUE(ro.ok()) << ro.error();
  GameProcess game(seen + "/", {});
  Json::Value login = game.send(R"({"cmd":"wait","visible":"btn_loginguest","seconds":20})");
  ASSERT_TRUE(login["ok"].asBool()) << login.toStyledString();
  EXPECT_EQ(messages(game), std::vector<std::string>{kCannotWrite});
  // The store sells nothing: the purchase would land in an account no later launch finds.
  ASSERT_TRUE(game.send(R"({"cmd":"press","name":"btn_loginguest"})")["ok"].asBool());
  ASSERT_TRUE(game.send(R"({"cmd":"wait","scene":"lobby","seconds":30})")["ok"].asBool());
  const int64_t chips = game.send(R"({"cmd":"ledger"})")["chips"].asInt64();
  ASSERT_TRUE(game.send(R"({"cmd":"dialog","name":"store","page":1})")["ok"].asBool());
  game.send(R"({"cmd":"advance","seconds":1})");
  ASSERT_TRUE(game.send(R"({"cmd":"tap","x":960,"y":205})")["ok"].asBool());
  game.send(R"({"cmd":"advance","seconds":2})");
  EXPECT_EQ(game.send(R"({"cmd":"ledger"})")["chips"].asInt64(), chips) << "nothing bought";
}

// The same taps in a folder that writes buy the coins: the refusal above is the folder's.
TEST_F(Disk, TheSameTapsInAFolderThatWritesBuy) {
  GameProcess game(home_ + "/", {});
  ASSERT_TRUE(game.send(R"({"cmd":"wait","visible":"btn_loginguest","seconds":20})")["ok"].asBool());
  ASSERT_TRUE(game.send(R"({"cmd":"press","name":"btn_loginguest"})")["ok"].asBool());
  ASSERT_TRUE(game.send(R"({"cmd":"wait","scene":"lobby","seconds":30})")["ok"].asBool());
  const int64_t chips = game.send(R"({"cmd":"ledger"})")["chips"].asInt64();
  ASSERT_TRUE(game.send(R"({"cmd":"dialog","name":"store","page":1})")["ok"].asBool());
  game.send(R"({"cmd":"advance","seconds":1})");
  ASSERT_TRUE(game.send(R"({"cmd":"tap","x":960,"y":205})")["ok"].asBool());
  int64_t after = chips;
  for (int i = 0; i < 100 && after == chips; ++i) {
    game.send(R"({"cmd":"advance","seconds":0.1})");
    after = game.send(R"({"cmd":"ledger"})")["chips"].asInt64();
  }
  EXPECT_GT(after, chips);
  EXPECT_TRUE(messages(game).empty());
}

}  // namespace
}  // namespace mzo::testing
