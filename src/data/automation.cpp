#include "data/automation.h"

#include "data/data_center.h"
#include "platform/automation/shell.h"

namespace data {

Json::Value ledgerCommand(const Json::Value& command) {
  DataCenter* ledger = DataCenter::sharedCenter();
  // What the loading scene falls back to without a cloud record: the balances of the settings.
  if (command["load"].isBool() && command["load"].asBool()) ledger->readEx(Json::Value());
  Json::Value r(Json::objectValue);
  r["chips"] = Json::Int64(ledger->chips);
  r["gems"] = Json::Int64(ledger->gems);
  r["xp"] = Json::Int64(ledger->xp);
  r["level"] = ledger->getLevel();
  r["loaded"] = ledger->isLoaded();
  return r;
}

void registerAutomation() {
  // The ledger and its "buy" pre-callback exist from launch, before any host reply can arrive.
  DataCenter::sharedCenter();
  engine::registerAutomationCommand("ledger", &ledgerCommand);
}

}  // namespace data
