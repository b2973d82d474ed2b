#pragma once
// One mission of the line (Task) and one reward record (Reward): plain values, copied freely.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class Task {
 public:
  int type = 0;  // 1 spin, 2 spin at the highest bet, 3 win, 4 collect a symbol, 5 reward game; 0 empty
  int64_t account = 0;  // count still to go; finished at 0 or below
  std::string key;      // "t" + mission number
  std::string extra;    // type 4: symbol code; type 5: reward-game multiplier; else a picture
  std::function<void()> onOver;  // called once when dec() brings the count to 0

  // The number after the first character of key; -1 for an empty key.
  int taskId() const;
  bool isOver() const { return account <= 0; }
  // Counts one step, stores the record, and calls onOver (then clears it) when finished.
  void dec();
  // Stores this record under its key and, unless "last_task" is ahead, as the current mission.
  void _save();

  static std::string serilize(const Task& task);
  // Absent members read as 0 or ""; text that is not a JSON object gives an empty record.
  static Task unserilize(const std::string& text);
  // The strict reading used for stored progress: null when the text is not an object or a
  // present member has the wrong type.
  static std::optional<Task> parseRecord(const std::string& text);

  std::string desc() const;
};

class Reward {
 public:
  int type = 0;  // 1 free spins for a duration, 2 free spins for a number of times, 3 bonus game
  int64_t account = 0;
  std::string key;  // "r" + machine number
  std::function<void()> onStart;
  std::function<void()> onOver;

  std::string desc() const;
};

namespace missions {
// The mission number of a key spelt exactly "t" + decimal number ("t0", "t12"); null otherwise.
std::optional<int> missionNumberOf(const std::string& key);
}  // namespace missions
