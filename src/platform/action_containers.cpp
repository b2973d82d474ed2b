/*
 * Builds timelines out of other actions: one after another, side by side, repeated or on another
 * node. A container retains its parts when made, releases them when destroyed and clones them when
 * cloned. RepeatForever steps its inner action with dt; the others work out a t for their parts
 * and call update() on them. A part may remove the node in its update, so target_ is checked
 * afterwards where more work follows.
 */
#include "platform/action_containers.h"

#include <algorithm>
#include <cmath>

#include "platform/action_support.h"
#include "platform/log.h"
#include "platform/node.h"

namespace engine {

using detail::kActionTimeEpsilon;
using detail::make;

namespace {

// Looks for a missing part before retaining anything, so a failed init leaves out empty and the
// destructor has nothing to release.
bool collect(const std::vector<FiniteTimeAction*>& in, std::vector<FiniteTimeAction*>& out, const char* who) {
  for (FiniteTimeAction* a : in) {
    if (!a) {
      log("%s: a part is missing; the action is not made", who);
      return false;
    }
  }
  out = in;
  for (FiniteTimeAction* a : out) a->retain();
  return true;
}

std::vector<FiniteTimeAction*> clones(const std::vector<FiniteTimeAction*>& in) {
  std::vector<FiniteTimeAction*> out;
  out.reserve(in.size());
  for (FiniteTimeAction* a : in) out.push_back(static_cast<FiniteTimeAction*>(a->clone()));
  return out;
}

}  // namespace

Sequence* Sequence::create(std::initializer_list<FiniteTimeAction*> actions) {
  return make<Sequence>(std::vector<FiniteTimeAction*>(actions));
}
Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) { return make<Sequence>(actions); }

bool Sequence::init(const std::vector<FiniteTimeAction*>& actions) {
  if (!collect(actions, actions_, "Sequence")) return false;
  double total = 0;
  for (FiniteTimeAction* a : actions_) {
    starts_.push_back(total);
    total += a->getDuration();
  }
  return initWithDuration(static_cast<float>(total));
}

Sequence::~Sequence() {
  for (FiniteTimeAction* a : actions_) a->release();
}

Action* Sequence::clone() const { return create(clones(actions_)); }

void Sequence::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  current_ = 0;
  currentStarted_ = false;
}

void Sequence::stop() {
  // Only the part in progress needs a stop; finished ones had theirs in update() and later ones
  // have not started.
  if (current_ < actions_.size() && currentStarted_) actions_[current_]->stop();
  ActionInterval::stop();
}

// Plays the parts due by t in order, starting each when its turn comes so that it reads the node
// as the previous part left it. One update can pass several: with parts of 1, 0 and 2 seconds, t =
// 0.5 gives now = 1.5, which ends the first two and hands the third 0.25.
void Sequence::update(float t) {
  const bool finishAll = t >= 1.0f;
  const double now = static_cast<double>(t) * duration_;
  Node* target = target_;
  while (current_ < actions_.size()) {
    FiniteTimeAction* part = actions_[current_];
    const double start = starts_[current_], d = part->getDuration();
    if (!currentStarted_) {
      currentStarted_ = true;
      part->startWithTarget(target);
    }
    // finishAll ends the remaining parts at t = 1 even when rounding leaves now short of the last
    // end.
    if (finishAll || now >= start + d - kActionTimeEpsilon) {
      part->update(1);
      if (!target_) return;  // the part removed the node and with it this sequence
      part->stop();
      ++current_;
      currentStarted_ = false;
      continue;
    }
    // The epsilon can start a part slightly early, which would make this negative without the max.
    part->update(static_cast<float>(std::max(0.0, (now - start) / d)));
    break;
  }
}

// --- Spawn ---

Spawn* Spawn::create(std::initializer_list<FiniteTimeAction*> actions) {
  return make<Spawn>(std::vector<FiniteTimeAction*>(actions));
}
Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) { return make<Spawn>(actions); }

bool Spawn::init(const std::vector<FiniteTimeAction*>& actions) {
  if (!collect(actions, actions_, "Spawn")) return false;
  float longest = 0;
  for (FiniteTimeAction* a : actions_) longest = std::max(longest, a->getDuration());
  finished_.assign(actions_.size(), false);
  return initWithDuration(longest);
}

Spawn::~Spawn() {
  for (FiniteTimeAction* a : actions_) a->release();
}

Action* Spawn::clone() const { return create(clones(actions_)); }

void Spawn::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  for (size_t i = 0; i < actions_.size(); ++i) {
    finished_[i] = false;
    actions_[i]->startWithTarget(target);
  }
}

void Spawn::stop() {
  for (size_t i = 0; i < actions_.size(); ++i)
    if (!finished_[i]) actions_[i]->stop();
  ActionInterval::stop();
}

// Each part runs on its own length: with parts of 1 and 2 seconds, t = 0.25 gives now = 0.5, so
// they get 0.5 and 0.25. At t = 0.5 the shorter one ends and is skipped from then on.
void Spawn::update(float t) {
  const double now = static_cast<double>(t) * duration_;
  for (size_t i = 0; i < actions_.size(); ++i) {
    if (finished_[i]) continue;
    const double d = actions_[i]->getDuration();
    bool end = t >= 1.0f || now >= d - kActionTimeEpsilon;
    actions_[i]->update(end ? 1.0f : static_cast<float>(now / d));
    // The part removed the node and stop() has already run here, so finished_ and the other parts
    // are left alone.
    if (!target_) return;
    if (end) {
      finished_[i] = true;
      actions_[i]->stop();
    }
  }
}

// --- Repeat ---

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) { return make<Repeat>(action, times); }

bool Repeat::init(FiniteTimeAction* action, unsigned times) {
  if (!action) {
    log("Repeat: no action to repeat");
    return false;
  }
  inner_ = action;
  inner_->retain();
  times_ = times;
  return initWithDuration(action->getDuration() * static_cast<float>(times));
}

Repeat::~Repeat() {
  if (inner_) inner_->release();
}

Action* Repeat::clone() const { return create(static_cast<FiniteTimeAction*>(inner_->clone()), times_); }

void Repeat::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  count_ = 0;
  // With times 0 the inner action is not started, and count_ < times_ keeps stop() and update()
  // away from it.
  if (times_ > 0) inner_->startWithTarget(target);
}

void Repeat::stop() {
  if (count_ < times_) inner_->stop();
  ActionInterval::stop();
}

void Repeat::update(float t) {
  const double d = inner_->getDuration();
  const double now = static_cast<double>(t) * duration_;
  Node* target = target_;
  // Closes the rounds that now has passed, restarting the inner action between them. With d = 2
  // and times 3, t = 0.75 gives now = 4.5: two rounds end and the third gets 0.25 below.
  while (count_ < times_ && (t >= 1.0f || now >= (count_ + 1) * d - kActionTimeEpsilon)) {
    inner_->update(1);
    if (!target_) return;
    inner_->stop();
    if (++count_ < times_) inner_->startWithTarget(target);
  }
  if (count_ < times_ && d > 0) inner_->update(static_cast<float>(std::max(0.0, (now - count_ * d) / d)));
}

// --- RepeatForever ---

RepeatForever* RepeatForever::create(ActionInterval* action) { return make<RepeatForever>(action); }

bool RepeatForever::init(ActionInterval* action) {
  if (!action) {
    log("RepeatForever: no action to repeat");
    return false;
  }
  inner_ = action;
  inner_->retain();
  return true;
}

RepeatForever::~RepeatForever() {
  if (inner_) inner_->release();
}

Action* RepeatForever::clone() const { return create(static_cast<ActionInterval*>(inner_->clone())); }

void RepeatForever::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  inner_->startWithTarget(target);
}

void RepeatForever::stop() {
  inner_->stop();
  Action::stop();
}

void RepeatForever::step(float dt) {
  inner_->step(dt);
  if (!target_ || !inner_->isDone()) return;
  // Time beyond the end of one round carries into the next, so the rhythm does not drift.
  double over = inner_->getElapsed() - inner_->getDuration();
  // Restarting sets the inner elapsed time back to 0, so over had to be read before it. A round of
  // 1 second that reached 1.02 begins the next with a step of 0.02.
  inner_->stop();
  inner_->startWithTarget(target_);
  if (over > kActionTimeEpsilon && inner_->getDuration() > 0) inner_->step(static_cast<float>(over));
}

// --- TargetedAction ---

TargetedAction* TargetedAction::create(Node* target, FiniteTimeAction* action) {
  return make<TargetedAction>(target, action);
}

bool TargetedAction::init(Node* target, FiniteTimeAction* action) {
  if (!target || !action) {
    log("TargetedAction: needs a target and an action");
    return false;
  }
  // Retained so that the node outlives the action even if it leaves its parent meanwhile.
  forced_ = target;
  forced_->retain();
  inner_ = action;
  inner_->retain();
  return initWithDuration(action->getDuration());
}

TargetedAction::~TargetedAction() {
  if (forced_) forced_->release();
  if (inner_) inner_->release();
}

Action* TargetedAction::clone() const { return create(forced_, static_cast<FiniteTimeAction*>(inner_->clone())); }

void TargetedAction::startWithTarget(Node* target) {
  ActionInterval::startWithTarget(target);
  // The base keeps the node that runs the timeline as target_, while the inner action sees only
  // forced_.
  inner_->startWithTarget(forced_);
}

void TargetedAction::stop() {
  inner_->stop();
  ActionInterval::stop();
}

void TargetedAction::update(float t) { inner_->update(t); }

}  // namespace engine
