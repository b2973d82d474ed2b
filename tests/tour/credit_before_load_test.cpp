// The shell's credit before the ledger has loaded the stored balances is refused: saving then
// would write a balance of the credit alone over the stored one.
#include <string>

#include <gtest/gtest.h>

#include "support/game_process.h"
#include "support/temp_dir.h"

namespace mzo::testing {
namespace {

TEST(CreditBeforeLoad, IsRefusedAndTheStoredBalanceStands) {
  TempDir home;
  {
    GameProcess setup(home.str(), {"--scene", "dialogs"});
    ASSERT_TRUE(setup.send(R"({"cmd":"set","key":"chips","type":"string","value":"500000"})")["ok"].asBool());
    ASSERT_TRUE(setup.send(R"({"cmd":"flush"})")["ok"].asBool());
    setup.send(R"({"cmd":"quit"})");
  }
  {
    GameProcess early(home.str(), {"--scene", "dialogs"});
    Json::Value refused = early.send(R"({"cmd":"credit","chips":1000})");
    EXPECT_FALSE(refused["ok"].asBool()) << refused.toStyledString();
    EXPECT_EQ(early.send(R"({"cmd":"ledger","load":true})")["chips"].asInt64(), 500000);
    Json::Value credited = early.send(R"({"cmd":"credit","chips":1000})");
    EXPECT_TRUE(credited["ok"].asBool());
    EXPECT_EQ(credited["chips"].asInt64(), 501000) << "once loaded, the credit is taken";
    early.kill();
  }
  GameProcess later(home.str(), {"--scene", "dialogs"});
  EXPECT_EQ(later.send(R"({"cmd":"ledger","load":true})")["chips"].asInt64(), 501000);
}

}  // namespace
}  // namespace mzo::testing
