/*
 * Registers four shell commands that open a slot machine's view on its own scene, spin it, stop it
 * and report its state. One Session, created on first use, ties them together: opening a machine
 * replaces the view, id and log, and the other three commands refuse until a view exists.
 * Callbacks wired into the machine's configuration, together with a sound observer, append entries
 * stamped with the frame number while the view runs. The state command returns that log beside the
 * symbols on show and the result or steps.
 */
#include "reels/automation.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "config/globals.h"
#include "platform/automation/shell.h"
#include "platform/director.h"
#include "platform/scene.h"
#include "platform/sprite.h"
#include "reels/draws.h"
#include "reels/drop_down.h"
#include "reels/machine_looks.h"
#include "reels/roll_down.h"
#include "slot/machines.h"
#include "ui/util.h"

namespace reels {

namespace {

using ::engine::Director;

struct Session {
  // Every engine made stays alive: a view on its way out with its scene may still reach it.
  std::vector<std::unique_ptr<zanvik::engine>> engines;
  ::engine::RefPtr<zanvik::CCSlotMachine> view;
  // Set when a machine opens; spinMachine derives the request's family from it, so it must match
  // the view.
  int machine = 0;
  Json::Value log{Json::arrayValue};
};

Session& session() {
  static Session s;
  return s;
}

// Refusals carry "ok" = false and a reason, while the successful answers built here set no "ok"
// field.
Json::Value refuse(const std::string& why) {
  Json::Value a;
  a["ok"] = false;
  a["error"] = why;
  return a;
}

// The entry is a copy, so callers can pass a value they still use. "frame" and "event" are written
// last and replace fields of those names.
void note(const char* event, Json::Value entry = Json::Value(Json::objectValue)) {
  entry["frame"] = static_cast<Json::UInt64>(Director::getInstance()->getTotalFrames());
  entry["event"] = event;
  session().log.append(entry);
}

Json::Value codesOf(const zanvik::reel& r) {
  Json::Value codes(Json::arrayValue);
  for (const auto& s : r.symbols) codes.append(s.code);
  return codes;
}

Json::Value describe(const zanvik::result& r) {
  Json::Value out;
  out["payout"] = static_cast<Json::Int64>(r.payout);
  Json::Value window(Json::arrayValue);
  for (const auto& reel : r.window.reels) window.append(codesOf(reel));
  out["window"] = window;
  Json::Value wins(Json::arrayValue);
  // Losing outcomes are left out, so the length of "wins" is the number of winning outcomes.
  for (const auto& o : r.outcomes) {
    if (!o.is_win) continue;
    Json::Value w;
    Json::Value rows(Json::arrayValue);
    for (int row : o.payline) rows.append(row);
    w["payline"] = rows;
    w["payout"] = static_cast<Json::Int64>(o.payout);
    wins.append(w);
  }
  out["wins"] = wins;
  Json::Value combs(Json::arrayValue);
  for (const auto& w : r.wincombs) combs.append(w.code);
  out["wincombs"] = combs;
  // "clipping" is present only when there is some. JSON names must be strings, so reel 2 with rows
  // 0 and 1 becomes "2": [0, 1].
  if (!r.window.clipping.empty()) {
    Json::Value clipping(Json::objectValue);
    for (const auto& [reel, rows] : r.window.clipping) {
      Json::Value list(Json::arrayValue);
      for (int row : rows) list.append(row);
      clipping[std::to_string(reel)] = list;
    }
    out["clipping"] = clipping;
  }
  return out;
}

// A missing key or a value of another type counts as false, so "debug": 1 does not switch
// debugging on.
bool flag(const Json::Value& c, const char* key) { return c.isMember(key) && c[key].isBool() && c[key].asBool(); }

// Binds the machine's own effects and logs every callback with its frame.
void wire(zanvik::wwMachineConf& conf, int id) {
  for (auto& [code, effect] : conf.symbol_callbacks) {
    // The effect is copied before its slot is overwritten; the wrapper would otherwise call
    // itself. A code with an empty effect still gets its log entry.
    auto inner = effect;
    effect = [inner, code = code](void* view) {
      Json::Value e;
      e["code"] = code;
      note("symbol", e);
      if (inner) inner(view);
    };
  }
  // A machine without a circle effect keeps an empty callback, and then no "circle" entries are
  // logged.
  if (auto inner = conf.on_circle) {
    conf.on_circle = [inner](const std::vector<zanvik::wwPoint>& centres, void* layer, int code) {
      Json::Value e;
      e["code"] = code;
      e["cells"] = static_cast<int>(centres.size());
      note("circle", e);
      inner(centres, layer, code);
    };
  }
  // Entries 11 and 12 are assigned outright, replacing what the configuration held there, and pass
  // the machine id on to the effect.
  conf.wicomb_callbacks[11] = [id](const std::vector<void*>& views) {
    Json::Value e;
    e["symbols"] = static_cast<int>(views.size());
    note("scatters", e);
    showScattersEffect(id, views);
  };
  conf.wicomb_callbacks[12] = [id](const std::vector<void*>& views) {
    Json::Value e;
    e["symbols"] = static_cast<int>(views.size());
    note("bonus", e);
    showBonusEffect(id, views);
  };
  conf.on_spin_over = [](const zanvik::wwResultConf& r) {
    Json::Value e;
    e["steps"] = static_cast<int>(r.steps.size());
    // A spin with steps reports 0 here, because its payouts are logged per round by "round_over".
    // A spin without steps reports its whole payout.
    e["payout"] = static_cast<Json::Int64>(r.steps.empty() ? r.spin_result.payout : 0);
    note("spin_over", e);
  };
  conf.on_round_over = [](int step, const zanvik::result& r) {
    Json::Value e;
    e["step"] = step;
    e["payout"] = static_cast<Json::Int64>(r.payout);
    note("round_over", e);
  };
}

Json::Value openMachine(const Json::Value& c) {
  // All arguments are checked before anything is loaded or seeded, so a refused command leaves the
  // current machine and its log as they were.
  if (!c["machine"].isInt()) return refuse("\"machine\" must be a number 1 … 10");
  const int id = c["machine"].asInt();
  const int style = machineStyle(id);
  if (!style) return refuse("no machine " + std::to_string(id));
  const std::string variant = c["variant"].isString() ? c["variant"].asString() : "";
  if (!variant.empty() && !(variant == "one-row" && style == zanvik::kStyleRollDown) &&
      !(variant == "two" && style == zanvik::kStyleDropDown))
    return refuse("variant \"" + variant + "\" does not fit machine " + std::to_string(id) +
                  " (\"one-row\" on roll-down machines, \"two\" on drop-down ones)");
  if (c.isMember("seed") && !c["seed"].isIntegral()) return refuse("\"seed\" must be an integer");
  const long seed = c.isMember("seed") ? static_cast<long>(c["seed"].asInt64()) : 1;

  auto& s = session();
  loadMachineSheets(id);
  // Seeding comes before the engine and view are built, so draws taken from the drand48 family
  // during the build also repeat for the same seed. Without "seed" the value is 1.
  srand48(seed);
  auto eng = std::make_unique<zanvik::engine>();
  zanvik::prepare_machine(*eng, id);
  zanvik::wwMachineConf conf;
  fillMachineConf(id, conf);
  conf.debug = conf.debug_symbol_rect = conf.debug_symbol_code = conf.debug_reel_rect = flag(c, "debug");
  if (flag(c, "orbit_wild")) {
    conf.orbit_wild = true;
    conf.orbit_wild_code = 10;
  }
  // Has to follow fillMachineConf, whose callbacks it wraps, and precede prepare, which is handed
  // the finished configuration.
  wire(conf, id);

  auto* scene = ::engine::Scene::create();
  auto* canvas = ::engine::LayerColor::create({0, 0, 0, 0}, kFIXED_WIDTH, kFIXED_HEIGHT);
  canvas->setPosition(Util::offsetX(), Util::offsetY());
  scene->addChild(canvas);
  if (auto* bg = ::engine::Sprite::create("game_bg1.png")) {
    bg->setPosition(kFIXED_WIDTH / 2, kFIXED_HEIGHT / 2);
    canvas->addChild(bg);
  }
  auto* layer = ::engine::Layer::create();
  canvas->addChild(layer);
  zanvik::CCSlotMachine* view = createMachineView(id, variant);
  // Taken before eng is moved into the session; the move passes on ownership but leaves the engine
  // at the same address.
  zanvik::engine* engineForView = eng.get();
  buildMachineFrame(layer, id, [&] {
    view->prepare(*engineForView, conf);
    layer->addChild(view);
  });
  // The new engine joins the list and the old ones stay, so releasing the previous view on the
  // next line never leaves it without its engine.
  s.engines.push_back(std::move(eng));
  s.view = view;
  s.machine = id;
  // Emptied after the view is built but before the scene starts, so the log drops entries from the
  // build and keeps those from the first pass of the main loop.
  s.log = Json::Value(Json::arrayValue);
  setSoundObserver([](const std::string& name) {
    Json::Value e;
    e["name"] = name;
    note("sound", e);
  });
  Director* director = Director::getInstance();
  if (director->getRunningScene()) director->replaceScene(scene);
  else director->runWithScene(scene);
  // One pass with zero elapsed time runs before the answer is made, so the frame number reported
  // already includes it.
  director->mainLoop(0);

  Json::Value answer;
  answer["machine"] = id;
  answer["style"] = style;
  answer["rows"] = view->conf.rows;
  answer["reels"] = view->conf.reel_count;
  answer["variant"] = variant;
  answer["frame"] = static_cast<Json::UInt64>(director->getTotalFrames());
  return answer;
}

Json::Value spinMachine(const Json::Value& c) {
  auto& s = session();
  if (!s.view) return refuse("no machine: send {\"cmd\":\"reels\",\"machine\":N} first");
  zanvik::wwSpinConf r;
  if (c.isMember("bet") && !c["bet"].isIntegral()) return refuse("\"bet\" must be an integer");
  if (c.isMember("type") && !(c["type"].isInt() && c["type"].asInt() >= 1 && c["type"].asInt() <= 3))
    return refuse("\"type\" must be 1 (normal), 2 (auto) or 3 (free)");
  r.request.bet = c.isMember("bet") ? c["bet"].asInt64() : 1;
  r.request.spin_type = c.isMember("type") ? c["type"].asInt() : 1;
  r.request.with_specials = flag(c, "specials");
  // Only the shape is checked: a list of strings such as ["1,2,3", "4,5,6"], handed on in reel
  // order.
  if (c.isMember("forced")) {
    if (!c["forced"].isArray()) return refuse("\"forced\" must be a list of comma lists, one per reel");
    for (const auto& reel : c["forced"]) {
      if (!reel.isString()) return refuse("\"forced\" must be a list of comma lists, one per reel");
      r.request.forced.push_back(reel.asString());
    }
  }
  r.request.family = machineStyle(s.machine);
  // Copied last, once bet, type, forced symbols and family are all set, so both requests agree.
  r.engine_conf = r.request;
  Json::Value answer;
  answer["result"] = s.view->spin(r);
  answer["frame"] = static_cast<Json::UInt64>(Director::getInstance()->getTotalFrames());
  return answer;
}

Json::Value state(const Json::Value&) {
  auto& s = session();
  if (!s.view) return refuse("no machine: send {\"cmd\":\"reels\",\"machine\":N} first");
  Json::Value answer;
  answer["frame"] = static_cast<Json::UInt64>(Director::getInstance()->getTotalFrames());
  answer["machine"] = s.machine;
  answer["spinning"] = s.view->spinning;
  Json::Value window(Json::arrayValue);
  for (auto* reel : s.view->reelViews()) {
    Json::Value codes(Json::arrayValue);
    // Both edges count as inside: with a height of 300, views at 0 and 300 are listed and one at
    // -50 is not. While reels move, the count can therefore differ from the row count.
    const float h = reel->conf.reel_size.height;
    for (auto* v : reel->views) {
      // The window as shown: views whose centre lies inside the reel.
      if (v->getPositionY() < 0 || v->getPositionY() > h) continue;
      codes.append(v->symbol.code);
    }
    window.append(codes);
  }
  answer["window"] = window;
  // A roll-down view holds one current result, while a drop-down view holds a list of steps and
  // the index of the present one, so clients must look for "result" or "steps".
  if (auto* roll = dynamic_cast<zanvik::CCSlotMachineRollDown*>(s.view.get())) {
    answer["result"] = describe(roll->current);
  } else if (auto* drop = dynamic_cast<zanvik::CCSlotMachineDropDown*>(s.view.get())) {
    Json::Value steps(Json::arrayValue);
    for (const auto& step : drop->steps) steps.append(describe(step));
    answer["steps"] = steps;
    answer["step"] = drop->step;
  }
  answer["log"] = s.log;
  return answer;
}

}  // namespace

void registerAutomation() {
  ::engine::registerAutomationCommand("reels", openMachine);
  ::engine::registerAutomationCommand("reels_spin", spinMachine);
  ::engine::registerAutomationCommand("reels_stop", [](const Json::Value&) {
    auto& s = session();
    if (!s.view) return refuse("no machine: send {\"cmd\":\"reels\",\"machine\":N} first");
    // The answer follows as soon as stop returns; "spinning" in reels_state tells whether the
    // reels have come to rest.
    s.view->stop();
    Json::Value answer;
    answer["frame"] = static_cast<Json::UInt64>(Director::getInstance()->getTotalFrames());
    return answer;
  });
  ::engine::registerAutomationCommand("reels_state", state);
}

}  // namespace reels
