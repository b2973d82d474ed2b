// Nothing created, nothing lost: seeded spins over the ten machines (boosters, free spins,
// bonuses, cascades) with purchases between them; every change of a balance is audited.
#include <cstdlib>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/globals.h"
#include "data/ledger_audit.h"
#include "play/game_fixture.h"

namespace mzo::testing {
namespace {

const std::set<std::string> kWinReasons{"line win", "cascade step", "free spin"};
const std::set<std::string> kKnownReasons{"bet", "booster", "line win", "cascade step", "free spin", "purchase",
                                          "mission reward"};

struct SpinCheck {
  int game = 0;
  int64_t decided = 0;   // multiplier × the engine's payout
  int64_t credited = 0;  // what the ledger was told for it
};

struct Audit {
  std::vector<ledger::Change> changes;
  std::vector<SpinCheck> spins;
};
Audit* current = nullptr;

// A machine that reports each spin's decided win next to the credit the ledger saw for it.
template <class Machine>
class Audited : public Machine {
 public:
  void afterSpin(zanvik::wwSpinConf conf) override {
    pricedWith_ = conf.request.spin_type == 3 ? 1 : this->multiplier();
    Machine::afterSpin(conf);
  }
  void onSpinOver(const zanvik::wwResultConf& r) override {
    const size_t from = current->changes.size();
    Machine::onSpinOver(r);
    if (r.engine_conf.bet == 0) return;  // a drop-down machine's reveal spin is not played
    int64_t payout = r.spin_result.payout;
    if (this->styleType() == 2) {
      payout = 0;
      for (const zanvik::result& step : r.steps) payout += step.payout;
    }
    SpinCheck check{this->gameID(), pricedWith_ * payout, 0};
    for (size_t i = from; i < current->changes.size(); ++i) {
      const ledger::Change& c = current->changes[i];
      if (c.currency == "chips" && kWinReasons.count(c.reason)) check.credited += c.amount;
    }
    current->spins.push_back(check);
  }

 private:
  int64_t pricedWith_ = 1;
};

int spinCount() {
  // MZO_AUDIT_SPINS=10000 for the long run; CI plays a modest count.
  if (const char* n = std::getenv("MZO_AUDIT_SPINS"); n && std::atoi(n) > 0) return std::atoi(n);
#if defined(__SANITIZE_THREAD__)
  return 300;  // every frame runs several times slower under the thread sanitizer
#else
  return 1000;
#endif
}

class LedgerAudit : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    if (!ledger()->isLoaded()) ledger()->_read();
    ledger()->chips = 2'000'000'000;
    ledger()->gems = 1'000'000;
    ledger()->xp = 0;
    current = &audit_;
    ledger::setAuditSink([](const ledger::Change& c) { current->changes.push_back(c); });
    ledger::resetAuditBalances(ledger()->chips, ledger()->gems, ledger()->xp);
  }
  void TearDown() override {
    ledger::setAuditSink({});
    current = nullptr;
    GameTest::TearDown();
  }

  template <class Machine>
  void play(int spins, int round) {
    Machine* g = openAs<Audited<Machine>>();
    advance(10);  // a drop-down machine's opening and reveal spin
    for (int i = 0; i < round % 4; ++i) g->menuIncBet(nullptr);
    for (int i = 0; i < spins; ++i) {
      static const int kBoosters[] = {0, 2, 0, 3, 5, 0, 10};
      g->setBooster(kBoosters[(i + round) % 7]);
      // Now and then a scatter line, so free-spin series are played too.
      if (i % 40 == 17 && (g->gameID() == 2 || g->gameID() == 6)) g->setForcedOnce({"11,1,2", "11,3,4", "11,5,6"});
      g->getSpinButton()->menuNor(nullptr);
      ASSERT_GE(waitIdle(600), 0) << "machine " << g->gameID() << " spin " << i << " never settled";
    }
  }

  Audit audit_;
};

TEST_F(LedgerAudit, EveryCoinGemAndPointIsAccountedForOverTheTenMachines) {
  const int64_t start[] = {ledger()->chips, ledger()->gems, ledger()->xp};
  const int perMachine = std::max(1, spinCount() / 10);
  int orders = 0;
  auto buy = [&](const char* product) {
    const std::string order = "audit-order-" + std::to_string(++orders);
    ledger()->purchaseSuccess(kAPP_PACKAGE + product, order);
    ledger()->purchaseSuccess(kAPP_PACKAGE + product, order);  // the store repeats itself: once only
  };
  for (int round = 0; round < 10; ++round) {
    switch (round) {
      case 0: play<Game1>(perMachine, round); break;
      case 1: play<Game2>(perMachine, round); break;
      case 2: play<Game3>(perMachine, round); break;
      case 3: play<Game4>(perMachine, round); break;
      case 4: play<Game5>(perMachine, round); break;
      case 5: play<Game6>(perMachine, round); break;
      case 6: play<Game7>(perMachine, round); break;
      case 7: play<Game8>(perMachine, round); break;
      case 8: play<Game9>(perMachine, round); break;
      default: play<Game10>(perMachine, round); break;
    }
    if (HasFatalFailure()) return;
    buy(round % 2 ? ".bt001" : ".cp001");
  }

  std::map<std::string, int64_t> credits, debits;
  std::map<std::string, int64_t> byReason;
  for (const ledger::Change& c : audit_.changes) {
    EXPECT_TRUE(kKnownReasons.count(c.reason)) << "unaccounted change: " << c.reason << " " << c.currency << " "
                                               << c.amount << " at frame " << c.frame;
    (c.amount > 0 ? credits : debits)[c.currency] += c.amount;
    byReason[c.reason + " " + c.currency] += c.amount;
  }
  EXPECT_EQ(ledger()->chips, start[0] + credits["chips"] + debits["chips"]);
  EXPECT_EQ(ledger()->gems, start[1] + credits["gems"] + debits["gems"]);
  EXPECT_EQ(ledger()->xp, start[2] + credits["xp"] + debits["xp"]);
  // Each purchase was credited once: five coin packs and five gem packs.
  EXPECT_EQ(byReason["purchase chips"], 5 * ledger()->products[kAPP_PACKAGE + ".cp001"]);
  EXPECT_EQ(byReason["purchase gems"], 5 * ledger()->products[kAPP_PACKAGE + ".bt001"]);

  int mismatched = 0, won = 0, freeSpins = 0;
  std::set<int> machines;
  for (const SpinCheck& s : audit_.spins) {
    machines.insert(s.game);
    won += s.decided > 0;
    if (s.credited != s.decided && ++mismatched <= 5) {
      ADD_FAILURE() << "machine " << s.game << ": decided " << s.decided << ", credited " << s.credited;
    }
  }
  for (const ledger::Change& c : audit_.changes) freeSpins += c.reason == "free spin";
  EXPECT_EQ(mismatched, 0);
  EXPECT_EQ(machines.size(), 10u);
  EXPECT_GE(static_cast<int>(audit_.spins.size()), 10 * perMachine);  // free spins come on top
  EXPECT_GT(won, 0);
  EXPECT_LT(byReason["booster gems"], 0) << "boosters were bought";
  EXPECT_GT(byReason["cascade step chips"], 0);
  RecordProperty("spins", static_cast<int>(audit_.spins.size()));
  RecordProperty("changes", static_cast<int>(audit_.changes.size()));
  std::printf("audit: %zu spins (%d won, %d free-spin credits), %zu changes, %d orders, 0 unaccounted\n",
              audit_.spins.size(), won, freeSpins, audit_.changes.size(), orders);
}

// A balance written past the ledger is caught at the next audited change.
TEST_F(LedgerAudit, AChangeMadePastTheLedgerIsReportedAsUnaccounted) {
  ledger()->chips += 777;
  ledger()->addChips(5, false, "purchase");
  ASSERT_EQ(audit_.changes.size(), 2u);
  EXPECT_EQ(audit_.changes[0].reason, "unaccounted");
  EXPECT_EQ(audit_.changes[0].amount, 777);
  EXPECT_EQ(audit_.changes[1].reason, "purchase");
  EXPECT_EQ(audit_.changes[1].after, ledger()->chips);
  {
    ledger::ReasonScope scope("video");
    ledger()->addChips(1, false);
  }
  ledger()->addGems(1, false);
  ASSERT_EQ(audit_.changes.size(), 4u);
  EXPECT_EQ(audit_.changes[2].reason, "video");
  EXPECT_EQ(audit_.changes[3].reason, "unspecified");
}

}  // namespace
}  // namespace mzo::testing
