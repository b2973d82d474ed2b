#include "platform/automation/shell.h"

#include <cxxabi.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <istream>
#include <map>
#include <memory>
#include <set>
#include <ostream>
#include <sstream>
#include <typeinfo>

#include <json/reader.h>
#include <json/writer.h>

#include "platform/action_manager.h"
#include "platform/director.h"
#include "platform/event_dispatcher.h"
#include "platform/game_thread.h"
#include "platform/node.h"
#include "platform/scene.h"
#include "platform/scheduler.h"
#include "platform/texture.h"

namespace engine {

namespace {
std::map<std::string, AutomationHandler>& commands() {
  // Built on first use and never freed, so static initialisers elsewhere can register commands in
  // whatever order they run, and the table outlives them at exit.
  static auto* table = new std::map<std::string, AutomationHandler>();
  return *table;
}

std::map<std::string, std::function<Scene*()>>& scenes() {
  static auto* table = new std::map<std::string, std::function<Scene*()>>();
  return *table;
}

// The line number is not set here: executeLine() adds it to an answer whose "ok" is false.
Json::Value error(const std::string& message) {
  Json::Value v;
  v["ok"] = false;
  v["error"] = message;
  return v;
}

Json::Value ok() {
  Json::Value v;
  v["ok"] = true;
  return v;
}

bool readPoint(const Json::Value& c, Vec2& out, std::string& why) {
  // A missing member reads as null through the const operator[], so this covers absence too. It
  // needs c to be an object, which execute() checks first.
  if (!c["x"].isNumeric() || !c["y"].isNumeric()) {
    why = "\"x\" and \"y\" must be numbers";
    return false;
  }
  out = {c["x"].asFloat(), c["y"].asFloat()};
  // Checked after the conversion, because a number such as 1e300 is valid JSON but does not fit a
  // float.
  if (!std::isfinite(out.x) || !std::isfinite(out.y)) {
    why = "\"x\" and \"y\" must be finite";
    return false;
  }
  return true;
}

Json::Value pair(float a, float b) {
  Json::Value v(Json::arrayValue);
  v.append(a);
  v.append(b);
  return v;
}

// Touch ids the shell uses: tap and touch share one finger unless "id" names another.
constexpr int kShellTouchId = 0;

// An "id" that is absent or not an integer falls back to finger 0 without an error.
int touchId(const Json::Value& c) { return c["id"].isInt() ? c["id"].asInt() : kShellTouchId; }

// Depth first, in drawing order of the children.
const Node* findByName(const Node* node, const std::string& name) {
  // The node is tested before its children, so of several nodes sharing a name the first one met
  // wins, the root included.
  if (node->getName() == name) return node;
  for (const Node* child : node->getChildren())
    if (const Node* found = findByName(child, name)) return found;
  return nullptr;
}
}  // namespace

namespace {
AutomationObserver& observer() {
  static auto* current = new AutomationObserver();
  return *current;
}

// Begin and end reach the observer around every command, whichever way it returns.
class Observed {
 public:
  explicit Observed(const Json::Value& command) : command_(command) {
    if (observer()) observer()(command_, true);
  }
  // The observer is fetched again, not remembered: a command that installs another one sends its
  // end to the new one. It must not throw here, since destructors are noexcept by default and the
  // program would terminate.
  ~Observed() {
    if (observer()) observer()(command_, false);
  }
  Observed(const Observed&) = delete;
  Observed& operator=(const Observed&) = delete;

 private:
  // A reference, not a copy, so the command must outlive this object. In execute() it does, being
  // the caller's argument.
  const Json::Value& command_;
};
}  // namespace

void setAutomationObserver(AutomationObserver next) { observer() = std::move(next); }

void registerAutomationCommand(const std::string& name, AutomationHandler handler) {
  // An empty handler is ignored and leaves an earlier registration in place; a non-empty one
  // replaces it.
  if (handler) commands()[name] = std::move(handler);
}

void unregisterAutomationCommand(const std::string& name) { commands().erase(name); }

std::vector<std::string> automationCommandNames() {
  // Must be kept in step with the branches of execute() by hand. Registered names follow in their
  // own sorted order, so the list as a whole is not sorted.
  std::vector<std::string> names = {"advance", "commands", "counts", "frames", "key", "quit", "scene", "tap", "touch", "tree"};
  for (auto& [name, handler] : commands()) names.push_back(name);
  return names;
}

void registerAutomationScene(const std::string& name, std::function<Scene*()> factory) {
  if (factory) scenes()[name] = std::move(factory);
}

Scene* createAutomationScene(const std::string& name) {
  // Null means an unknown name, but a factory may return null as well; the "scene" command treats
  // both alike.
  auto it = scenes().find(name);
  return it == scenes().end() ? nullptr : it->second();
}

std::vector<std::string> automationSceneNames() {
  std::vector<std::string> names;
  for (auto& [name, factory] : scenes()) names.push_back(name);
  return names;
}

namespace {
std::string& outputFolder() {
  static auto* folder = new std::string();
  return *folder;
}
}  // namespace

void setAutomationOutputFolder(const std::string& folder) { outputFolder() = folder; }

std::string automationOutputPath(const std::string& path) {
  // With the folder "/tmp/out", "a.png" becomes "/tmp/out/a.png", while "/x/a.png" stays as it is.
  // Testing for an empty folder first is also what makes back() valid below.
  if (outputFolder().empty() || path.empty() || path.front() == '/') return path;
  return outputFolder() + (outputFolder().back() == '/' ? "" : "/") + path;
}

Json::Value automationCounts() {
  Director* d = Director::getInstance();
  Json::Value v(Json::objectValue);
  v["nodes"] = static_cast<Json::UInt64>(Node::liveCount());
  v["textures"] = static_cast<Json::UInt64>(Texture2D::liveCount());
  v["texture_bytes"] = static_cast<Json::UInt64>(Texture2D::liveBytes());
  // Textures the cache does not hold: the cache only grows with pictures not shown before,
  // these are what a leak would add to (font pages and label textures are among them).
  size_t uncached = 0;
  uint64_t uncachedBytes = 0;
  const TextureCache& cache = TextureCache::shared();
  for (const Texture2D* t : Texture2D::liveTextures()) {
    // The pointers are compared because a texture can carry a cached name without being the
    // texture the cache holds.
    if (cache.getTextureForKey(t->getName()) == t) continue;
    ++uncached;
    uncachedBytes += t->getBytes();
  }
  v["uncached_textures"] = static_cast<Json::UInt64>(uncached);
  v["uncached_bytes"] = static_cast<Json::UInt64>(uncachedBytes);
  v["listeners"] = static_cast<Json::UInt64>(d->getEventDispatcher()->listenerCount());
  v["scheduled"] = static_cast<Json::UInt64>(d->getScheduler()->timerCount());
  v["actions"] = static_cast<Json::UInt64>(d->getActionManager()->getNumberOfRunningActions());
  return v;
}

namespace {
// A "Name:   123 kB" line of /proc/self/status.
long statusKiB(const char* field) {
  // Where this file does not exist the loop reads nothing and the result is -1, the same as for a
  // field that is not found.
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(status, line)) {
    // The colon must follow the name directly, so a longer field with the same beginning does not
    // match. "VmRSS:   5120 kB" gives 5120, since %ld skips the blanks.
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') {
      long kib = -1;
      return std::sscanf(line.c_str() + n + 1, "%ld", &kib) == 1 ? kib : -1;
    }
  }
  return -1;
}
}  // namespace

namespace {
// The node's own class (many game nodes keep the engine's kind), demangled.
std::string typeName(const Node* node) {
  const char* mangled = typeid(*node).name();
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && plain ? plain : mangled;
  // __cxa_demangle allocates with malloc, so the buffer is released with free, which also accepts
  // the null of a failed call. The text has been copied into name by then.
  std::free(plain);
  return name;
}
}  // namespace

long residentKiB() { return statusKiB("VmRSS"); }
long peakResidentKiB() { return statusKiB("VmHWM"); }

Vec2 AutomationShell::canvasToWorld(Vec2 p) {
  Size win = Director::getInstance()->getWinSize();
  // The canvas sits centred in the window, so half the difference is added: in a window 200 units
  // wider than the canvas, x = 10 becomes 110. worldToCanvas() must stay the exact inverse.
  return p + Vec2((win.width - kCanvasWidth) / 2, (win.height - kCanvasHeight) / 2);
}

Vec2 AutomationShell::worldToCanvas(Vec2 p) {
  Size win = Director::getInstance()->getWinSize();
  return p - Vec2((win.width - kCanvasWidth) / 2, (win.height - kCanvasHeight) / 2);
}

Json::Value AutomationShell::describeTree(const Node* node) {
  Json::Value v(Json::objectValue);
  // A null node gives JSON null, which is what "tree" answers when no scene is running.
  if (!node) return Json::Value();
  v["kind"] = node->getKind();
  v["name"] = node->getName();
  v["tag"] = node->getTag();
  Vec2 at = worldToCanvas(node->convertToWorldSpaceAR({0, 0}));
  v["position"] = pair(at.x, at.y);
  v["size"] = pair(node->getContentSize().width, node->getContentSize().height);
  v["visible"] = node->isVisible();
  v["opacity"] = node->getDisplayedOpacity();
  node->describe(v);
  const auto& children = node->getChildren();
  if (!children.empty()) {
    Json::Value list(Json::arrayValue);
    for (const Node* child : children) list.append(describeTree(child));
    v["children"] = list;
  }
  return v;
}

Json::Value AutomationShell::execute(const Json::Value& c) {
  if (!c.isObject() || !c["cmd"].isString()) return error("a command is an object with a \"cmd\" string");
  Observed observed(c);
  const std::string cmd = c["cmd"].asString();
  Director* director = Director::getInstance();
  std::string why;
  if (cmd == "advance") {
    if (!c["seconds"].isNumeric()) return error("\"seconds\" must be a number");
    double s = c["seconds"].asDouble();
    if (!std::isfinite(s) || s < 0 || s > 3600) return error("\"seconds\" must be between 0 and 3600");
    director->advance(s);
    Json::Value v = ok();
    v["frames"] = static_cast<Json::UInt64>(director->getTotalFrames());
    v["time"] = director->getTotalTime();
    return v;
  }
  if (cmd == "tap") {
    Vec2 p;
    if (!readPoint(c, p, why)) return error(why);
    Vec2 w = canvasToWorld(p);
    auto* d = director->getEventDispatcher();
    bool claimed = d->dispatchTouch(EventTouch::Phase::Began, touchId(c), w);
    d->dispatchTouch(EventTouch::Phase::Ended, touchId(c), w);
    Json::Value v = ok();
    v["claimed"] = claimed;
    return v;
  }
  if (cmd == "touch") {
    Vec2 p;
    if (!readPoint(c, p, why)) return error(why);
    const std::string phase = c["phase"].isString() ? c["phase"].asString() : "";
    EventTouch::Phase ph;
    if (phase == "began") ph = EventTouch::Phase::Began;
    else if (phase == "moved") ph = EventTouch::Phase::Moved;
    else if (phase == "ended") ph = EventTouch::Phase::Ended;
    else if (phase == "cancelled") ph = EventTouch::Phase::Cancelled;
    else return error("\"phase\" must be \"began\", \"moved\", \"ended\" or \"cancelled\"");
    Json::Value v = ok();
    v["claimed"] = director->getEventDispatcher()->dispatchTouch(ph, touchId(c), canvasToWorld(p));
    return v;
  }
  if (cmd == "key") {
    if (!c["code"].isInt()) return error("\"code\" must be an integer");
    auto* d = director->getEventDispatcher();
    d->dispatchKey(c["code"].asInt(), true);
    d->dispatchKey(c["code"].asInt(), false);
    return ok();
  }
  if (cmd == "tree") {
    const Node* root = director->getRunningScene();
    if (c.isMember("name")) {
      if (!c["name"].isString()) return error("\"name\" must be a string");
      root = root ? findByName(root, c["name"].asString()) : nullptr;
      if (!root) return error("no node named \"" + c["name"].asString() + "\" in the running scene");
    }
    Json::Value v = ok();
    v["tree"] = describeTree(root);
    v["counts"] = automationCounts();
    return v;
  }
  if (cmd == "counts") {
    Json::Value v = ok();
    v["counts"] = automationCounts();
    v["rss_kib"] = static_cast<Json::Int64>(residentKiB());
    v["peak_rss_kib"] = static_cast<Json::Int64>(peakResidentKiB());
    // Exceptions caught so far (commands and posted tasks): each one a fault the answers hide.
    v["errors"] = static_cast<Json::UInt64>(caughtErrorCount());
    if (caughtErrorCount() > 0) v["last_error"] = lastCaughtError();
    if (c["detached"].isBool() && c["detached"].asBool()) {
      // Live nodes outside the running scene's tree, by kind and by the kind of their root.
      std::set<const Node*> inTree;
      std::vector<const Node*> stack;
      if (director->getRunningScene()) stack.push_back(director->getRunningScene());
      while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        inTree.insert(n);
        for (const Node* child : n->getChildren()) stack.push_back(child);
      }
      std::map<std::string, int> tally;
      for (const Node* n : Node::liveNodes()) {
        if (inTree.count(n)) continue;
        const Node* root = n;
        while (root->getParent()) root = root->getParent();
        std::string key = typeName(n) + (n->getName().empty() ? "" : " " + n->getName());
        if (root != n) key += " in " + typeName(root) + (root->getName().empty() ? "" : " " + root->getName());
        ++tally[key];
      }
      v["detached"] = Json::Value(Json::objectValue);
      for (const auto& [key, n] : tally) v["detached"][key] = n;
    }
    if (c["pictures"].isBool() && c["pictures"].asBool()) {
      v["pictures"] = Json::Value(Json::arrayValue);
      const auto cached = TextureCache::shared().names();
      for (const auto& name : cached) v["pictures"].append(name);
      // Live textures the cache does not name: fonts' pages, labels, pictures someone holds on to.
      std::map<std::string, int> others;
      for (const Texture2D* t : Texture2D::liveTextures()) {
        const std::string& name = t->getName();
        if (!std::binary_search(cached.begin(), cached.end(), name) || TextureCache::shared().getTextureForKey(name) != t)
          ++others[name.empty() ? "(unnamed)" : name];
      }
      v["uncached"] = Json::Value(Json::objectValue);
      for (const auto& [name, n] : others) v["uncached"][name] = n;
    }
    if (c["timers"].isBool() && c["timers"].asBool()) {
      v["timers"] = Json::Value(Json::arrayValue);
      for (const auto& key : director->getScheduler()->timerKeys()) v["timers"].append(key);
    }
    return v;
  }
  if (cmd == "frames") {
    // Wall time of whole frames (update, draw, pool, and the renderer done drawing) on the
    // manual clock, for benchmarks.
    if (!c["count"].isInt() || c["count"].asInt() < 1 || c["count"].asInt() > 216000)
      return error("\"count\" must be a whole number from 1 to 216000");
    const int count = c["count"].asInt();
    std::vector<double> ms;
    ms.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      auto start = std::chrono::steady_clock::now();
      director->mainLoop(static_cast<float>(Director::kFrameSeconds));
      if (Renderer* r = director->getRenderer()) r->finish();
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    double total = 0;
    for (double x : ms) total += x;
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<size_t>(q * static_cast<double>(ms.size())))]; };
    Json::Value v = ok();
    v["count"] = count;
    v["median_ms"] = at(0.5);
    v["p99_ms"] = at(0.99);
    v["max_ms"] = ms.back();
    v["mean_ms"] = total / count;
    v["frames"] = static_cast<Json::UInt64>(director->getTotalFrames());
    return v;
  }
  if (cmd == "scene") {
    std::string name = c["name"].isString() ? c["name"].asString() : "";
    Scene* scene = name.empty() ? nullptr : createAutomationScene(name);
    if (!scene) return error("no scene named \"" + name + "\"");
    if (director->getRunningScene()) director->replaceScene(scene);
    else director->runWithScene(scene);
    // At once, so the next command sees it; without a frame, so the replaced scene runs no more
    // (an update of it would draw from the generator after the new scene was made).
    director->applySceneChanges();
    Json::Value v = ok();
    v["scene"] = name;
    return v;
  }
  if (cmd == "commands") {
    Json::Value v = ok();
    v["commands"] = Json::Value(Json::arrayValue);
    for (const auto& name : automationCommandNames()) v["commands"].append(name);
    return v;
  }
  if (cmd == "quit") {
    quit_ = true;
    return ok();
  }
  auto it = commands().find(cmd);
  if (it == commands().end()) return error("unknown command \"" + cmd + "\"");
  Json::Value answer;
  try {
    answer = it->second(c);
  } catch (const std::exception& e) {
    noteCaughtError("shell: \"" + cmd + "\" failed: " + e.what());
    return error(std::string("command failed: ") + e.what());
  } catch (...) {
    noteCaughtError("shell: \"" + cmd + "\" failed with an unknown exception");
    return error("command failed");
  }
  if (!answer.isObject()) {
    Json::Value wrapped = ok();
    if (!answer.isNull()) wrapped["result"] = answer;
    return wrapped;
  }
  if (!answer.isMember("ok")) answer["ok"] = true;
  return answer;
}

Json::Value AutomationShell::executeLine(const std::string& line, int lineNumber) {
  Json::CharReaderBuilder builder;
  Json::CharReaderBuilder::strictMode(&builder.settings_);
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value command;
  std::string errors;
  Json::Value answer;
  bool parsed = false;
  try {
    // jsoncpp throws rather than fails on nesting deeper than its stack limit.
    parsed = reader->parse(line.data(), line.data() + line.size(), &command, &errors);
  } catch (const std::exception&) {
    parsed = false;
  }
  if (!parsed) {
    answer = error("not valid JSON");
  } else {
    // A field of the wrong kind (an object where text is expected) throws inside jsoncpp.
    try {
      answer = execute(command);
    } catch (const std::exception& e) {
      noteCaughtError(std::string("shell: line ") + std::to_string(lineNumber) + " threw: " + e.what());
      answer = error(std::string("bad command: ") + e.what());
    }
  }
  if (!answer.isObject()) answer = error("the command gave no answer");
  if (!answer["ok"].isBool())
    answer["ok"] = answer["ok"].isConvertibleTo(Json::booleanValue) && !answer["ok"].isNull() && answer["ok"].asBool();
  if (!answer["ok"].asBool()) answer["line"] = lineNumber;
  return answer;
}

int AutomationShell::run(std::istream& in, std::ostream& out) {
  Json::StreamWriterBuilder writer;
  // An empty indentation keeps each answer on a single line, so a reader can split the output at
  // newlines.
  writer["indentation"] = "";
  bool failed = false;
  std::string line;
  int number = 0;
  while (!quit_ && std::getline(in, line)) {
    // Counted before blank lines are skipped, so the number in an error matches the line in the
    // input.
    ++number;
    // The "\r" covers input with Windows line ends, where getline leaves it on an otherwise empty
    // line.
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    Json::Value answer = executeLine(line, number);
    if (!answer["ok"].asBool()) failed = true;
    // Flushed per answer, so a program at the other end of a pipe can wait for it before sending
    // the next command.
    out << Json::writeString(writer, answer) << '\n' << std::flush;
  }
  // A failed command does not end the session; it only turns the final result into 1.
  return failed ? 1 : 0;
}

}  // namespace engine
