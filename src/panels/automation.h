#pragma once
// The panels' automation command:
//   {"cmd":"panel","name":"social"|"morecoins"}  opens the panel at the lobby's place over the
//       running scene (nothing when one of that kind is open); the answer counts the refresh
//       calls of every panel opened so far ("refreshes") and lists the message boxes shown since
//       the last answer ("messageBoxes": {"message", "title"})
//   {"cmd":"panel"}                               just the count
#include <json/value.h>

namespace panels {

Json::Value panelCommand(const Json::Value& command);
void registerAutomation();

}  // namespace panels
