/*
 * Lets an automation script open one of the two shared panels and read back what happened. The
 * refresh count and the message-box position are kept for the whole process, so an answer can
 * cover panels opened by earlier commands.
 */
#include "panels/automation.h"

#include "panels/shared_panel.h"
#include "platform/automation/shell.h"
#include "platform/device.h"
#include "platform/director.h"
#include "platform/scene.h"

namespace panels {
namespace {
int& refreshes() {
  static int n = 0;
  return n;
}
size_t& seenBoxes() {
  static size_t n = 0;
  return n;
}
}  // namespace

Json::Value panelCommand(const Json::Value& c) {
  Json::Value r(Json::objectValue);
  const Json::Value& name = c["name"];
  if (!name.isNull()) {
    if (!name.isString() || (name.asString() != "social" && name.asString() != "morecoins")) {
      r["ok"] = false;
      r["error"] = "\"name\" must be social or morecoins";
      return r;
    }
    engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
    if (!scene) {
      r["ok"] = false;
      r["error"] = "no running scene";
      return r;
    }
    // The callback captures nothing, so it may safely outlive this command. A null panel, as when
    // one of that kind is already open, is answered with "opened" false.
    SharedPanel* panel = open(scene, name.asString() == "social", [] { ++refreshes(); });
    r["opened"] = panel != nullptr;
  }
  r["refreshes"] = refreshes();
  // Message boxes are only recorded headless: what the panels said since the last answer.
  Json::Value boxes(Json::arrayValue);
  const auto& recorded = engine::Device::recordedMessageBoxes();
  // With 5 boxes recorded and 3 already reported, entries 3 and 4 are listed and the mark moves to
  // 5.
  for (size_t i = seenBoxes(); i < recorded.size(); ++i) {
    Json::Value b(Json::objectValue);
    b["message"] = recorded[i].message;
    b["title"] = recorded[i].title;
    boxes.append(b);
  }
  seenBoxes() = recorded.size();
  r["messageBoxes"] = boxes;
  return r;
}

void registerAutomation() { engine::registerAutomationCommand("panel", &panelCommand); }

}  // namespace panels
