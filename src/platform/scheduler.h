#pragma once
// Timed callbacks keyed by (target, key). Each frame: per-frame updates (by priority), then
// keyed timers in scheduling order. A timer fires at most once per frame; a callback added
// during a frame first counts time at the next frame. Targets pause and resume as a whole.
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class Scheduler {
 public:
  using Callback = std::function<void(float)>;
  static constexpr unsigned kRepeatForever = 0xfffffffeu;
  static constexpr int kPrioritySystem = INT_MIN;

  Scheduler();
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  // interval 0: every frame. repeat: runs after the first (kRepeatForever: no end).
  // delay: time before the first run. The callback gets the time since its last run.
  // Scheduling a key already scheduled for the target replaces it.
  void schedule(Callback callback, void* target, float interval, unsigned repeat, float delay,
                bool paused, const std::string& key);
  void schedule(Callback callback, void* target, float interval, bool paused, const std::string& key) {
    schedule(std::move(callback), target, interval, kRepeatForever, 0, paused, key);
  }
  void unschedule(const std::string& key, const void* target);
  bool isScheduled(const std::string& key, const void* target) const;
  // A per-frame update for target (one per target), lower priority first.
  void scheduleUpdate(void* target, int priority, bool paused, Callback callback);
  void unscheduleUpdate(const void* target);
  void unscheduleAllForTarget(const void* target);
  void unscheduleAll();

  void pauseTarget(const void* target);
  void resumeTarget(const void* target);
  bool isTargetPaused(const void* target) const;

  void setTimeScale(float scale) { timeScale_ = scale; }
  float getTimeScale() const { return timeScale_; }

  void update(float dt);
  size_t timerCount() const;
  // The keys of the live keyed timers, in scheduling order (per-frame updates have none).
  std::vector<std::string> timerKeys() const;

 private:
  struct TargetState;
  struct Timer;
  TargetState* stateFor(const void* target, bool create, bool paused);
  void kill(Timer& timer);
  void compact();

  std::vector<std::unique_ptr<Timer>> updates_;  // sorted by priority
  std::vector<std::unique_ptr<Timer>> timers_;
  std::unordered_map<const void*, std::unique_ptr<TargetState>> targets_;
  std::vector<std::unique_ptr<TargetState>> retiredStates_;
  float timeScale_ = 1;
  int updating_ = 0;
  bool needsCompact_ = false;
};

}  // namespace engine
