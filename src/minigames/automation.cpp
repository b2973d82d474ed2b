#include "minigames/automation.h"

#include <cmath>
#include <cstdlib>
#include <functional>

#include <json/value.h>

#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/data_center.h"
#include "data/user_default_sql.h"
#include "minigames/chest_game.h"
#include "minigames/slot_bonus.h"
#include "minigames/wheel_game.h"
#include "missions/automation.h"
#include "platform/automation/shell.h"
#include "platform/director.h"
#include "platform/label.h"
#include "platform/scene.h"
#include "platform/sprite.h"
#include "platform/texture.h"
#include "ui/scene_table.h"
#include "ui/util.h"

using namespace engine;

namespace {

Json::Value refuse(const std::string& why) {
  Json::Value out(Json::objectValue);
  out["ok"] = false;
  out["error"] = why;
  return out;
}

// Searches depth first, the node itself before its children, and returns the first match or null.
// Derived types match too, so a search for WheelGame also finds an RGame.
template <class T>
T* find(Node* node) {
  if (!node) return nullptr;
  if (auto* hit = dynamic_cast<T*>(node)) return hit;
  for (Node* child : node->getChildren())
    if (T* hit = find<T>(child)) return hit;
  return nullptr;
}

const char* phaseName(CGame::Phase phase) {
  switch (phase) {
    case CGame::Phase::Closed: return "closed";
    case CGame::Phase::Paid: return "paid";
    case CGame::Phase::Shown: return "prize";
    case CGame::Phase::StarPending: return "star";
    case CGame::Phase::Settled: return "settled";
  }
  return "closed";
}

// Plays the running wheel game to its end with the left button and lets it leave.
Json::Value finishWheel(double within) {
  // The wait below looks for the wheel before each 0.1 s step, so within = 2 allows about twenty
  // steps, while 0 advances nothing and takes only what is already running.
  Director* director = Director::getInstance();
  Json::Value out(Json::objectValue);
  // A machine shows its bonus symbols' flight first, then pushes the game through a fade.
  for (double waited = 0; waited < within && !find<WheelGame>(director->getRunningScene()); waited += 0.1)
    director->advance(0.1);
  // Holding a reference keeps the wheel alive after it leaves the scene, because its results are
  // read at the end.
  RefPtr<WheelGame> wheel(find<WheelGame>(director->getRunningScene()));
  if (!wheel) {
    out["finished"] = false;  // nothing to play: not an error, so scripts can ask after any spin
    return out;
  }
  // Each round starts a spin only if the wheel is at rest, then advances 5.25 s; the cap of 100
  // rounds gives up after 525 s on a game that does not end.
  for (int presses = 0; !wheel->isOver() && presses < 100; ++presses) {
    if (!wheel->isSpinning()) wheel->rotate(wheel->leftButton);
    director->advance(5.25);
  }
  // Waits up to 200 steps of 0.1 s, about 20 s, until this very wheel is no longer the one found.
  for (int step = 0; step < 200 && find<WheelGame>(director->getRunningScene()) == wheel.get(); ++step) director->advance(0.1);
  out["finished"] = true;
  out["game"] = dynamic_cast<RGame*>(wheel.get()) ? "reward" : "bonus";
  out["sum"] = Json::Int64(wheel->sum);
  out["win"] = Json::Int64(wheel->win);
  out["spinCount"] = wheel->spinCount;
  return out;
}

// With finish true this plays the game; with false or no finish it only reports. The within value
// is checked only when finish is present, and one that is not a number counts as 0.
Json::Value minigameState(const Json::Value& cmd) {
  if (cmd.isMember("finish")) {
    if (!cmd["finish"].isBool()) return refuse("\"finish\" must be true or false");
    double within = cmd["within"].isNumeric() ? cmd["within"].asDouble() : 0.0;
    // NaN would pass both range comparisons, so isfinite has to reject it.
    if (!std::isfinite(within) || within < 0 || within > 60) return refuse("\"within\" must be 0 … 60 seconds");
    if (cmd["finish"].asBool()) return finishWheel(within);
  }
  Node* running = Director::getInstance()->getRunningScene();
  Json::Value out(Json::objectValue);
  // Chest, wheel and slot are tried in turn, and the first found is the only one reported.
  if (CGame* chest = find<CGame>(running)) {
    out["game"] = "chest";
    out["starCounter"] = chest->starCounter;
    out["trys"] = UserDefaultSQL::getInstance()->getIntegerForKey(keys::cgameTrys, 0);
    out["phase"] = phaseName(chest->phase());
    return out;
  }
  if (WheelGame* wheel = find<WheelGame>(running)) {
    out["game"] = dynamic_cast<RGame*>(wheel) ? "reward" : "bonus";
    out["sum"] = Json::Int64(wheel->sum);
    out["win"] = Json::Int64(wheel->win);
    out["multiplier"] = Json::Int64(wheel->multiplier);
    out["spinCount"] = wheel->spinCount;
    out["rotation"] = wheel->wheelRotation();
    out["spinning"] = wheel->isSpinning();
    out["over"] = wheel->isOver();
    out["segment"] = wheel->lastSegment();
    return out;
  }
  if (SBGame* slot = find<SBGame>(running)) {
    out["game"] = "slot_bonus";
    Json::Value digits(Json::arrayValue);
    for (int d : slot->shownDigits()) digits.append(d);
    out["digits"] = digits;
    out["spinning"] = slot->isSpinning();
    out["prizes"] = slot->reportedPrizes();
    return out;
  }
  return refuse("no mini-game is running");
}

Json::Value seed(const Json::Value& cmd) {
  if (!cmd["value"].isIntegral()) return refuse("\"value\" (an integer) is required");
  // Pinned as well: a scene the shell opens afterwards seeds with it at its start-up.
  Util::setGivenSeed(static_cast<long>(cmd["value"].asInt64()));
  Json::Value out(Json::objectValue);
  out["seed"] = cmd["value"];
  return out;
}

void loadLedger() { DataCenter::sharedCenter()->_read(); }

// A plain scene standing for the machine the bonus game is pushed over.
Scene* bonusOverStandIn() {
  Scene* scene = Scene::create();
  if (Label* label = Label::createWithSystemFont("machine (stand-in)", "arial.ttf", 48)) {
    label->setPosition({kFIXED_WIDTH / 2 + Util::offsetX(), kFIXED_HEIGHT / 2 + Util::offsetY()});
    scene->addChild(label);
  }
  // The push waits for this scene's scheduler, so the bonus lands over this scene and not over the
  // one running while it is built. A null bonus leaves the label showing.
  scene->scheduleOnce([](float) {
    if (Scene* bonus = scenes::open(scenes::Opener::BonusGame)) Director::getInstance()->pushScene(bonus);
  }, 0.0f, "push_bonus");
  return scene;
}

// The slot bonus as the lobby runs it: pressable, its prize credited with saving.
Scene* slotBonusScene() {
  // The sheet is loaded before SBGame::create so its frames are there when the game is built.
  SpriteFrameCache::shared().addSpriteFramesWithFile("0.plist");
  Scene* scene = Scene::create();
  SBGame* slot = SBGame::create();
  if (!slot) return scene;
  slot->setPosition({kFIXED_WIDTH / 2 + Util::offsetX(), kFIXED_HEIGHT / 2 + Util::offsetY()});
  slot->prizeCallback = [](int64_t coins, int gems) {
    DataCenter* ledger = DataCenter::sharedCenter();
    ledger->addChips(coins, false, "slot bonus");
    ledger->addGems(gems, true, "slot bonus");
  };
  Util::cretaeMenuCustom(slot, [slot](Node*) { slot->spin(); }, 1.0f, nullptr, true, true);
  scene->addChild(slot);
  return scene;
}

}  // namespace

namespace minigames {

void registerAutomation() {
  // The bonus_game scene opens its game through this table, so the BonusGame entry must be set
  // before that scene runs.
  scenes::set(scenes::Opener::ChestGame, [](int) { return CGame::scene(); });
  scenes::set(scenes::Opener::RewardGame, [](int) { return RGame::scene(); });
  scenes::set(scenes::Opener::BonusGame, [](int) { return BonusGame::scene(); });
  registerAutomationScene("chest_game", [] {
    loadLedger();
    return CGame::scene();
  });
  registerAutomationScene("reward_game", [] {
    loadLedger();
    missions::ensureLineLoaded();
    return RGame::scene();
  });
  registerAutomationScene("bonus_game", [] {
    loadLedger();
    return bonusOverStandIn();
  });
  registerAutomationScene("slot_bonus", [] {
    loadLedger();
    return slotBonusScene();
  });
  registerAutomationCommand("seed", seed);
  registerAutomationCommand("minigame", minigameState);
}

}  // namespace minigames
