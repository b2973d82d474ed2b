/*
 * Drives scripted tours of the game with commands that take and return JSON and run further
 * commands through an AutomationShell. An expect compares another command's answer with conditions
 * and adds the values that held to a shared text, which the next stop takes over as the record
 * under its picture. Each completed stop appends a line to stops.jsonl and rebuilds index.html
 * from that file. Remembered values live in a file of their own, so a later expect can compare
 * against them. The draw command sets the pixel renderer aside, and a stop puts it back for the
 * one frame it photographs.
 */
#include "tour/automation.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <json/reader.h>
#include <json/writer.h>

#include "platform/automation/shell.h"
#include "platform/backends/headless/headless_renderer.h"
#include "platform/director.h"
#include "platform/scene.h"
#include "platform/storage/file_utils.h"

namespace tour {
namespace {

// The successful answers of expect, stop and draw carry no "ok" member, so a caller must treat an
// answer as failed only when "ok" is present and false.
Json::Value failure(const std::string& why) {
  Json::Value v(Json::objectValue);
  v["ok"] = false;
  v["error"] = why;
  return v;
}

// Empty indentation keeps the value on one line, which stops.jsonl depends on: writeIndex reads it
// back with one getline per stop.
std::string compact(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// The parser's error text is dropped. Callers learn only that the text was no JSON, which includes
// empty text, and then fall back or skip.
bool parse(const std::string& text, Json::Value& out) {
  Json::CharReaderBuilder b;
  std::string errors;
  std::istringstream in(text);
  return Json::parseFromStream(b, in, &out, &errors);
}

// "mission.account" → answer["mission"]["account"]; array indices are numbers ("steps.0").
const Json::Value* lookUp(const Json::Value& answer, const std::string& path) {
  // The walk moves a pointer through the answer without copying, so the result is valid only while
  // the answer lives and is unchanged. For "steps.0" the first round takes "steps" up to the dot
  // at 5, and the second starts at 6, takes "0" and stops as no dot follows.
  const Json::Value* at = &answer;
  size_t from = 0;
  while (from <= path.size()) {
    size_t dot = path.find('.', from);
    std::string part = path.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
    if (at->isObject() && at->isMember(part)) {
      at = &(*at)[part];
    } else if (at->isArray() && !part.empty() && part.find_first_not_of("0123456789") == std::string::npos &&
               std::stoul(part) < at->size()) {
      // The digits-only test has to come before std::stoul, which throws on text that does not
      // start with a number. An index at or past the array's size ends the lookup with null, like
      // a missing member.
      at = &(*at)[static_cast<Json::ArrayIndex>(std::stoul(part))];
    } else {
      return nullptr;
    }
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  return at;
}

bool sameValue(const Json::Value& a, const Json::Value& b) {
  // Json::Value's own == also compares the stored type, so 5 and 5.0 would differ. Numbers are
  // therefore compared by value, whole ones as 64-bit integers because a double cannot hold every
  // integer above 2^53.
  if (a.isNumeric() && b.isNumeric() && !a.isBool() && !b.isBool()) {
    if (a.isIntegral() && b.isIntegral()) return a.asInt64() == b.asInt64();
    return a.asDouble() == b.asDouble();
  }
  return a == b;
}

// Text holding a piece, or an array with an element that matches (an object: those members).
bool contains(const Json::Value& actual, const Json::Value& want) {
  if (actual.isString()) return want.isString() && actual.asString().find(want.asString()) != std::string::npos;
  if (!actual.isArray()) return false;
  for (const Json::Value& element : actual) {
    if (!want.isObject()) {
      if (sameValue(element, want)) return true;
      continue;
    }
    // Starting from isObject() lets && skip element[name] for elements that are not objects. A
    // member the element lacks reads as null, so it matches only a wanted null.
    bool all = element.isObject();
    for (const std::string& name : want.getMemberNames()) all = all && sameValue(element[name], want[name]);
    if (all) return true;
  }
  return false;
}

// One condition on one value: a plain value means equality, an object holds operators.
bool holds(const Json::Value& actual, const Json::Value& expected, std::string& why) {
  // An object is read as a set of operators, so comparing with an object as a value takes the form
  // {"==": {...}}.
  if (!expected.isObject()) {
    if (sameValue(actual, expected)) return true;
    why = "is " + compact(actual) + ", expected " + compact(expected);
    return false;
  }
  // The operators are joined by "and": {">=": 1, "<": 10} accepts 1 to just below 10. The first
  // one that fails supplies the reason, and an empty object accepts any value.
  for (const std::string& op : expected.getMemberNames()) {
    const Json::Value& want = expected[op];
    bool ok = false;
    if (op == "==") {
      ok = sameValue(actual, want);
    } else if (op == "!=") {
      ok = !sameValue(actual, want);
    } else if (op == "contains") {
      ok = contains(actual, want);
    } else if (actual.isNumeric() && want.isNumeric()) {
      // Ordering needs numbers on both sides. For other types ok stays false, so the condition
      // fails with the usual message.
      const double a = actual.asDouble(), w = want.asDouble();
      if (op == "<") ok = a < w;
      else if (op == "<=") ok = a <= w;
      else if (op == ">") ok = a > w;
      else if (op == ">=") ok = a >= w;
      else {
        why = "unknown operator \"" + op + "\"";
        return false;
      }
    }
    if (!ok) {
      why = "is " + compact(actual) + ", expected " + op + " " + compact(want);
      return false;
    }
  }
  return true;
}

// A node without a "visible" member counts as hidden, since null converts to false. Names are
// gathered parent first, and a name used by several nodes appears several times.
void collectNames(const Json::Value& tree, std::vector<std::string>& names) {
  if (!tree.isObject() || !tree["visible"].asBool()) return;  // hidden with its subtree
  if (tree["name"].isString() && !tree["name"].asString().empty()) {
    names.push_back(tree["name"].asString());
  }
  for (const Json::Value& child : tree["children"]) collectNames(child, names);
}

std::string memoryPath() { return engine::FileUtils::shared().getWritablePath() + "tour_memory"; }

// A missing or unreadable file gives an empty object, so the first expect that remembers something
// needs no setup and callers can index the result directly.
Json::Value readMemory() {
  std::ifstream in(memoryPath());
  std::stringstream text;
  text << in.rdbuf();
  Json::Value memory;
  if (!parse(text.str(), memory) || !memory.isObject()) memory = Json::Value(Json::objectValue);
  return memory;
}

// Replaces the whole file, so a caller must read the memory first and change only its own label.
// Writing beside the file and renaming keeps a half-written text from taking its place.
void writeMemory(const Json::Value& memory) {
  const std::string path = memoryPath();
  {
    // The inner block closes the stream, and so flushes it, before the rename.
    std::ofstream out(path + ".tmp", std::ios::trunc);
    out << compact(memory) << "\n";
  }
  // With an error_code the rename reports failure without throwing. The result is not passed on to
  // the caller.
  std::error_code ec;
  std::filesystem::rename(path + ".tmp", path, ec);
}

// Works one character at a time on the source, so an inserted & is not escaped again: a<b becomes
// a&lt;b. The quote is covered because captions also go into a double-quoted alt attribute.
std::string escapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A stop's name becomes a file name: letters, digits, '-' and '_' only.
bool plainName(const std::string& name) {
  // The name is pasted into "tour/NAME.png". Without dots and slashes it can neither leave that
  // folder nor change the extension.
  if (name.empty() || name.size() > 64) return false;
  for (char c : name) {
    // std::isalnum is undefined for negative values, which a plain char may hold for bytes above
    // 127, hence the cast.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  }
  return true;
}

// Builds the page anew from every line of stops.jsonl, so stops already in the folder stay listed.
// Lines that do not parse to an object are skipped and take no number. The figures are collected
// first because the heading needs the final count.
void writeIndex(const std::string& folder) {
  std::ifstream in(folder + "/stops.jsonl");
  std::string line, items;
  int count = 0;
  while (std::getline(in, line)) {
    Json::Value stop;
    if (!parse(line, stop) || !stop.isObject()) continue;
    ++count;
    const std::string caption = escapeHtml(stop["caption"].asString());
    items += "<figure><figcaption>" + std::to_string(count) + ". " + caption + "</figcaption>";
    if (stop["picture"].isString()) {
      items += "<img src=\"" + escapeHtml(stop["picture"].asString()) + "\" alt=\"" + caption + "\">";
    } else {
      items += "<p>(no picture: this run did not draw)</p>";
    }
    const Json::Value& ledger = stop["ledger"];
    items += "<p class=\"where\">scene " + escapeHtml(stop["scene"].asString()) + " · coins " + compact(ledger["chips"]) +
             " · gems " + compact(ledger["gems"]) + " · level " + compact(ledger["level"]) + " · mission " +
             escapeHtml(stop["mission"]["key"].asString()) + " (" + compact(stop["mission"]["account"]) + " to go)</p>";
    items += "<p class=\"checks\">" + escapeHtml(stop["checks"].asString()) + "</p></figure>\n";
  }
  std::ofstream out(folder + "/index.html.tmp", std::ios::trunc);
  out << "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>mzo tour</title><style>"
         "body{font-family:sans-serif;background:#222;color:#eee;margin:2em}"
         "figure{margin:0 0 2em 0}img{max-width:960px;width:100%;border:1px solid #555}"
         ".where{color:#ccc;font-size:90%}.checks{color:#9c9;font-size:90%}</style></head><body>\n<h1>mzo tour: "
      << count << " stops</h1>\n"
      << items << "</body></html>\n";
  // Closed explicitly so that the complete page is on disk before it is renamed over the old one.
  out.close();
  std::error_code ec;
  std::filesystem::rename(folder + "/index.html.tmp", folder + "/index.html", ec);
}

// With {"cmd":"draw","when":"stops"} an offscreen run draws only the frames it photographs:
// the CPU rasteriser needs tens of milliseconds a frame, the tour plays minutes of game time.
struct Drawing {
  engine::Renderer* pixels = nullptr;  // the offscreen renderer, set aside between stops
  // The director holds a pointer to this renderer while pixels is set, so it must outlive every
  // such use.
  engine::HeadlessRenderer headless;
};
// One instance per process, built on first use. Its address stays fixed, as the director's pointer
// requires.
Drawing& drawing() {
  static Drawing d;
  return d;
}

// What the last expects checked, shown under the next stop's picture.
std::string& lastChecks() {
  static std::string checks;
  return checks;
}

// A scene's name, or for the unnamed ones (machines, mini-games) the kind of the first node of
// their own under the canvas layers.
std::string sceneLabel(engine::Node* scene) {
  if (!scene) return "";
  if (!scene->getName().empty()) return scene->getName();
  // Searches breadth first, at most four levels counting the scene itself, and returns the first
  // kind that is not a generic container. If only containers turn up, the scene's own kind is the
  // label.
  std::vector<engine::Node*> level{scene};
  for (int depth = 0; depth < 4 && !level.empty(); ++depth) {
    std::vector<engine::Node*> next;
    for (engine::Node* node : level) {
      const std::string kind = node->getKind();
      if (kind != "Scene" && kind != "Layer" && kind != "LayerColor" && kind != "Node" && kind != "TransitionFade") return kind;
      for (engine::Node* child : node->getChildren()) next.push_back(child);
    }
    level = std::move(next);
  }
  return scene->getKind();
}

}  // namespace

// Waits until the named node is shown and then taps the position that the wait reported, so a
// script needs no coordinates and no separate wait.
Json::Value pressCommand(const Json::Value& command) {
  if (!command["name"].isString() || command["name"].asString().empty()) return failure("press needs \"name\"");
  engine::AutomationShell shell;
  Json::Value wait(Json::objectValue);
  wait["cmd"] = "wait";
  wait["visible"] = command["name"];
  wait["seconds"] = command["seconds"].isNumeric() ? command["seconds"] : Json::Value(10);
  Json::Value seen = shell.execute(wait);
  // The wait's own failure is handed back as it is, keeping its error text.
  if (!seen["ok"].asBool()) return seen;
  if (!seen["at"].isArray() || seen["at"].size() != 2) return failure("node \"" + command["name"].asString() + "\" has no place");
  const Json::Value& offset = command["offset"];
  double dx = 0, dy = 0;
  if (!offset.isNull()) {
    if (!offset.isArray() || offset.size() != 2 || !offset[0].isNumeric() || !offset[1].isNumeric())
      return failure("press: \"offset\" must be [dx, dy] in canvas points");
    dx = offset[0].asDouble();
    dy = offset[1].asDouble();
  }
  Json::Value tap(Json::objectValue);
  tap["cmd"] = "tap";
  tap["x"] = seen["at"][0].asDouble() + dx;
  tap["y"] = seen["at"][1].asDouble() + dy;
  Json::Value tapped = shell.execute(tap);
  // Reports the point really tapped, offset included: a node at [100, 50] with offset [5, -10]
  // gives [105, 40].
  tapped["at"] = Json::Value(Json::arrayValue);
  tapped["at"].append(tap["x"]);
  tapped["at"].append(tap["y"]);
  return tapped;
}

// Runs one command and tests its answer in up to four ways: "that", "has" and "lacks", "same", and
// "since" with "by". Problems are collected instead of stopping at the first, so one failure lists
// everything that did not hold.
Json::Value expectCommand(const Json::Value& command) {
  const Json::Value& run = command["run"];
  if (!run.isObject() || !run["cmd"].isString()) return failure("expect needs \"run\": a command");
  if (run["cmd"].asString() == "expect") return failure("expect does not run expect");
  engine::AutomationShell shell;
  Json::Value answer = shell.execute(run);
  if (answer.isMember("ok") && !answer["ok"].asBool()) {
    return failure(run["cmd"].asString() + " failed: " + answer["error"].asString());
  }
  std::vector<std::string> problems;
  // Maps each path that held to its actual value. This is what gets remembered, shown under the
  // next stop and returned.
  Json::Value checked(Json::objectValue);
  const Json::Value& that = command["that"];
  if (that.isObject()) {
    for (const std::string& path : that.getMemberNames()) {
      const Json::Value* actual = lookUp(answer, path);
      std::string why;
      if (!actual) problems.push_back(path + " is missing");
      else if (!holds(*actual, that[path], why)) problems.push_back(path + " " + why);
      else checked[path] = *actual;
    }
  }
  if (command.isMember("has") || command.isMember("lacks")) {
    Json::Value treeCommand(Json::objectValue);
    treeCommand["cmd"] = "tree";
    std::vector<std::string> names;
    const Json::Value tree = shell.execute(treeCommand);
    // Accepts the node tree either under a "tree" member or as the answer itself.
    collectNames(tree.isMember("tree") ? tree["tree"] : tree, names);
    auto shown = [&names](const std::string& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    for (const Json::Value& n : command["has"]) {
      if (!shown(n.asString())) problems.push_back("no node \"" + n.asString() + "\" shown");
    }
    for (const Json::Value& n : command["lacks"]) {
      if (shown(n.asString())) problems.push_back("node \"" + n.asString() + "\" is shown");
    }
  }
  if (command["same"].isString()) {
    const Json::Value remembered = readMemory()[command["same"].asString()];
    if (!remembered.isObject()) {
      problems.push_back("nothing remembered as \"" + command["same"].asString() + "\"");
    } else {
      // Remembered entries are flat, with whole paths as keys, so each key can be looked up in the
      // new answer as it stands.
      for (const std::string& path : remembered.getMemberNames()) {
        const Json::Value* actual = lookUp(answer, path);
        std::string why;
        if (!actual) problems.push_back(path + " is missing");
        else if (!holds(*actual, remembered[path], why)) problems.push_back(path + " " + why + " (as remembered)");
        else checked[path] = *actual;
      }
    }
  }
  // "since": LABEL with "by": {PATH: CONDITION}: how far each value moved from the remembered one.
  if (command["since"].isString() || command.isMember("by")) {
    const Json::Value remembered = readMemory()[command["since"].asString()];
    const Json::Value& by = command["by"];
    if (!remembered.isObject()) {
      problems.push_back("nothing remembered as \"" + command["since"].asString() + "\"");
    } else if (!by.isObject()) {
      problems.push_back("\"since\" needs \"by\": {PATH: CONDITION}");
    } else {
      for (const std::string& path : by.getMemberNames()) {
        const Json::Value* actual = lookUp(answer, path);
        const Json::Value* before = lookUp(remembered, path);
        std::string why;
        if (!actual || !before) {
          problems.push_back(path + (actual ? " was not remembered" : " is missing"));
        } else if (!actual->isIntegral() || !before->isIntegral()) {
          problems.push_back(path + " is not a whole number");
        } else {
          // The difference is the present value minus the remembered one: 1000 before and 750 now
          // gives -250, which satisfies {"<": 0}.
          const Json::Value moved = Json::Int64(actual->asInt64() - before->asInt64());
          if (!holds(moved, by[path], why)) problems.push_back(path + " moved by " + compact(moved) + ": " + why);
          else checked[path + "(moved)"] = moved;
        }
      }
    }
  }
  // Returns before anything is stored, so a failed expect changes neither the memory file nor the
  // text for the next stop. The full answer is attached to help find the cause.
  if (!problems.empty()) {
    std::string all;
    for (const auto& p : problems) all += (all.empty() ? "" : "; ") + p;
    Json::Value v = failure(run["cmd"].asString() + ": " + all);
    v["answer"] = answer;
    return v;
  }
  // Comes after the comparisons, so one expect can compare with a label and then overwrite it. The
  // label's old entry is replaced whole, while other labels are kept.
  if (command["remember"].isString()) {
    Json::Value memory = readMemory();
    memory[command["remember"].asString()] = checked;
    writeMemory(memory);
  }
  // Successive expects add to the same text, parted by two spaces, until a stop takes it.
  std::string& checks = lastChecks();
  if (!checked.empty()) checks += (checks.empty() ? "" : "  ") + run["cmd"].asString() + " " + compact(checked);
  Json::Value v(Json::objectValue);
  v["checked"] = checked;
  return v;
}

// Records a stop only once the scene, the ledger and the missions have answered as needed. A
// failure in one of those returns before anything is photographed or appended.
Json::Value stopCommand(const Json::Value& command) {
  const std::string name = command["name"].isString() ? command["name"].asString() : "";
  if (!plainName(name)) return failure("stop needs \"name\": letters, digits, - and _ (64 at most)");
  const std::string caption = command["caption"].isString() ? command["caption"].asString() : name;
  const std::string folder = engine::automationOutputPath("tour");
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  Json::Value stop(Json::objectValue);
  stop["name"] = name;
  stop["caption"] = caption;
  // The text is taken and cleared ahead of the checks below, so a stop that fails there has used
  // it up as well.
  stop["checks"] = lastChecks();
  lastChecks().clear();
  engine::AutomationShell shell;
  engine::Director* director = engine::Director::getInstance();
  // Every stop states where the player is: the scene, the balances and the mission.
  const std::string scene = sceneLabel(director->getRunningScene());
  stop["scene"] = scene;
  if (command["scene"].isString() && command["scene"].asString() != scene) {
    return failure("stop " + name + ": the running scene is \"" + scene + "\", expected \"" + command["scene"].asString() + "\"");
  }
  Json::Value ask(Json::objectValue);
  ask["cmd"] = "ledger";
  const Json::Value ledger = shell.execute(ask);
  ask["cmd"] = "missions";
  const Json::Value missions = shell.execute(ask);
  if (!ledger["chips"].isIntegral() || !missions["current"].isObject()) {
    return failure("stop " + name + ": the ledger or the mission line does not answer");
  }
  for (const char* member : {"chips", "gems", "xp", "level"}) stop["ledger"][member] = ledger[member];
  stop["mission"]["key"] = missions["current"]["key"];
  stop["mission"]["account"] = missions["current"]["account"];
  Json::Value shot(Json::objectValue);
  shot["cmd"] = "screenshot";
  shot["path"] = "tour/" + name + ".png";
  // In "stops" mode the frames so far went to the headless renderer. The real one is put back and
  // one loop step of zero time draws the current scene, so that the screenshot has a frame to
  // take.
  if (drawing().pixels) {
    director->setRenderer(drawing().pixels);
    director->mainLoop(0);  // this frame, drawn
  }
  Json::Value taken = shell.execute(shot);
  // Must follow the screenshot. From here to the next stop, frames cost no rasterising again.
  if (drawing().pixels) director->setRenderer(&drawing().headless);
  // A failed screenshot does not fail the stop: without "picture" the page prints a note in the
  // image's place.
  if (taken["ok"].asBool()) stop["picture"] = name + ".png";
  {
    // The block closes the file so that writeIndex, which opens it again, finds the new line.
    std::ofstream out(folder + "/stops.jsonl", std::ios::app);
    out << compact(stop) << "\n";
  }
  writeIndex(folder);
  Json::Value v(Json::objectValue);
  v["picture"] = stop["picture"];
  v["scene"] = scene;
  v["index"] = folder + "/index.html";
  return v;
}

// Runs all steps, then tests "until", so the steps run at least once even if the condition already
// holds. The answer of the successful expect is returned with the number of rounds added.
Json::Value repeatCommand(const Json::Value& command) {
  const Json::Value& steps = command["run"];
  const Json::Value& until = command["until"];
  // A missing or non-integer limit becomes 0 and is refused below, so a loop without a bound
  // cannot be started.
  const int atMost = command["at_most"].isInt() ? command["at_most"].asInt() : 0;
  if (!steps.isArray() || steps.empty() || !until.isObject() || atMost < 1 || atMost > 1000) {
    return failure("repeat needs \"run\" (commands), \"until\" (an expect) and \"at_most\" (1 … 1000)");
  }
  engine::AutomationShell shell;
  Json::Value last;
  for (int round = 1; round <= atMost; ++round) {
    for (const Json::Value& step : steps) {
      Json::Value answer = shell.execute(step);
      // A step marked may_fail does not end the loop when it fails, which suits a press on a node
      // that shows up only in some rounds.
      const bool mayFail = step["may_fail"].isBool() && step["may_fail"].asBool();
      if (!mayFail && answer.isMember("ok") && !answer["ok"].asBool()) {
        Json::Value v = failure("round " + std::to_string(round) + ": " + answer["error"].asString());
        return v;
      }
    }
    // Called directly and not through the shell, so "until" needs no "cmd" of its own.
    last = expectCommand(until);
    if (!last.isMember("ok") || last["ok"].asBool()) {
      last["rounds"] = round;
      return last;
    }
  }
  // At least one round has run here, so last holds the failure of the final expect.
  Json::Value v = failure("still not so after " + std::to_string(atMost) + " rounds: " + last["error"].asString());
  return v;
}

Json::Value drawCommand(const Json::Value& command) {
  const std::string when = command["when"].isString() ? command["when"].asString() : "";
  engine::Director* director = engine::Director::getInstance();
  Drawing& d = drawing();
  if (when == "stops") {
    engine::Renderer* current = director->getRenderer();
    // The renderer is set aside only once, and only if it really draws. Repeating "stops" changes
    // nothing, and a headless run has nothing to keep.
    if (!d.pixels && current && !dynamic_cast<engine::HeadlessRenderer*>(current)) {
      d.pixels = current;
      director->setRenderer(&d.headless);
    }
  } else if (when == "always") {
    if (d.pixels) director->setRenderer(d.pixels);
    // Clearing the pointer is what tells stopCommand to leave the renderer alone.
    d.pixels = nullptr;
  } else {
    return failure("draw needs \"when\": \"stops\" or \"always\"");
  }
  Json::Value v(Json::objectValue);
  // True when stops can have pictures: a drawing renderer is either set aside or in use.
  v["pixels"] = d.pixels != nullptr || !dynamic_cast<engine::HeadlessRenderer*>(director->getRenderer());
  return v;
}

// Has to run before a script can use these names, including in the steps of a repeat.
void registerAutomation() {
  engine::registerAutomationCommand("draw", &drawCommand);
  engine::registerAutomationCommand("repeat", &repeatCommand);
  engine::registerAutomationCommand("press", &pressCommand);
  engine::registerAutomationCommand("expect", &expectCommand);
  engine::registerAutomationCommand("stop", &stopCommand);
}

}  // namespace tour
