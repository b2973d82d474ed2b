#pragma once
// The ledger's automation command:
//   {"cmd":"ledger"}  the balances: {"chips", "gems", "xp", "level"} (amounts as numbers)
#include <json/value.h>

namespace data {

Json::Value ledgerCommand(const Json::Value& command);
void registerAutomation();

}  // namespace data
