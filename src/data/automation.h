#pragma once
// The ledger's automation command:
//   {"cmd":"ledger"}  the balances: {"chips", "gems", "xp", "level", "loaded"} (amounts as numbers)
//   {"cmd":"ledger","load":true}  first loads them from the settings, as a launch without a
//                                 cloud record does
#include <json/value.h>

namespace data {

Json::Value ledgerCommand(const Json::Value& command);
void registerAutomation();

}  // namespace data
