#include "lobby/automation.h"

#include <cmath>

#include "data/data_center.h"
#include "lobby/lobby.h"
#include "missions/automation.h"
#include "missions/task_manger.h"
#include "platform/automation/shell.h"
#include "platform/director.h"
#include "platform/scene.h"
#include "ui/scene_table.h"
#include "ui/util.h"

namespace lobby {
namespace {

Json::Value refuse(const std::string& why) {
  Json::Value v(Json::objectValue);
  v["ok"] = false;
  v["error"] = why;
  return v;
}

// Depth-first search that tests a node before its children; Lobby1::scene puts the layer below a
// canvas, so the scene's direct children are not enough.
Lobby1* find(engine::Node* node) {
  if (!node) return nullptr;
  if (auto* lobby = dynamic_cast<Lobby1*>(node)) return lobby;
  for (engine::Node* child : node->getChildren())
    if (Lobby1* found = find(child)) return found;
  return nullptr;
}

// 2.0 passes and 2.5 does not, as its floor is 2. The finite test and the upper bound keep the
// later asInt64 in range.
bool wholeAmount(const Json::Value& v) {
  return v.isNumeric() && std::isfinite(v.asDouble()) && v.asDouble() == std::floor(v.asDouble()) && v.asDouble() >= 0 &&
         v.asDouble() <= 1e12;
}

}  // namespace

Json::Value lobbyCommand(const Json::Value& command) {
  Lobby1* lobby = find(engine::Director::getInstance()->getRunningScene());
  if (!lobby) return refuse("the lobby is not the running scene");
  const Json::Value& prize = command["prize"];
  if (!prize.isNull()) {
    if (!prize.isArray() || prize.size() != 2 || !wholeAmount(prize[0]) || !wholeAmount(prize[1]))
      return refuse("\"prize\" must be [coins, gems], whole numbers from 0 to 10^12");
    lobby->creditSlotBonus(prize[0].asInt64(), prize[1].asInt64());
    lobby->onSlotBonusPrize(prize[0].asInt64(), prize[1].asInt64());
  }
  Json::Value answer(Json::objectValue);
  answer["offset"] = lobby->getMapOffset();
  answer["entryOffset"] = lobby->getEntryOffset();
  const int current = TaskManger::getInstance()->getLastTask().taskId();
  answer["current"] = current;
  if (lobby->getNode(current)) answer["currentX"] = lobby->nodeCanvasX(current);
  Json::Value plan(Json::arrayValue);
  for (bool on : lobby->getPopupPlan()) plan.append(on);
  answer["popups"] = plan;
  answer["slotBonusReady"] = lobby->isSlotBonusAreaEnabled();
  answer["roaders"] = static_cast<Json::UInt>(lobby->getRoaders().size());
  answer["dots"] = lobby->getDotCount();
  answer["coins"] = static_cast<Json::Int64>(DataCenter::sharedCenter()->chips);
  answer["gems"] = static_cast<Json::Int64>(DataCenter::sharedCenter()->gems);
  return answer;
}

void registerScenes() {
  scenes::set(scenes::Opener::Lobby, [](int) { return Lobby1::scene(); });
}

void registerAutomation() {
  registerScenes();
  engine::registerAutomationScene("lobby", [] {
    // Creating the scene runs the lobby's init, which uses the mission line straight away, so the
    // line must be loaded first.
    missions::ensureLineLoaded();
    Util::setAllOnStartEx(1920, 1080);
    DataCenter::sharedCenter()->_read();
    return Lobby1::scene();
  });
  engine::registerAutomationCommand("lobby", lobbyCommand);
}

}  // namespace lobby
