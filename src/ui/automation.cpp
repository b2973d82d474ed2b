/*
 * Adds an automation command that opens a scene by name: the name is looked up in a table, the
 * scene is built for an optional id, and the director shows it before the answer is returned.
 */
#include "ui/automation.h"

#include <string>
#include <utility>

#include <json/value.h>

#include "platform/automation/shell.h"
#include "platform/director.h"
#include "ui/scene_table.h"

namespace ui {
namespace {

constexpr std::pair<const char*, scenes::Opener> kOpeners[] = {
    {"loading-lobby", scenes::Opener::LoadingLobby}, {"loading-game", scenes::Opener::LoadingGame},
    {"lobby", scenes::Opener::Lobby},                {"game", scenes::Opener::Game},
    {"chest-game", scenes::Opener::ChestGame},       {"reward-game", scenes::Opener::RewardGame},
    {"bonus-game", scenes::Opener::BonusGame},
};

Json::Value failure(const std::string& error) {
  Json::Value r(Json::objectValue);
  r["ok"] = false;
  r["error"] = error;
  return r;
}

Json::Value openScene(const Json::Value& c) {
  std::string which = c["scene"].isString() ? c["scene"].asString() : "";
  const scenes::Opener* opener = nullptr;
  for (const auto& [name, value] : kOpeners)
    if (which == name) opener = &value;
  if (!opener) return failure("\"scene\" must name an entry of the scene table");
  if (c.isMember("id") && !c["id"].isInt()) return failure("\"id\" must be an integer");
  // A missing id becomes 0; one that is present but no integer has already been refused.
  int id = c.get("id", 0).asInt();
  engine::Scene* scene = scenes::open(*opener, id);
  if (!scene) return failure("No avaliable game");
  engine::Director* director = engine::Director::getInstance();
  // With no running scene the director has to be started with this one. The bonus game is pushed,
  // which keeps the scene beneath it to return to, while the others replace the running scene.
  if (!director->getRunningScene()) director->runWithScene(scene);
  else if (*opener == scenes::Opener::BonusGame) director->pushScene(scene);
  else director->replaceScene(scene);
  director->mainLoop(0);
  Json::Value r(Json::objectValue);
  r["scene"] = which;
  r["id"] = id;
  return r;
}

}  // namespace

void registerAutomation() {
  engine::registerAutomationCommand("open", openScene);
}

}  // namespace ui
