/*
 * Lets the automation shell open the mission displays in a known state and read or change the
 * current mission. registerAutomation binds two scenes and one command to their names, and each of
 * the three calls ensureLineLoaded first because the rest reads missions from TaskManger. One
 * scene replays the opening of a machine with its dialog, the other sets the kinds of icon side by
 * side. Both scenes work through the same stored settings as the game, above all the current
 * machine number.
 */
#include "missions/automation.h"

#include <string>
#include <vector>

#include "config/globals.h"
#include "config/setting_keys.h"
#include "data/user_default_sql.h"
#include "missions/machine_table.h"
#include "missions/mission_dialog.h"
#include "missions/missiong_status.h"
#include "missions/task_manger.h"
#include "platform/actions.h"
#include "platform/automation/shell.h"
#include "platform/label.h"
#include "platform/scene.h"
#include "platform/sprite.h"
#include "platform/texture.h"
#include "ui/util.h"

using namespace engine;

namespace missions {

namespace {

constexpr float kStartDelay = 3.0f;  // the play scene starts the fly-in 3 s after it opens

// missionsCommand returns this before it adopts a mission, so a refused request leaves the current
// one as it was.
Json::Value failure(const std::string& error) {
  Json::Value answer(Json::objectValue);
  answer["ok"] = false;
  answer["error"] = error;
  return answer;
}

// The canvas is handed back through the reference and belongs to the scene, so callers only add to
// it. The background goes in at order -1 to stay beneath children added at the default order;
// without its picture the canvas is simply transparent.
Scene* sceneWithCanvas(const std::string& name, Layer*& canvas) {
  Scene* scene = Scene::create();
  scene->setName(name);
  canvas = LayerColor::create({0, 0, 0, 0}, kFIXED_WIDTH, kFIXED_HEIGHT);
  canvas->setName("canvas");
  canvas->setPosition(Util::offsetX(), Util::offsetY());
  scene->addChild(canvas);
  if (Sprite* bg = Sprite::create("game_bg1.png")) {
    bg->setPosition(kFIXED_WIDTH / 2, kFIXED_HEIGHT / 2);
    canvas->addChild(bg, -1);
  }
  return scene;
}

// Has to run before a type 4 panel is filled, since that icon is looked up as a sheet frame:
// machine 3 loads "3.plist" for names such as "s3-wild.png".
void loadMachineSheet(int machine) {
  SpriteFrameCache::shared().addSpriteFramesWithFile(std::to_string(machine) + ".plist");
}

// The panel filled with the mission in "taskid" and, when it is unfinished, the mission dialog
// over it, started towards the panel 3 s later, as a machine opens.
Scene* missionsScene() {
  ensureLineLoaded();
  UserDefaultSQL* settings = UserDefaultSQL::getInstance();
  int taskid = settings->getIntegerForKey(keys::taskid, 0);
  // Keeps the machine in step with the mission: mission 12 lies between 10 and 15, so gameid
  // becomes 3. For a number outside the line task2game gives 0 and the stored machine stays.
  if (int machine = task2game(taskid)) settings->setIntegerForKey(keys::gameid, machine);
  loadMachineSheet(settings->getIntegerForKey(keys::gameid, 1));

  Layer* canvas = nullptr;
  Scene* scene = sceneWithCanvas("missions", canvas);
  if (Sprite* bottom = Sprite::create("game_panel_bg.png")) {
    bottom->setPosition(960, kFIXED_HEIGHT - 981);
    canvas->addChild(bottom);
  }
  MissiongStatus* panel = MissiongStatus::create();
  panel->setPosition(1067, kFIXED_HEIGHT - 996);
  canvas->addChild(panel, 1);

  Task task;
  // The call also puts the mission into task, which both paths below use. A finished mission goes
  // straight onto the panel, with no dialog.
  if (TaskManger::getInstance()->isTasksOver(taskid, task)) {
    panel->fill(task, false);
    return scene;
  }
  MissionDialog* dialog = MissionDialog::create();
  dialog->setName("mission_dialog");
  dialog->setTask(task);
  // Until this runs the panel shows no mission; the dialog delivers it. The callback keeps its own
  // copy of task because the local one is gone by then.
  dialog->setCloseCallback([panel, task] {
    panel->runAction(Shake::create(0.3f, 2, 2, 0.1f));
    panel->fill(task, false);
  });
  canvas->addChild(dialog, DialogInterface::kZOrder);
  canvas->scheduleOnce(
      [dialog, panel](float) {
        // A position is relative to the parent, so the parent converts it to world space before
        // the dialog's content turns it into the coordinates start expects. Working it out when
        // the timer fires uses the panel's place at that moment.
        Vec2 target = dialog->getContent()->convertToNodeSpace(panel->getParent()->convertToWorldSpace(panel->getPosition()));
        dialog->start(target);
      },
      kStartDelay, "start_mission_dialog");
  return scene;
}

// One panel for each kind of icon: a spin mission, a monster (attacked), a clipped wild
// symbol of machine 3, and a reward mission (which keeps the icon it had).
Scene* panelsScene() {
  ensureLineLoaded();
  TaskManger* manager = TaskManger::getInstance();
  UserDefaultSQL* settings = UserDefaultSQL::getInstance();
  Layer* canvas = nullptr;
  Scene* scene = sceneWithCanvas("missions-panels", canvas);

  // Gives the mission with the lowest number that matches, or a default Task when none does, so
  // its row is still built.
  auto firstOf = [&](auto match) {
    for (int n = 0; n < manager->getTotalTaskCount(); ++n)
      if (Task t = manager->getTask(n); match(t)) return t;
    return Task{};
  };
  Task spin = manager->getTask(0);
  Task monster = firstOf([](const Task& t) { return t.type == 3; });
  // "10" is the code that MissiongStatus turns into the wild frame, and machine 3 owns missions 10
  // to 15.
  Task wild = firstOf([](const Task& t) { return t.type == 4 && t.extra == "10" && task2game(t.taskId()) == 3; });
  Task reward = firstOf([](const Task& t) { return t.type == 5; });

  // A type 4 icon takes its machine from gameid, so the setting is lent to machine 3 while the
  // panels are filled and put back afterwards. The restore has to stay behind the last fill.
  int savedMachine = settings->getIntegerForKey(keys::gameid, 1);
  settings->setIntegerForKey(keys::gameid, 3);
  loadMachineSheet(3);
  struct Row {
    const char* title;
    std::vector<Task> fills;
  };
  // The last row is filled twice on purpose: a type 5 fill leaves the icon alone, so the spin
  // mission's icon must be there first.
  std::vector<Row> rows = {{"type 1", {spin}}, {"type 3 (attacked)", {monster}}, {"type 4 (machine 3 wild)", {wild}},
                           {"type 5 (after type 1)", {spin, reward}}};
  std::vector<MissiongStatus*> panels;
  for (size_t i = 0; i < rows.size(); ++i) {
    // Two columns, filled row by row: panel 3 gets x 520 + 880 = 1400 and y 300 + 400 = 700 below
    // the top.
    float x = 520 + 880 * static_cast<float>(i % 2), y = kFIXED_HEIGHT - 300 - 400 * static_cast<float>(i / 2);
    MissiongStatus* panel = MissiongStatus::create();
    panel->setName("panel" + std::to_string(i));
    panel->setPosition(x, y);
    for (const Task& t : rows[i].fills) panel->fill(t, false);
    canvas->addChild(panel);
    Label* title = Label::createWithSystemFont(rows[i].title, "Arial", 36);
    title->setPosition(x, y + 130);
    canvas->addChild(title);
    panels.push_back(panel);
  }
  settings->setIntegerForKey(keys::gameid, savedMachine);
  // Index 1 is the type 3 row above, so reordering the rows means changing this too.
  MissiongStatus* attacked = panels[1];
  canvas->scheduleOnce([attacked](float) { attacked->runKillAction(); }, 0.2f, "attack");
  return scene;
}

}  // namespace

// Two separate steps, each skipped when already done, so repeated calls are cheap. The first
// machine's entry stands for all ten files: if it is empty, all are copied. The copy comes before
// reload so that there is something to parse.
void ensureLineLoaded() {
  UserDefaultSQL* settings = UserDefaultSQL::getInstance();
  if (settings->getStringForKey(keys::tasksJson(1), "").empty()) {
    std::vector<std::string> names;
    for (int f = 1; f <= kMachineCount; ++f) names.push_back(keys::tasksJson(f));
    Util::parserDB2(names);
  }
  TaskManger* manager = TaskManger::getInstance();
  if (manager->getTotalTaskCount() == 0) manager->reload();
}

Json::Value recordJson(const Task& task) {
  Json::Value record(Json::objectValue);
  record["account"] = Json::Int64(task.account);
  record["extra"] = task.extra;
  record["key"] = task.key;
  record["type"] = task.type;
  return record;
}

Json::Value missionsCommand(const Json::Value& command) {
  ensureLineLoaded();
  TaskManger* manager = TaskManger::getInstance();
  int count = manager->getTotalTaskCount();
  if (command.isMember("current")) {
    const Json::Value& current = command["current"];
    // With 71 missions the accepted numbers are 0 to 70; text, fractions and negative numbers are
    // refused.
    if (!current.isInt() || current.asInt() < 0 || current.asInt() >= count)
      return failure("\"current\" must be a mission number from 0 to " + std::to_string(count - 1));
    int n = current.asInt();
    auto it = manager->definitions().find(keys::taskRecord(n));
    if (it == manager->definitions().end()) return failure("mission " + std::to_string(n) + " has no definition");
    // The record comes from the definition, not from getTask(n), so progress already stored for
    // that mission is not carried over.
    manager->readLastTask2Local(Task::serilize(it->second));
  }
  Json::Value answer(Json::objectValue);
  answer["count"] = count;
  // Read after the adoption above, so the answer shows the mission just chosen.
  answer["current"] = recordJson(manager->getLastTask());
  Json::Value finished(Json::arrayValue);
  for (int n = 0; n < count; ++n)
    if (manager->getTask(n).isOver()) finished.append(n);
  answer["finished"] = finished;
  return answer;
}

void registerAutomation() {
  registerAutomationScene("missions", [] { return missionsScene(); });
  registerAutomationScene("missions-panels", [] { return panelsScene(); });
  registerAutomationCommand("missions", [](const Json::Value& command) { return missionsCommand(command); });
}

}  // namespace missions
