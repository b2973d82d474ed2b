#pragma once
// The automation shell: one JSON command per input line, exactly one JSON answer line per
// command. Built-ins: advance, frames, tap, touch, key, tree, counts, scene, commands, quit. Each target adds
// its own commands and scenes from one registration function (`<folder>::registerAutomation()`,
// called by the desktop program) with registerAutomationCommand and registerAutomationScene. Coordinates are canvas coordinates (the
// 1920 × 1080 game area, y up), centred in the design resolution.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include <json/value.h>

#include "platform/geometry.h"

namespace engine {

class Node;
class Scene;

// The handler gets the whole command object and answers with an object: {"ok":false,
// "error":…} for a refusal; anything else counts as success ("ok":true is added). A handler
// that throws is answered as an error. Registering a name again replaces the handler.
using AutomationHandler = std::function<Json::Value(const Json::Value& command)>;
void registerAutomationCommand(const std::string& name, AutomationHandler handler);
void unregisterAutomationCommand(const std::string& name);
std::vector<std::string> automationCommandNames();

// Scenes the desktop program can start the shell on (--scene NAME).
void registerAutomationScene(const std::string& name, std::function<Scene*()> factory);
Scene* createAutomationScene(const std::string& name);
std::vector<std::string> automationSceneNames();

// What a leak check compares, as the `tree` answer and the `counts` command give it: live
// nodes, live textures and their bytes, event listeners, scheduled callbacks, running actions.
Json::Value automationCounts();
// The process's resident memory now and at its peak, in KiB (-1 where /proc cannot say).
long residentKiB();
long peakResidentKiB();

// Where files the commands write (screenshots) go: a relative path names a file in this
// folder, an absolute one is kept. Empty (the default): relative to the working directory.
void setAutomationOutputFolder(const std::string& folder);
std::string automationOutputPath(const std::string& path);

// Hears every command the shell executes, nested ones included (a command that runs others):
// begin before it runs, end after it answered. Empty removes it.
using AutomationObserver = std::function<void(const Json::Value& command, bool begin)>;
void setAutomationObserver(AutomationObserver observer);

class AutomationShell {
 public:
  static constexpr float kCanvasWidth = 1920, kCanvasHeight = 1080;

  // Reads commands until "quit" or the end of input. Returns 0 when every command
  // succeeded, 1 otherwise.
  int run(std::istream& in, std::ostream& out);
  // One line (numbered for error reports) → one answer.
  Json::Value executeLine(const std::string& line, int lineNumber);
  Json::Value execute(const Json::Value& command);
  bool quitRequested() const { return quit_; }

  static Vec2 canvasToWorld(Vec2 canvasPoint);
  static Vec2 worldToCanvas(Vec2 worldPoint);
  // The automation description of a node and its subtree.
  static Json::Value describeTree(const Node* node);

 private:
  bool quit_ = false;
};

}  // namespace engine
