/*
 * Runs callbacks from a frame loop: per-frame updates ordered by priority, then keyed timers with
 * an interval, a delay and a repeat count. Both kinds share one TargetState per target, which
 * holds the pause flag and a count of live entries, so a pause covers everything the target has
 * scheduled. Killing an entry only marks it dead; compact() erases it once no update() is running,
 * because callbacks may schedule and unschedule while the lists are walked. Scheduling,
 * unscheduling by key and update() must happen on the game thread.
 */
#include "platform/scheduler.h"

#include <algorithm>

#include "platform/game_thread.h"

namespace engine {

namespace {
// Frame times are sums of floats; a deadline met within a tenth of a millisecond counts.
constexpr double kTimeEpsilon = 1e-4;
}  // namespace

// Exists for a target just while it has a live timer or update, so a pause is forgotten when the
// last of them goes.
struct Scheduler::TargetState {
  bool paused = false;
  int count = 0;  // live timers and updates of the target
};

struct Scheduler::Timer {
  Callback callback;
  const void* target = nullptr;
  std::string key;
  double interval = 0, delay = 0, elapsed = 0;
  unsigned repeat = 0, timesRun = 0;
  // While set, delay is the due time in place of interval; the first run clears it.
  bool useDelay = false;
  bool dead = false;
  bool fresh = true;  // added during the current frame
  int priority = 0;
  TargetState* state = nullptr;
};

// Defined here because destroying the unique_ptr members needs Timer and TargetState complete, and
// the header only declares them.
Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

// The paused argument counts only when a new state is made; a target that already has one keeps
// its current setting.
Scheduler::TargetState* Scheduler::stateFor(const void* target, bool create, bool paused) {
  auto it = targets_.find(target);
  if (it != targets_.end()) return it->second.get();
  if (!create) return nullptr;
  auto state = std::make_unique<TargetState>();
  state->paused = paused;
  TargetState* raw = state.get();
  targets_.emplace(target, std::move(state));
  return raw;
}

void Scheduler::kill(Timer& timer) {
  if (timer.dead) return;
  timer.dead = true;
  needsCompact_ = true;
  auto it = targets_.find(timer.target);
  if (it != targets_.end() && --it->second->count <= 0) {
    // A timer callback may still be running for this target; retire, do not free.
    retiredStates_.push_back(std::move(it->second));
    targets_.erase(it);
  }
}

void Scheduler::schedule(Callback callback, void* target, float interval, unsigned repeat, float delay,
                         bool paused, const std::string& key) {
  assertGameThread();
  if (!callback) return;
  // If the replaced timer was the target's last live entry, its state is retired too, and the
  // paused argument then applies to a new state.
  unschedule(key, target);
  auto timer = std::make_unique<Timer>();
  timer->callback = std::move(callback);
  timer->target = target;
  timer->key = key;
  timer->interval = std::max(0.0f, interval);
  timer->repeat = repeat;
  timer->delay = std::max(0.0f, delay);
  // A one-shot waits for delay and ignores interval: interval 5, delay 0, repeat 0 gives a due
  // time of 0, not 5.
  timer->useDelay = delay > 0 || repeat == 0;
  timer->fresh = updating_ > 0;
  TargetState* state = stateFor(target, true, paused);
  ++state->count;
  timer->state = state;
  timers_.push_back(std::move(timer));
}

void Scheduler::unschedule(const std::string& key, const void* target) {
  assertGameThread();
  if (!targets_.count(target)) return;
  for (auto& t : timers_)
    if (!t->dead && t->target == target && t->key == key) kill(*t);
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
  if (!targets_.count(target)) return false;
  for (auto& t : timers_)
    if (!t->dead && t->target == target && t->key == key) return true;
  return false;
}

void Scheduler::scheduleUpdate(void* target, int priority, bool paused, Callback callback) {
  assertGameThread();
  if (!callback) return;
  unscheduleUpdate(target);
  auto timer = std::make_unique<Timer>();
  timer->callback = std::move(callback);
  timer->target = target;
  timer->priority = priority;
  timer->repeat = kRepeatForever;
  timer->fresh = updating_ > 0;
  TargetState* state = stateFor(target, true, paused);
  ++state->count;
  timer->state = state;
  // upper_bound finds the place after entries of equal priority, so equals run in the order they
  // were added.
  auto pos = std::upper_bound(updates_.begin(), updates_.end(), priority,
                              [](int p, const std::unique_ptr<Timer>& t) { return p < t->priority; });
  if (updating_ > 0) {
    // Positions must not move while the update list is walked; order is restored at compaction.
    updates_.push_back(std::move(timer));
    needsCompact_ = true;
  } else {
    updates_.insert(pos, std::move(timer));
  }
}

void Scheduler::unscheduleUpdate(const void* target) {
  if (!targets_.count(target)) return;
  for (auto& t : updates_)
    if (!t->dead && t->target == target) kill(*t);
}

void Scheduler::unscheduleAllForTarget(const void* target) {
  if (!targets_.count(target)) return;
  for (auto& t : updates_)
    if (!t->dead && t->target == target) kill(*t);
  for (auto& t : timers_)
    if (!t->dead && t->target == target) kill(*t);
}

void Scheduler::unscheduleAll() {
  for (auto& t : updates_) kill(*t);
  for (auto& t : timers_) kill(*t);
  if (updating_ == 0) compact();
}

// Does nothing for a target with no live entries, as there is no state to hold the pause.
void Scheduler::pauseTarget(const void* target) {
  if (TargetState* s = stateFor(target, false, false)) s->paused = true;
}

void Scheduler::resumeTarget(const void* target) {
  if (TargetState* s = stateFor(target, false, false)) s->paused = false;
}

bool Scheduler::isTargetPaused(const void* target) const {
  auto it = targets_.find(target);
  return it != targets_.end() && it->second->paused;
}

size_t Scheduler::timerCount() const {
  size_t n = 0;
  for (auto& t : timers_) n += !t->dead;
  for (auto& t : updates_) n += !t->dead;
  return n;
}

std::vector<std::string> Scheduler::timerKeys() const {
  std::vector<std::string> keys;
  for (auto& t : timers_)
    if (!t->dead) keys.push_back(t->key);
  return keys;
}

void Scheduler::update(float frameDt) {
  assertGameThread();
  const double dt = static_cast<double>(frameDt) * timeScale_;
  ++updating_;
  for (auto& t : updates_) t->fresh = false;
  // n is fixed before the walk, so updates appended by callbacks lie beyond it. The loop uses an
  // index because an append may reallocate the vector.
  for (size_t i = 0, n = updates_.size(); i < n; ++i) {
    // The Timer lives on the heap and stays there until compaction, so this pointer survives both
    // an append and a kill made by the callback.
    Timer* t = updates_[i].get();
    if (t->dead || t->fresh || t->state->paused) continue;
    t->callback(static_cast<float>(dt));
  }
  for (auto& t : timers_) t->fresh = false;
  for (size_t i = 0, n = timers_.size(); i < n; ++i) {
    Timer* t = timers_[i].get();
    if (t->dead || t->fresh || t->state->paused) continue;
    t->elapsed += dt;
    double due = t->useDelay ? t->delay : t->interval;
    if (t->elapsed < due - kTimeEpsilon) continue;
    double since = t->elapsed;
    // Time past the deadline is carried over, but by one interval at most. With interval 0.1,
    // elapsed 0.13 leaves 0.03; elapsed 0.5 leaves 0.1, so the timer is due again next frame
    // instead of firing several times now.
    t->elapsed = std::min(std::max(0.0, t->elapsed - due), t->interval);
    t->useDelay = false;
    ++t->timesRun;
    // repeat counts the runs after the first: with repeat 2, the third run makes timesRun 3 and is
    // the last.
    bool last = t->repeat != kRepeatForever && t->timesRun > t->repeat;
    // A one-shot is retired before its callback so the callback may schedule the key anew.
    Callback keep;
    if (last) {
      keep = std::move(t->callback);
      kill(*t);
      keep(static_cast<float>(since));
    } else {
      t->callback(static_cast<float>(since));
    }
  }
  --updating_;
  if (updating_ == 0 && needsCompact_) compact();
}

void Scheduler::compact() {
  needsCompact_ = false;
  auto dead = [](const std::unique_ptr<Timer>& t) { return t->dead; };
  timers_.erase(std::remove_if(timers_.begin(), timers_.end(), dead), timers_.end());
  updates_.erase(std::remove_if(updates_.begin(), updates_.end(), dead), updates_.end());
  // Puts updates appended during the walk in their place; the stable sort keeps equal priorities
  // in the order they were added.
  std::stable_sort(updates_.begin(), updates_.end(),
                   [](const std::unique_ptr<Timer>& a, const std::unique_ptr<Timer>& b) { return a->priority < b->priority; });
  // Cleared after the erasures: just dead timers pointed to these states, and those are gone by
  // now.
  retiredStates_.clear();
}

}  // namespace engine
