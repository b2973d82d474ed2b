#include "app/automation.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

#include "app/app_delegate.h"
#include "app/loading.h"
#include "app/lobby_wiring.h"
#include "app/play_wiring.h"
#include "data/data_center.h"
#include "platform/log.h"
#include "platform/automation/shell.h"
#include "platform/director.h"
#include "platform/device.h"
#include "platform/scene.h"
#include "ui/util.h"

namespace app {
namespace {

LaunchOptions& options() {
  static LaunchOptions o;
  return o;
}

// A node of that name whose whole chain of parents is visible.
const engine::Node* shownNode(const engine::Node* node, const std::string& name) {
  // Tested before the name, so a hidden node cuts off its whole subtree. The search goes depth
  // first and returns the first match in child order.
  if (!node || !node->isVisible()) return nullptr;
  if (node->getName() == name) return node;
  for (const engine::Node* child : node->getChildren())
    if (const engine::Node* found = shownNode(child, name)) return found;
  return nullptr;
}

Json::Value waitFor(const Json::Value& command) {
  Json::Value answer(Json::objectValue);
  std::string scene = command["scene"].isString() ? command["scene"].asString() : std::string();
  std::string visible = command["visible"].isString() ? command["visible"].asString() : std::string();
  double seconds = command["seconds"].isNumeric() ? command["seconds"].asDouble() : 10.0;
  // Written as !(seconds > 0) so that a NaN is refused along with zero and negative values.
  if ((scene.empty() && visible.empty()) || !(seconds > 0) || seconds > 600) {
    answer["ok"] = false;
    answer["error"] = "wait needs \"scene\" (or \"visible\": a node name) and \"seconds\" (0 … 600)";
    return answer;
  }
  auto* director = engine::Director::getInstance();
  auto start = std::chrono::steady_clock::now();
  long framesRun = 0;
  auto arrived = [&] {
    engine::Scene* running = director->getRunningScene();
    if (!running || director->isInTransition()) return false;
    // With both names given, the scene alone decides the arrival; the node then only adds "at" to
    // the answer if it is shown.
    if (!scene.empty()) return running->getName() == scene;
    return shownNode(running, visible) != nullptr;
  };
  // Real time: replies from the backend and downloads arrive on their own schedule.
  while (!arrived()) {
    if (director->isEnded()) break;
    auto now = std::chrono::steady_clock::now();
    if (now - start > std::chrono::duration<double>(seconds)) break;
    // Whole frames of 1/60 s, as many as real time has owed since the start.
    long owed = static_cast<long>(std::chrono::duration<double>(now - start).count() / engine::Director::kFrameSeconds);
    // After 0.105 s, 6 frames are owed; if 4 have run, 2 more follow here. Asking arrived() before
    // each frame stops the game at the first one where the target shows.
    for (; framesRun < owed && !arrived(); ++framesRun) director->mainLoop(static_cast<float>(engine::Director::kFrameSeconds));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  engine::Scene* running = director->getRunningScene();
  answer["running"] = running ? running->getName() : std::string();
  answer["waited"] = waited;
  if (!visible.empty() && running) {
    if (const engine::Node* node = shownNode(running, visible)) {
      // Where to tap it: its centre in canvas coordinates.
      engine::Vec2 world = node->convertToWorldSpace({node->getContentSize().width / 2, node->getContentSize().height / 2});
      engine::Vec2 at = engine::AutomationShell::worldToCanvas(world);
      answer["at"].append(at.x);
      answer["at"].append(at.y);
    }
  }
  // Asked afresh, so a timeout and an ended director are reported the same way. On success "ok" is
  // not set here.
  if (!arrived()) {
    answer["ok"] = false;
    answer["error"] = (scene.empty() ? "node \"" + visible + "\" not shown" : "scene \"" + scene + "\" not running") +
                      " after " + std::to_string(seconds) + " s";
  }
  return answer;
}

Json::Value messages(const Json::Value&) {
  Json::Value answer(Json::objectValue);
  Json::Value list(Json::arrayValue);
  for (const auto& box : engine::Device::recordedMessageBoxes()) {
    Json::Value m(Json::objectValue);
    m["title"] = box.title;
    m["message"] = box.message;
    list.append(m);
  }
  answer["messages"] = list;
  return answer;
}

// A saving credit through the ledger, as a win or a purchase makes: {"cmd":"credit","chips":N,"gems":M}.
Json::Value credit(const Json::Value& command) {
  Json::Value answer(Json::objectValue);
  DataCenter* center = DataCenter::sharedCenter();
  if (!center->isLoaded()) {
    // Saving now would write a balance of this credit alone over the stored one, and the cloud's.
    engine::log("credit: the ledger is not loaded yet; nothing credited");
    answer["ok"] = false;
    answer["error"] = "the ledger is not loaded yet; nothing credited";
    return answer;
  }
  int64_t chips = command["chips"].isInt64() ? command["chips"].asInt64() : 0;
  int64_t gems = command["gems"].isInt64() ? command["gems"].asInt64() : 0;
  if (chips) center->addChips(chips, true, "automation");
  if (gems) center->addGems(gems, true, "automation");
  answer["chips"] = static_cast<Json::Int64>(center->chips);
  answer["gems"] = static_cast<Json::Int64>(center->gems);
  return answer;
}

}  // namespace

bool isLaunchOption(const std::string& option) {
  // Has to list the same names as setLaunchOption(), which returns false for others.
  return option == "--backend" || option == "--static" || option == "--seed";
}

bool setLaunchOption(const std::string& option, const std::string& value) {
  if (option == "--backend") {
    options().backendUrl = value;
  } else if (option == "--static") {
    options().configBaseUrl = value;
  } else if (option == "--seed") {
    // Read as 64 bits on every target (long is 32 bits on 32-bit ARM, where strtol would pin
    // a larger seed to LONG_MAX); srand48 keeps the low 32 bits, which a long always holds.
    char* end = nullptr;
    errno = 0;
    long long seed = std::strtoll(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0') {
      std::fprintf(stderr, "mzo: --seed needs an integer, not '%s'\n", value.c_str());
      return false;
    }
    if (errno == ERANGE) {
      std::fprintf(stderr, "mzo: --seed %s lies outside the 64-bit integers\n", value.c_str());
      return false;
    }
    options().seed = static_cast<long>(static_cast<int32_t>(static_cast<uint64_t>(seed) & 0xFFFFFFFFu));
    Util::setGivenSeed(options().seed);
  } else {
    return false;
  }
  return true;
}

void registerAutomation() {
  wirePlayScene();
  wireLobby();
  // options() is read when the scene is made, not at registration, so options set in between still
  // count.
  engine::registerAutomationScene("launch", [] { return AppDelegate::applicationDidFinishLaunching(options()); });
  // A loading screen on its own: the start-up steps it relies on run first, the first scene is dropped.
  auto prepared = [](engine::Scene* (*make)()) {
    // make is captured by value because the parameter is gone once prepared() returns. Seeding
    // follows plugins() and setAllOnStartEx(), as in a launch, but the digest check and the
    // address options play no part here.
    return [make]() -> engine::Scene* {
      AppDelegate::parserDB();
      AppDelegate::plugins();
      Util::setAllOnStartEx(1920, 1080);
      if (options().seed) srand48(*options().seed);
      fillSceneTable();
      return make();
    };
  };
  engine::registerAutomationScene("loading-lobby", prepared(&LoadingLobby::scene));
  engine::registerAutomationScene("loading-game", prepared(&LoadingGame::scene));
  engine::registerAutomationCommand("wait", waitFor);
  engine::registerAutomationCommand("messages", messages);
  engine::registerAutomationCommand("credit", credit);
}

}  // namespace app
