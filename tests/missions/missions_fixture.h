#pragma once
// The missions' test bed: the UI test bed (manual clock, fresh settings) with the shipped line
// of missions copied into the settings as start-up does, the manager re-read from them, and
// the backend client replaced by a recorder of "pf_save" calls.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <json/value.h>

#include "config/setting_keys.h"
#include "missions/task_manger.h"
#include "support/host_recording.h"
#include "support/ui_fixture.h"

namespace mzo::testing {

inline std::string sourceDir() {
  if (const char* dir = std::getenv("MZO_SOURCE_DIR"); dir && *dir) return dir;
  return MZO_TEST_SOURCE_DIR;
}

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class MissionsTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    for (int f = 1; f <= 10; ++f)
      store().setString(keys::tasksJson(f), readText(sourceDir() + "/assets/" + keys::tasksJson(f)));
    store().setString(keys::rewardsJson, readText(sourceDir() + "/assets/rewards.json"));
    manager()->reload();
  }
  void TearDown() override {
    manager()->reload();  // the next test's settings decide again
    UiTest::TearDown();
  }

  static TaskManger* manager() { return TaskManger::getInstance(); }
  std::string stored(const std::string& key) { return store().getString(key, ""); }
  Task storedTask(int n) { return Task::unserilize(stored(keys::taskRecord(n))); }
  Task lastTask() { return Task::unserilize(stored(keys::lastTask)); }

  // The "last_task" texts sent to the cloud, in order.
  std::vector<std::string> cloudSaves() const {
    std::vector<std::string> out;
    for (const auto& call : backend_->calls()) {
      if (call.name != "pf_save") continue;
      EXPECT_EQ(call.params["tablename"].asString(), "GameData");
      // Only a save that carries the loaded balances may clear the ledger's unsynced mark.
      EXPECT_EQ(call.hasCallback, call.params.isMember("chips"));
      out.push_back(call.params["last_task"].asString());
    }
    return out;
  }

  static Task record(int n, int type, int64_t account, const std::string& extra = "") {
    Task t;
    t.key = keys::taskRecord(n);
    t.type = type;
    t.account = account;
    t.extra = extra;
    return t;
  }

  ScopedRecordingBackend backend_;
};

}  // namespace mzo::testing
