// build/bin/mzo killed (SIGKILL) in the middle of a paid spin, on each family of machines: the
// next launch holds the spin's outcome (the debit and the decided win), the same as a run that
// let the spin end. Neither the bet back nor the win lost.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/dispather.h"
#include "support/game_process.h"
#include "support/temp_dir.h"

namespace mzo::testing {
namespace {

struct Balances {
  int64_t chips = 0, gems = 0, xp = 0;
  bool operator==(const Balances&) const = default;
};

Balances of(const Json::Value& ledger) {
  return {ledger["chips"].asInt64(), ledger["gems"].asInt64(), ledger["xp"].asInt64()};
}

std::ostream& operator<<(std::ostream& out, const Balances& b) {
  return out << b.chips << " chips, " << b.gems << " gems, " << b.xp << " xp";
}

// The machine open and idle, the ledger loaded from the settings.
void openMachine(GameProcess& game, int id) {
  ASSERT_TRUE(game.send(R"({"cmd":"ledger","load":true})")["loaded"].asBool());
  ASSERT_TRUE(game.send(R"({"cmd":"game","id":)" + std::to_string(id) + R"(,"seed":7})")["ok"].asBool());
  game.send(R"({"cmd":"advance","seconds":10})");
  ASSERT_TRUE(game.send(R"({"cmd":"wait","visible":"btn_addbet","seconds":5})")["ok"].asBool());
}

// The audit's lines (MZO_AUDIT): changes and flush markers.
std::vector<Json::Value> auditOf(const std::string& path) {
  std::vector<Json::Value> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (Json::Value v = Dispather::parse(line); v.isObject()) lines.push_back(v);
  return lines;
}

class KillMidSpin : public ::testing::TestWithParam<int> {};

TEST_P(KillMidSpin, TheNextLaunchHoldsTheSpinsOutcome) {
  const int id = GetParam();
  constexpr int kSpins = 8;
  // The whole run: the balances after each spin, and the first spin that won more than its bet.
  std::vector<Balances> after;
  {
    TempDir home;
    GameProcess whole(home.str(), {"--seed", "11"});
    openMachine(whole, id);
    after.push_back(of(whole.send(R"({"cmd":"ledger"})")));
    for (int i = 0; i < kSpins && (after.size() < 2 || after.back().chips <= after[after.size() - 2].chips); ++i) {
      Json::Value spun = whole.send(R"({"cmd":"spin","press":"normal","wait":true})");
      ASSERT_TRUE(spun["ok"].asBool()) << "spin " << i + 1 << ": " << spun.toStyledString().substr(0, 600);
      after.push_back(of(whole.send(R"({"cmd":"ledger"})")));
    }
  }
  int winning = 1;
  for (int k = 1; k < static_cast<int>(after.size()); ++k)
    if (after[k].chips > after[k - 1].chips) {
      winning = k;
      break;
    }
  TempDir home;
  GameProcess::Options killedRun, relaunchRun;
  killedRun.env = {{"MZO_AUDIT", home.file("audit.killed")}};
  relaunchRun.env = {{"MZO_AUDIT", home.file("audit.relaunch")}};
  Balances mid;
  {
    GameProcess killed(home.str(), {"--seed", "11"}, killedRun);
    openMachine(killed, id);
    for (int i = 1; i < winning; ++i)
      ASSERT_TRUE(killed.send(R"({"cmd":"spin","press":"normal","wait":true})")["ok"].asBool());
    ASSERT_TRUE(killed.send(R"({"cmd":"spin","press":"normal"})")["ok"].asBool());
    killed.send(R"({"cmd":"advance","seconds":0.5})");
    mid = of(killed.send(R"({"cmd":"ledger"})"));
    EXPECT_LT(mid.chips, after[winning - 1].chips) << "the spin is in flight, its bet taken";
    killed.kill();
  }
  GameProcess relaunched(home.str(), {"--seed", "11"}, relaunchRun);
  const Balances loaded = of(relaunched.send(R"({"cmd":"ledger","load":true})"));
  EXPECT_EQ(loaded, after[winning]) << "machine " << id << ", spin " << winning << " (before it: " << after[winning - 1]
                                    << ")";
  // The audit: the killed run's last written flush holds the debit, and the relaunch pays the
  // decided win once, in one saved credit.
  Json::Value lastFlush;
  for (const auto& line : auditOf(home.file("audit.killed")))
    if (line["flush"].isBool() && line["flush"].asBool()) lastFlush = line;
  EXPECT_EQ(lastFlush["chips"].asInt64(), mid.chips) << "the bet is on disk";
  EXPECT_EQ(lastFlush["xp"].asInt64(), mid.xp);
  int64_t paid = 0;
  int credits = 0;
  for (const auto& line : auditOf(home.file("audit.relaunch")))
    if (line["currency"].asString() == "chips" && line["reason"].asString() != "load") {
      paid += line["amount"].asInt64();
      ++credits;
    }
  EXPECT_EQ(paid, after[winning].chips - mid.chips) << "nothing lost, nothing doubled";
  EXPECT_LE(credits, 1);
}

// Drop-down (cascading) machines 1 and 3, roll-down machines 2, 4 and 9.
INSTANTIATE_TEST_SUITE_P(Machines, KillMidSpin, ::testing::Values(1, 3, 2, 4, 9));

}  // namespace
}  // namespace mzo::testing
