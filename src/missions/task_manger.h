#pragma once
// The line of missions: definitions from the settings "tasks1.json" … "tasks10.json", stored
// progress under each mission's key, the current mission under "last_task" and in the cloud.
// Game thread only. Lives until the process ends.
#include <cstdint>
#include <map>
#include <string>

#include "missions/task.h"

namespace zanvik {
struct wwResultConf;
}
class MissiongStatus;

class TaskManger {
 public:
  static TaskManger* getInstance();
  virtual ~TaskManger();

  int getTotalTaskCount() const;
  // Stored progress of mission n, else its definition; an empty record outside 0 … count - 1.
  Task getTask(int n);
  // The current mission: "last_task", else the definition of t0.
  Task getLastTask();
  void setLastTask(const Task& task);
  // When the current mission is finished and not the last one, the next becomes current.
  void checkAndMove2Last();
  bool isTasksOver(int n, Task& out);
  // Adopts the cloud's current mission: earlier missions finished, later ones from scratch.
  void readLastTask2Local(const std::string& text);
  void saveLastTask2Cloud(const std::string& text);
  // The reward "r" + n; an absent key yields (and keeps) an empty reward.
  Reward getReward(int n);

  void _parseTasks();
  void _parseRewards();

  // What one spin result did to a mission (see countSpin).
  struct SpinCount {
    bool considered = false;  // the mission had a count left and the spin was not free
    bool won = false;         // roll-down: a payout; drop-down: more than one cascade step
    int64_t steps = 0;        // dec() calls made
    bool finished = false;    // no count left after the spin
  };
  // The counting contract of the machines, applied after each spin result: nothing for a
  // finished mission or a free spin; type 1 one step, type 2 one step at the highest allowed
  // bet of the current mission, type 3 one step for a won spin (and the panel's attack effect),
  // type 4 one step per cell of the final window holding the code in extra; type 5 missions
  // are counted by the reward game. Then the panel (when given) shows the record, and a
  // finished mission sets "show_task_over". The family in result.engine_conf says which
  // window is final and which bet style applies (1 roll-down, 2 drop-down).
  static SpinCount countSpin(Task& task, const zanvik::wwResultConf& result, MissiongStatus* panel = nullptr);

  // Definitions by key, as parsed.
  const std::map<std::string, Task>& definitions() const { return tasks_; }
  // The definition's count for a key; 0 when there is none.
  int64_t definitionCount(const std::string& key) const;
  // Forgets what was parsed and reads the settings again (new data files, tests).
  void reload();

 private:
  TaskManger();
  Task definitionOf(int n) const;
  // Stored progress of mission n when it parses and names that mission.
  bool storedProgress(int n, Task& out) const;
  Task rebuildLastTask();

  std::map<std::string, Task> tasks_;
  std::map<std::string, Reward> rewards_;
};
