#include "missions/task.h"

#include <cstdlib>
#include <limits>

#include <json/value.h>
#include <json/writer.h>

#include "config/setting_keys.h"
#include "data/data_center.h"
#include "data/user_default_sql.h"
#include "missions/task_manger.h"
#include "platform/log.h"
#include "services/dispather.h"

namespace missions {

std::optional<int> missionNumberOf(const std::string& key) {
  if (key.size() < 2 || key.size() > 10 || key[0] != 't') return std::nullopt;
  if (key[1] == '0' && key.size() > 2) return std::nullopt;  // "t07" names no mission
  int64_t n = 0;
  for (size_t i = 1; i < key.size(); ++i) {
    if (key[i] < '0' || key[i] > '9') return std::nullopt;
    n = n * 10 + (key[i] - '0');
  }
  if (n > std::numeric_limits<int>::max()) return std::nullopt;
  return static_cast<int>(n);
}

}  // namespace missions

int Task::taskId() const {
  if (key.empty()) return -1;
  return std::atoi(key.c_str() + 1);
}

namespace {

// Steps 1 and 2 of storing a record, without the flush; true when "last_task" was written too.
bool writeRecord(const Task& task, const std::string& text) {
  UserDefaultSQL* settings = UserDefaultSQL::getInstance();
  settings->setStringForKey(task.key, text);
  std::string last = settings->getStringForKey(keys::lastTask, "");
  if (!last.empty() && Task::unserilize(last).taskId() > task.taskId()) return false;
  settings->setStringForKey(keys::lastTask, text);
  return true;
}

}  // namespace

void Task::dec() {
  if (account > 0) account -= 1;
  else account = 0;
  if (account > 0 || !onOver) {
    _save();
    return;
  }
  auto callback = std::move(onOver);
  onOver = nullptr;
  // The finished record goes to disk in the same flush as what finishing it pays (the
  // callback's own save carries it): flushed alone first, a kill before the payment's flush
  // left the mission finished and its reward lost.
  if (!key.empty()) writeRecord(*this, serilize(*this));
  callback();
  _save();
}

void Task::_save() {
  if (key.empty()) {
    engine::log("missions: an empty record is not stored");
    return;
  }
  UserDefaultSQL* settings = UserDefaultSQL::getInstance();
  std::string text = serilize(*this);
  if (writeRecord(*this, text)) {
    DataCenter::sharedCenter()->markUnsynced();  // durable with the record, cleared by the cloud's success
    settings->flush();
    TaskManger::getInstance()->saveLastTask2Cloud(text);
    return;
  }
  // Progress on an earlier mission while a later one is current: still durable at once.
  settings->flush();
}

std::string Task::serilize(const Task& task) {
  Json::Value record(Json::objectValue);
  record["account"] = Json::Int64(task.account);
  record["extra"] = task.extra;
  record["key"] = task.key;
  record["type"] = task.type;
  Json::StreamWriterBuilder writer;
  writer["indentation"] = "";
  return Json::writeString(writer, record);
}

std::optional<Task> Task::parseRecord(const std::string& text) {
  if (text.empty()) return std::nullopt;
  Json::Value root = Dispather::parse(text);
  if (!root.isObject()) return std::nullopt;
  Task task;
  const Json::Value& account = root["account"];
  const Json::Value& extra = root["extra"];
  const Json::Value& key = root["key"];
  const Json::Value& type = root["type"];
  if (!account.isNull()) {
    if (!account.isInt64()) return std::nullopt;
    task.account = account.asInt64();
  }
  if (!extra.isNull()) {
    if (!extra.isString()) return std::nullopt;
    task.extra = extra.asString();
  }
  if (!key.isNull()) {
    if (!key.isString()) return std::nullopt;
    task.key = key.asString();
  }
  if (!type.isNull()) {
    if (!type.isInt()) return std::nullopt;
    task.type = type.asInt();
  }
  return task;
}

Task Task::unserilize(const std::string& text) {
  if (auto task = parseRecord(text)) return *task;
  return Task{};
}

std::string Task::desc() const {
  std::string count = std::to_string(account);
  switch (type) {
    case 1: return "Spin " + count + " times";
    case 2: return "Max Spin " + count + " times";
    case 3: return "Attack monster " + count + " times";
    case 4: return "Collect " + count + " symbols";
    case 5: return "Reward,accout:" + count + " extra:" + extra + " by bet";
    default: return "";
  }
}

std::string Reward::desc() const {
  std::string line = key + ":";
  switch (type) {
    case 1: return line + "reward fs in duration " + std::to_string(account) + " s";
    case 2: return line + "reward fs for " + std::to_string(account) + " times";
    case 3: return line + "reward bonus game";
    default: return line;
  }
}
