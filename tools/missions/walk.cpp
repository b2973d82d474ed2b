/*
 * Plays the mission line from the current mission to its end with seeded spins and records how
 * many each mission took. walkLine asks the TaskManger for the current mission, plays it with one
 * reward count or with results from spinOnce, and lets checkAndMove2Last move the line on. The
 * manager, the settings and the lrand48 generator are shared by the whole process, so walks must
 * run one after another, on settings loaded beforehand. A walk that stops early tells why in
 * failure.
 */
#include "missions/walk.h"

#include <cstdlib>
#include <optional>

#include "config/setting_keys.h"
#include "data/data_center.h"
#include "data/user_default_sql.h"
#include "data/util.h"
#include "missions/machine_table.h"
#include "missions/task_manger.h"
#include "slot/machines.h"

namespace mzo::missions_walk {

namespace {

// One spin as the play scene asks for it at its opening bet (the highest allowed index).
zanvik::wwResultConf spinOnce(zanvik::engine& machine, int style, int64_t betPerLine) {
  zanvik::wwResultConf r;
  r.request.bet = betPerLine;
  r.request.spin_type = 1;
  r.engine_conf = r.request;
  // One chance in five. The draw is made for both styles and before the spin, so moving it would
  // change the sequence a seed gives.
  r.engine_conf.with_specials = lrand48() % 5 == 1;
  if (style == zanvik::kStyleRollDown) {
    r.engine_conf.family = 1;
    r.spin_result = machine.spin2(r.engine_conf);
  } else {
    r.engine_conf.family = 2;
    r.steps = machine.spin_inc(r.engine_conf.bet, r.engine_conf.spin_type);
  }
  return r;
}

}  // namespace

Walk walkLine(long seed, int spinLimit) {
  srand48(seed);
  Walk walk;
  TaskManger* manager = TaskManger::getInstance();
  DataCenter* ledger = DataCenter::sharedCenter();
  UserDefaultSQL* settings = UserDefaultSQL::getInstance();
  int count = manager->getTotalTaskCount();
  for (;;) {
    int n = manager->getLastTask().taskId();
    if (n < 0 || n >= count) {
      walk.failure = "no current mission";
      return walk;
    }
    MissionPlay play;
    play.mission = n;
    play.machine = missions::task2game(n);
    settings->setIntegerForKey(keys::taskid, n);
    settings->setIntegerForKey(keys::gameid, play.machine);
    Task task;
    bool over = manager->isTasksOver(n, task);
    play.type = task.type;
    if (over) {
      // A current mission that is already over is accepted only at the last place, where it means
      // there is nothing left to play.
      if (n == count - 1) return walk;  // the line is done
      walk.failure = "mission " + std::to_string(n) + " is current and finished before it was played";
      return walk;
    }
    if (task.type == 5) {
      // The reward game counts its mission once when it opens.
      Task reward = manager->getTask(n);
      reward.dec();
      play.spins = 1;
      play.finished = reward.isOver();
    } else {
      const zanvik::machine_info* info = zanvik::find_machine(play.machine);
      if (!info) {
        walk.failure = "mission " + std::to_string(n) + " has no machine";
        return walk;
      }
      zanvik::engine machine;
      std::optional<int> collect;
      if (task.type == 4) collect = static_cast<int>(UtilData::atollEx(task.extra));
      zanvik::prepare_machine(machine, play.machine, collect);
      int64_t bet = ledger->getBet(ledger->getMaxBetIndex(n), info->style);
      while (!task.isOver() && play.spins < spinLimit) {
        TaskManger::countSpin(task, spinOnce(machine, info->style, bet));
        ++play.spins;
      }
      play.finished = task.isOver();
    }
    // Stored before the failure test, so an unfinished mission also appears in plays.
    walk.plays.push_back(play);
    if (!play.finished) {
      walk.failure = "mission " + std::to_string(n) + " (type " + std::to_string(play.type) + ") is not finished after " +
                     std::to_string(play.spins) + " spins";
      return walk;
    }
    manager->checkAndMove2Last();
    // The last mission returns first, since it has no successor. For the others the current
    // mission must now be n + 1, neither the same one nor one further on.
    if (n == count - 1) return walk;
    if (manager->getLastTask().taskId() != n + 1) {
      walk.failure = "the line did not move from mission " + std::to_string(n);
      return walk;
    }
  }
}

}  // namespace mzo::missions_walk
