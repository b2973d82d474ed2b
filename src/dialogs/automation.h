#pragma once
// The dialogs' automation command:
//   {"cmd":"dialog","name":N [,"page":P] [,"machine":M] [,"current":C]}  opens dialog N over the
//       running scene, with callbacks that record what they are called with; N is one of
//       store, daily_bonus, promotion, big_sale, go, boost, options, quit, rating, paytable,
//       network, avatar
//   {"cmd":"dialog","events":true}  the recorded calls since the last such request
#include <json/value.h>

namespace dialogs {

Json::Value dialogCommand(const Json::Value& command);
// Registers "dialog" and the ledger's commands (data::registerAutomation).
void registerAutomation();

}  // namespace dialogs
