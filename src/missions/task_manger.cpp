/*
 * Reads the mission definitions from the settings into memory and tracks how far the player has
 * come along the line t0, t1 and so on. Progress lives in the settings, as one record per mission
 * plus a copy of the current one, and a readable stored record wins over the definition. A spin
 * goes through countSpin, which lowers the count with Task::dec, and dec stores the record;
 * checkAndMove2Last then makes the next mission current once the count is used up. A current
 * mission arriving from the cloud rewrites the progress of the whole line around itself.
 */
#include "missions/task_manger.h"

#include <json/value.h>

#include "config/setting_keys.h"
#include "data/data_center.h"
#include "data/user_default_sql.h"
#include "data/util.h"
#include "missions/missiong_status.h"
#include "platform/log.h"
#include "services/dispather.h"
#include "slot/evaluation.h"

namespace {

// Files are numbered from 1, and an absent or empty one is passed over, so fewer than ten may be
// present.
constexpr int kTaskFiles = 10;

UserDefaultSQL* settings() { return UserDefaultSQL::getInstance(); }

// A member of a file element, checked for its JSON type before it is read: the library converts
// some mismatched reads silently and throws on others.
bool readElement(const Json::Value& element, const std::string& file, Json::ArrayIndex index, Task& out) {
  // Returns false so that a check can log and leave in one statement. All checks come before the
  // first write to out, so a skipped element leaves it untouched.
  auto skip = [&](const char* member, const char* what) {
    engine::log("missions: %s: element %u: \"%s\" %s; element skipped", file.c_str(), index, member, what);
    return false;
  };
  if (!element.isObject()) {
    engine::log("missions: %s: element %u is not an object; skipped", file.c_str(), index);
    return false;
  }
  const Json::Value& key = element["key"];
  const Json::Value& type = element["type"];
  const Json::Value& account = element["account"];
  const Json::Value& extra = element["extra"];
  if (!key.isString()) return skip("key", "is not a string");
  // The spelling must be exact because lookups build the key from the number: "t12" is accepted as
  // 12, while "t07" would be stored where no lookup for 7 finds it.
  if (!missions::missionNumberOf(key.asString())) return skip("key", "is not \"t\" followed by a mission number");
  if (!type.isInt()) return skip("type", "is not an integer");
  if (!account.isInt64()) return skip("account", "is not a 64-bit integer");
  // An absent member reads as null here, so "extra" may be left out, while an absent "key", "type"
  // or "account" fails its check above.
  if (!extra.isNull() && !extra.isString()) return skip("extra", "is not a string");
  out.key = key.asString();
  out.type = type.asInt();
  out.account = account.asInt64();
  out.extra = extra.isString() ? extra.asString() : "";
  return true;
}

}  // namespace

TaskManger* TaskManger::getInstance() {
  // The initialiser runs once, on the first call. The two link callbacks call getInstance()
  // themselves, so they must not be run before it returns: re-entering the initialisation of a
  // function-local static is undefined.
  static TaskManger* manager = [] {
    auto* created = new TaskManger();  // lives until the process ends
    created->_parseTasks();
    created->_parseRewards();
    DataCenter::sharedCenter()->setMissionLink(
        [] { return TaskManger::getInstance()->getLastTask().taskId(); },
        [](const std::string& text) { TaskManger::getInstance()->readLastTask2Local(text); });
    return created;
  }();
  return manager;
}

TaskManger::TaskManger() = default;
TaskManger::~TaskManger() = default;

// The maps must be emptied first, since both parsers return at once when theirs holds anything.
// Stored progress is not touched.
void TaskManger::reload() {
  tasks_.clear();
  rewards_.clear();
  _parseTasks();
  _parseRewards();
}

void TaskManger::_parseTasks() {
  if (!tasks_.empty()) return;
  for (int f = 1; f <= kTaskFiles; ++f) {
    std::string file = keys::tasksJson(f);
    std::string text = settings()->getStringForKey(file, "");
    if (text.empty()) continue;
    Json::Value root = Dispather::parse(text);
    if (!root.isArray()) {
      engine::log("missions: %s is not a JSON array; it adds no missions", file.c_str());
      continue;
    }
    for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
      Task task;
      if (readElement(root[i], file, i, task)) tasks_[task.key] = task;  // a repeated key keeps the later
    }
  }
  // The map's size serves as the length of the line, so the numbers must have no gaps. With t0, t1
  // and t3 the length is 3: t2 is reported here, and t3 lies past the bound that getTask accepts.
  for (int n = 0; n < getTotalTaskCount(); ++n) {
    if (!tasks_.count(keys::taskRecord(n))) {
      engine::log("missions: the keys are not contiguous from t0: t%d is missing", n);
      break;
    }
  }
}

void TaskManger::_parseRewards() {
  if (!rewards_.empty()) return;
  std::string text = settings()->getStringForKey(keys::rewardsJson, "");
  if (text.empty()) return;
  Json::Value root = Dispather::parse(text);
  if (!root.isArray()) {
    engine::log("missions: rewards.json is not a JSON array; no rewards");
    return;
  }
  for (Json::ArrayIndex i = 0; i < root.size(); ++i) {
    const Json::Value& e = root[i];
    // isObject() has to be tested first, because looking up a member of a string or number is an
    // error in the JSON library.
    if (!e.isObject() || !e["key"].isString() || !e["type"].isInt() || !e["account"].isInt64()) {
      engine::log("missions: rewards.json: element %u needs \"key\" (string), \"type\" (integer) and "
                  "\"account\" (64-bit integer); skipped", i);
      continue;
    }
    Reward reward;
    reward.key = e["key"].asString();
    reward.type = e["type"].asInt();
    reward.account = e["account"].asInt64();
    rewards_[reward.key] = reward;
  }
}

int TaskManger::getTotalTaskCount() const { return static_cast<int>(tasks_.size()); }

int64_t TaskManger::definitionCount(const std::string& key) const {
  auto it = tasks_.find(key);
  return it == tasks_.end() ? 0 : it->second.account;
}

Task TaskManger::definitionOf(int n) const {
  auto it = tasks_.find(keys::taskRecord(n));
  if (it != tasks_.end()) return it->second;
  // A gap in the keys: a placeholder that counts as finished, so the line goes on past it.
  Task gap;
  // The key lets taskId() give n, so checkAndMove2Last can work out n + 1. The count keeps its
  // default of 0, which isOver() takes as finished.
  gap.key = keys::taskRecord(n);
  return gap;
}

// Writes out only when it returns true. An empty string means no progress, which is how
// readLastTask2Local resets a mission.
bool TaskManger::storedProgress(int n, Task& out) const {
  std::string text = settings()->getStringForKey(keys::taskRecord(n), "");
  if (text.empty()) return false;
  auto record = Task::parseRecord(text);
  if (!record || record->key != keys::taskRecord(n)) {
    // Read as an empty record it would count as finished and skip the mission.
    engine::log("missions: stored progress of t%d is damaged; the definition is used", n);
    return false;
  }
  out = *record;
  return true;
}

Task TaskManger::getTask(int n) {
  if (n < 0 || n >= getTotalTaskCount()) return Task{};
  Task task;
  if (storedProgress(n, task)) return task;
  return definitionOf(n);
}

// For n outside the line this is true as well, since getTask then gives an empty record with count
// 0.
bool TaskManger::isTasksOver(int n, Task& out) {
  out = getTask(n);
  return out.account <= 0;
}

Task TaskManger::getLastTask() {
  std::string text = settings()->getStringForKey(keys::lastTask, "");
  // Nothing has been stored yet, so the line starts at t0; this read does not write "last_task".
  if (text.empty()) return tasks_.count("t0") ? definitionOf(0) : Task{};
  auto record = Task::parseRecord(text);
  if (record) {
    auto n = missions::missionNumberOf(record->key);
    // The number must also lie inside the line, so a record of t12 is refused when only ten
    // missions are defined, and the rebuild below takes over.
    if (n && *n < getTotalTaskCount()) return *record;
  }
  return rebuildLastTask();
}

Task TaskManger::rebuildLastTask() {
  // Read as mission -1 a damaged current mission would send the player back to mission 0.
  Task rebuilt;
  bool found = false;
  // Searches from the end, so the furthest mission with readable progress wins: with five missions
  // and records for t0, t1 and t2, n goes 4, 3, 2 and stops there.
  for (int n = getTotalTaskCount() - 1; n >= 0 && !found; --n) found = storedProgress(n, rebuilt);
  if (!found) {
    if (!tasks_.count("t0")) return Task{};
    rebuilt = definitionOf(0);
  }
  engine::log("missions: \"last_task\" is damaged; rebuilt as %s", rebuilt.key.c_str());
  setLastTask(rebuilt);
  return rebuilt;
}

// Writes "last_task" alone, not the record under the mission's own key, and unlike Task::_save it
// does not compare mission numbers, so it can also move the line back.
void TaskManger::setLastTask(const Task& task) {
  std::string text = Task::serilize(task);
  settings()->setStringForKey(keys::lastTask, text);
  DataCenter::sharedCenter()->markUnsynced();  // durable with the record, cleared by the cloud's success
  settings()->flush();
  saveLastTask2Cloud(text);
}

void TaskManger::checkAndMove2Last() {
  Task last = getLastTask();
  // An empty record also counts as over and its taskId() is -1, so without the key test the line
  // would be set to mission 0.
  if (last.key.empty() || !last.isOver()) return;
  int next = last.taskId() + 1;
  if (next >= getTotalTaskCount()) return;  // the last mission stays current
  // Moves one mission per call. If the next one is already finished, as a gap is, it becomes
  // current and the following call passes it.
  setLastTask(getTask(next));
}

// Everything is checked before the first write. With five missions and t2 arriving, t2 and
// "last_task" take the record, t0 and t1 get count 0, and t3 and t4 are emptied.
void TaskManger::readLastTask2Local(const std::string& text) {
  if (text.empty()) return;
  auto record = Task::parseRecord(text);
  auto cur = record ? missions::missionNumberOf(record->key) : std::nullopt;
  if (!cur || *cur >= getTotalTaskCount()) {
    // Adopting it would empty every mission's progress.
    engine::log("missions: the cloud's current mission is not a mission of this line; ignored");
    return;
  }
  std::string adopted = Task::serilize(*record);
  settings()->setStringForKey(record->key, adopted);
  settings()->setStringForKey(keys::lastTask, adopted);
  settings()->flush();
  for (int i = 0; i < *cur; ++i) {
    // Starting from the existing record keeps its type and extra; just the count is changed.
    Task done = getTask(i);
    done.account = 0;
    settings()->setStringForKey(keys::taskRecord(i), Task::serilize(done));
    settings()->flush();
  }
  for (int i = *cur + 1; i < getTotalTaskCount(); ++i) {
    // storedProgress treats the empty string as no progress, so the mission starts again from its
    // definition.
    settings()->setStringForKey(keys::taskRecord(i), "");
    settings()->flush();
  }
}

void TaskManger::saveLastTask2Cloud(const std::string& text) {
  Json::Value params(Json::objectValue);
  params["last_task"] = text;
  params["tablename"] = "GameData";
  DataCenter* center = DataCenter::sharedCenter();
  if (!center->isLoaded()) {
    // Balances not read yet may be ahead of the cloud: only a later full save may clear the mark.
    Dispather::send("pf_save", params);
    return;
  }
  // Only the success of the latest save clears the unsynced mark, and the mark may stand for
  // balances an earlier save did not get into the cloud: they go up with the mission.
  params["chips"] = UtilData::int2Str(center->chips);
  params["gems"] = UtilData::int2Str(center->gems);
  // Task::_save and setLastTask call markUnsynced() before they come here, so the revision read is
  // the one in force after their mark.
  int64_t revision = UtilData::atollEx(settings()->getStringForKey(keys::unsyncedRevision, ""));
  Dispather::send("pf_save", params, center->clearsUnsynced(revision));
}

Reward TaskManger::getReward(int n) {
  // The map's operator[] inserts a missing key. Such an entry also makes rewards_ non-empty, after
  // which _parseRewards() does nothing until reload() clears the map.
  return rewards_[std::string("r").append(std::to_string(n))];
}

TaskManger::SpinCount TaskManger::countSpin(Task& task, const zanvik::wwResultConf& result, MissiongStatus* panel) {
  SpinCount count;
  // Leaving here keeps considered false and does not refresh the panel.
  if (task.isOver() || result.request.spin_type == 3) return count;
  count.considered = true;
  bool rollDown = result.engine_conf.family != 2;
  const zanvik::window* final = nullptr;
  if (rollDown) {
    final = &result.spin_result.window;
    count.won = result.spin_result.payout != 0;
  } else {
    // With no steps, final stays null and a type 4 mission counts nothing. A single step is no
    // win; two or more are.
    if (!result.steps.empty()) final = &result.steps.back().window;
    count.won = result.steps.size() > 1;
  }
  // dec() stores the record each time and may run onOver, so the count has to be read again after
  // a step.
  auto step = [&] {
    task.dec();
    ++count.steps;
  };
  switch (task.type) {
    case 1:
      step();
      break;
    case 2: {
      DataCenter* ledger = DataCenter::sharedCenter();
      int style = rollDown ? 1 : 2;
      // The limit comes from the current mission, which need not be the task passed in.
      int highest = ledger->getMaxBetIndex(getInstance()->getLastTask().taskId());
      if (ledger->getBetIndex(result.request.bet, style) == highest) step();
      break;
    }
    case 3:
      if (count.won) {
        step();
        if (panel) panel->runKillAction();
      }
      break;
    case 4: {
      if (task.extra.empty() || !final) break;
      int64_t code = UtilData::atollEx(task.extra);
      // With 3 left and 5 matching cells, three steps are made and the other two cells are
      // ignored.
      for (const auto& reel : final->reels)
        for (const auto& cell : reel.codes)
          if (cell.code == code && !task.isOver()) step();  // a finished mission counts nothing more
      break;
    }
    default:
      break;  // type 5 is counted when the reward game opens
  }
  count.finished = task.isOver();
  if (panel) panel->fill(task, true);
  // A mission already finished left at the top, so the flag is set by the spin that used up the
  // count.
  if (count.finished) UserDefaultSQL::getInstance()->setBoolForKey(keys::showTaskOver, true);
  return count;
}
