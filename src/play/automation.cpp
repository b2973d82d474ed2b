/*
 * Lets the automation shell drive the slot machine scene through JSON commands. A command finds
 * the running Game, checks its arguments, acts on the game, and answers with a JSON object: a
 * refusal with its reason, or a result such as the snapshot built by stateOf. "game" starts a
 * machine; the others need one running and refuse otherwise. The commands advance frames in two
 * places only: "game" takes one step of zero seconds, and "spin" runs frames when asked to wait.
 * registerAutomation must run before the commands and scenes can be used.
 */
#include "play/automation.h"

#include <json/value.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "config/setting_keys.h"
#include "data/data_center.h"
#include "data/user_default_sql.h"
#include "missions/task_manger.h"
#include "play/game.h"
#include "play/soh.h"
#include "play/spin_button.h"
#include "platform/automation/shell.h"
#include "platform/director.h"
#include "platform/log.h"
#include "platform/scene.h"
#include "reels/drop_down.h"
#include "reels/slot_machine.h"
#include "ui/bmfont_ex.h"
#include "ui/menu_item_ex.h"
#include "ui/scene_table.h"

namespace play {
namespace {

using ::engine::Director;

Json::Value refuse(const std::string& why) {
  Json::Value v(Json::objectValue);
  v["ok"] = false;
  v["error"] = why;
  return v;
}

// Looked up again after frames have run, because a step may replace the scene and leave an older
// Game pointer dangling.
Game* runningGame() { return findGame(Director::getInstance()->getRunningScene()); }

// A whole number within [lo, hi], or refuse.
bool readInt(const Json::Value& cmd, const char* key, int64_t lo, int64_t hi, int64_t& out, std::string& error) {
  const Json::Value& v = cmd[key];
  // An absent key returns false and leaves error empty; a bad value returns false and fills it.
  // Callers must check error to tell the two apart.
  if (v.isNull()) return false;
  // isNumeric comes first because asDouble throws for values such as arrays. For a range of 1 to
  // 10, 3.0 passes, while 3.5 and 11 are refused.
  if (!v.isNumeric() || !std::isfinite(v.asDouble()) || v.asDouble() != std::floor(v.asDouble()) ||
      v.asDouble() < static_cast<double>(lo) || v.asDouble() > static_cast<double>(hi)) {
    error = std::string("\"") + key + "\" must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    return false;
  }
  out = v.asInt64();
  return true;
}

// Scenes this folder stands in for until their owners register.
class StandInScene : public ::engine::Scene {
 public:
  static StandInScene* create(const std::string& name, bool popBack) {
    auto* s = ::engine::createAutoreleased<StandInScene>();
    if (s) {
      s->setName(name);
      s->popBack_ = popBack;
    }
    return s;
  }
  const char* getKind() const override { return "StandInScene"; }
  void onEnter() override {
    Scene::onEnter();
    ::engine::log("play: %s is a stand-in scene%s", getName().c_str(), popBack_ ? "; back to the machine" : "");
    // With popBack_ set the scene leaves again as soon as it enters, so the scene beneath it on
    // the stack resumes.
    if (popBack_) Director::getInstance()->popScene();
  }

 private:
  bool popBack_ = false;
};

Json::Value windowOf(zanvik::CCSlotMachine* machine) {
  Json::Value reels(Json::arrayValue);
  if (!machine) return reels;
  for (zanvik::CCReel* reel : machine->reelViews()) {
    Json::Value codes(Json::arrayValue);
    // Codes come from the symbol views, unlike the overload below, which reads a computed result.
    // A hidden view is listed as -1 to keep the positions of the others.
    for (zanvik::CCSymbol* view : reel->views) codes.append(view->isVisible() ? view->symbol.code : -1);
    reels.append(codes);
  }
  return reels;
}

Json::Value windowOf(const zanvik::window& w) {
  Json::Value reels(Json::arrayValue);
  for (const zanvik::reel& reel : w.reels) {
    Json::Value codes(Json::arrayValue);
    for (const zanvik::symbol& s : reel.symbols) codes.append(s.code);
    reels.append(codes);
  }
  return reels;
}

Json::Value resultOf(const zanvik::result& r) {
  Json::Value v(Json::objectValue);
  v["payout"] = static_cast<Json::Int64>(r.payout);
  v["five_of_kind"] = r.five_of_kind;
  v["window"] = windowOf(r.window);
  Json::Value combos(Json::arrayValue);
  for (const auto& w : r.wincombs) combos.append(w.code);
  v["wincombs"] = combos;
  return v;
}

// Some values come from the data and some from the labels that show them, such as spinWin and
// winLabel, so a caller can see whether the display agrees.
Json::Value stateOf(Game* g) {
  Json::Value v(Json::objectValue);
  DataCenter* ledger = DataCenter::sharedCenter();
  v["game"] = g->gameID();
  v["frame"] = static_cast<Json::UInt64>(Director::getInstance()->getTotalFrames());
  v["chips"] = static_cast<Json::Int64>(ledger->chips);
  v["gems"] = static_cast<Json::Int64>(ledger->gems);
  v["xp"] = static_cast<Json::Int64>(ledger->xp);
  v["level"] = ledger->getLevel();
  v["betIndex"] = g->betIndex;
  v["maxBetIndex"] = g->maxBetIndex();
  v["betPerLine"] = static_cast<Json::Int64>(g->betPerLine());
  v["totalBet"] = static_cast<Json::Int64>(g->totalBet());
  v["lines"] = g->lineCount();
  v["booster"] = g->booster;
  // A hidden label gives an empty text, even though its string may still hold an older number.
  v["boosterLabel"] = g->getBoosterLabel()->isVisible() ? g->getBoosterLabel()->getString() : "";
  v["spinWin"] = static_cast<Json::Int64>(g->spinWin);
  v["winLabel"] = static_cast<Json::Int64>(g->getWinLabel()->getCurrentValue());
  v["freeSpinsLeft"] = g->freeSpinsLeft;
  v["freeSpinWin"] = static_cast<Json::Int64>(g->freeSpinWin);
  v["freeSpinCounter"] = static_cast<Json::Int64>(g->getSpinButton()->getCounter()->getCurrentValue());
  v["button"] = g->getSpinButton()->getAppliedStatus();
  v["buttonPending"] = g->getSpinButton()->getStatus();
  v["spinning"] = g->machine && g->machine->spinning;
  v["window"] = windowOf(g->machine);
  // A drop-down view decides every step of its spin when it starts: how many, and which one shows.
  if (auto* dropDown = dynamic_cast<zanvik::CCSlotMachineDropDown*>(g->machine)) {
    Json::Value cascade(Json::objectValue);
    cascade["steps"] = static_cast<Json::UInt>(dropDown->steps.size());
    cascade["step"] = dropDown->step;
    v["cascade"] = cascade;
  }
  if (g->hasLastResult()) {
    const zanvik::wwResultConf& r = g->getLastResult();
    Json::Value last(Json::objectValue);
    last["spin_type"] = r.request.spin_type;
    last["bet"] = static_cast<Json::Int64>(r.request.bet);
    last["with_specials"] = r.engine_conf.with_specials;
    // Family 1 reports one spin_result and other families a list of steps, so a reader of "last"
    // finds one key or the other.
    if (r.engine_conf.family == 1) {
      last["spin_result"] = resultOf(r.spin_result);
    } else {
      Json::Value steps(Json::arrayValue);
      for (const auto& s : r.steps) steps.append(resultOf(s));
      last["steps"] = steps;
    }
    v["last"] = last;
  }
  Json::Value events(Json::arrayValue);
  for (const auto& e : g->getFiredEvents()) {
    Json::Value ev(Json::objectValue);
    ev["code"] = e.code;
    ev["name"] = SOHEvent::nameOf(e.code);
    ev["frame"] = static_cast<Json::UInt64>(e.frame);
    events.append(ev);
  }
  v["events"] = events;
  v["pending"] = g->getSOH() ? g->getSOH()->getPending() : 0;
  Json::Value overlays(Json::arrayValue);
  for (::engine::Node* child : g->getChildren()) {
    if (child->getLocalZOrder() == Game::kDialogZ) overlays.append(child->getKind());
  }
  v["overlays"] = overlays;
  Json::Value mission(Json::objectValue);
  mission["key"] = g->task.key;
  mission["type"] = g->task.type;
  mission["account"] = static_cast<Json::Int64>(g->task.account);
  mission["extra"] = g->task.extra;
  v["mission"] = mission;
  return v;
}

// The test that ends a waiting spin: the button's pending and applied status are both 1, the
// machine is not spinning, no event is pending and the "opening" child is gone. An absent machine
// or SOH counts as quiet.
bool idle(Game* g) {
  CCSpin* spin = g->getSpinButton();
  const bool machineIdle = !g->machine || !g->machine->spinning;
  const int pending = g->getSOH() ? g->getSOH()->getPending() : 0;
  return spin->getStatus() == 1 && spin->getAppliedStatus() == 1 && machineIdle && pending == 0 &&
         !g->getChildByName("opening");
}

// Values take effect one by one as they are read, in the order seed, taskid, chips, gems; a
// refusal stops there and keeps what was already set. The error test after each optional value is
// needed because readInt also returns false for a missing key.
Json::Value cmdGame(const Json::Value& cmd) {
  std::string error;
  int64_t id = 0, seed = 0, taskid = 0, chips = 0, gems = 0;
  if (!readInt(cmd, "id", 1, 10, id, error)) return refuse(error.empty() ? "\"id\" (1 … 10) is required" : error);
  UserDefaultSQL* settings = UserDefaultSQL::getInstance();
  // Seeding comes before the scene is made, so drand48 draws during its construction already
  // follow the seed.
  if (readInt(cmd, "seed", 0, (int64_t(1) << 47), seed, error)) srand48(static_cast<long>(seed));
  if (!error.empty()) return refuse(error);
  if (readInt(cmd, "taskid", 0, 100000, taskid, error)) settings->setIntegerForKey(keys::taskid, static_cast<int32_t>(taskid));
  if (!error.empty()) return refuse(error);
  DataCenter* ledger = DataCenter::sharedCenter();
  if (readInt(cmd, "chips", 0, int64_t(1) << 53, chips, error)) ledger->chips = chips;
  if (!error.empty()) return refuse(error);
  if (readInt(cmd, "gems", 0, int64_t(1) << 53, gems, error)) ledger->gems = gems;
  if (!error.empty()) return refuse(error);
  // Stored before createGameScene, so code that reads the setting while the scene is built finds
  // the new id.
  settings->setIntegerForKey(keys::gameid, static_cast<int32_t>(id));
  ::engine::Scene* scene = createGameScene(static_cast<int>(id));
  if (!scene) return refuse("machine " + std::to_string(id) + " could not be made");
  Director* d = Director::getInstance();
  if (d->getRunningScene()) d->replaceScene(scene);
  else d->runWithScene(scene);
  // A step of zero seconds lets the director take up the new scene before runningGame looks for
  // it.
  d->mainLoop(0);
  Game* g = runningGame();
  if (!g) return refuse("machine " + std::to_string(id) + " is not running");
  return stateOf(g);
}

Json::Value cmdSpin(const Json::Value& cmd) {
  Game* g = runningGame();
  if (!g) return refuse("no machine is running");
  const Json::Value& press = cmd["press"];
  const std::string how = press.isString() ? press.asString() : "normal";
  if (cmd.isMember("forced")) {
    const Json::Value& f = cmd["forced"];
    if (!f.isArray() || f.size() > 5) return refuse("\"forced\" must be a list of at most 5 strings");
    // The entries are checked into a local list first, so a bad one leaves the game's forced list
    // untouched.
    std::vector<std::string> forced;
    for (const auto& entry : f) {
      if (!entry.isString() || entry.asString().size() > 64) return refuse("\"forced\" entries must be short strings");
      forced.push_back(entry.asString());
    }
    g->setForcedOnce(forced);
  }
  CCSpin* spin = g->getSpinButton();
  if (how == "normal") {
    spin->menuNor(spin->getNormalButton());
  } else if (how == "hold") {
    if (spin->getConf().onLongTouchBegins) spin->getConf().onLongTouchBegins(spin->getNormalButton());
    spin->menuNorLong(spin->getNormalButton());
  } else if (how == "auto") {
    spin->menuAuto(spin->getAutoButton());
  } else if (how == "stop") {
    spin->menuStop(spin->getStopButton());
  } else {
    return refuse("\"press\" must be normal, hold, auto or stop");
  }
  const Json::Value& wait = cmd["wait"];
  if (wait.isBool() && wait.asBool()) {
    Director* d = Director::getInstance();
    // One frame runs before the first idle test, because the press may not yet show in the state
    // and the machine would look idle.
    d->mainLoop(static_cast<float>(Director::kFrameSeconds));
    // At most 7200 further frames, two minutes at 60 frames a second. When the limit runs out the
    // state is returned as it stands, without an error.
    for (int f = 0; f < 120 * 60; ++f) {
      g = runningGame();
      if (!g || idle(g)) break;
      d->mainLoop(static_cast<float>(Director::kFrameSeconds));
    }
    g = runningGame();
    // The wait ended in another scene, such as the bonus game, so there is no machine state to
    // give.
    if (!g) {
      Json::Value v(Json::objectValue);
      v["left"] = true;
      return v;
    }
  }
  return stateOf(g);
}

Json::Value cmdState(const Json::Value&) {
  Game* g = runningGame();
  if (!g) return refuse("no machine is running");
  return stateOf(g);
}

Json::Value cmdSoh(const Json::Value& cmd) {
  Game* g = runningGame();
  if (!g) return refuse("no machine is running");
  std::string error;
  int64_t code = 0;
  if (!readInt(cmd, "code", 0, 14, code, error)) return refuse(error.empty() ? "\"code\" (0 … 14) is required" : error);
  SOHEvent event(static_cast<SOHEvent::EventCode>(code), "");
  Director::getInstance()->getEventDispatcher()->dispatchEvent(&event);
  Json::Value v(Json::objectValue);
  v["code"] = static_cast<int>(code);
  v["name"] = event.name;
  return v;
}

Json::Value cmdBooster(const Json::Value& cmd) {
  Game* g = runningGame();
  if (!g) return refuse("no machine is running");
  std::string error;
  int64_t value = 0;
  if (!readInt(cmd, "value", 0, 1000, value, error)) return refuse(error.empty() ? "\"value\" (0 … 1000) is required" : error);
  // 0 clears the booster. The state returned right after can show the new booster beside the
  // label's old text, which changes only when the pulse ends.
  g->setBooster(static_cast<int>(value));
  return stateOf(g);
}

}  // namespace

void registerAutomation() {
  scenes::set(scenes::Opener::Game, [](int id) { return createGameScene(id); });
  // An opener that is already registered is kept; the machine entry above is set in any case.
  if (!scenes::has(scenes::Opener::LoadingLobby)) {
    scenes::set(scenes::Opener::LoadingLobby, [](int) { return StandInScene::create("loading-lobby", false); });
  }
  if (!scenes::has(scenes::Opener::BonusGame)) {
    scenes::set(scenes::Opener::BonusGame, [](int) { return StandInScene::create("bonus-game", true); });
  }
  for (int id = 1; id <= 10; ++id) {
    ::engine::registerAutomationScene("game" + std::to_string(id), [id] {
      // The same order as in cmdGame: setting first, then scene. The id is captured by value, so
      // each scene name keeps its own.
      UserDefaultSQL::getInstance()->setIntegerForKey(keys::gameid, id);
      return createGameScene(id);
    });
  }
  ::engine::registerAutomationCommand("game", cmdGame);
  ::engine::registerAutomationCommand("spin", cmdSpin);
  ::engine::registerAutomationCommand("state", cmdState);
  ::engine::registerAutomationCommand("soh", cmdSoh);
  ::engine::registerAutomationCommand("booster", cmdBooster);
}

}  // namespace play
